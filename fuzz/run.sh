#!/bin/bash
# Builds the fuzz targets with clang (AddressSanitizer, UBSan, libFuzzer) and runs each
# for a bounded time: a short run by default, longer by hand.
#   fuzz/run.sh [SECONDS_PER_TARGET]     (FUZZ_BUILD sets the build folder)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-5}
build=${FUZZ_BUILD:-$root/build/fuzz}
if ! command -v clang++ >/dev/null; then
    echo "fuzz: clang++ is missing; skipping the fuzz run" >&2
    exit 0
fi
if ! clang++ -fsanitize=fuzzer -x c++ - -o /dev/null >/dev/null 2>&1 <<<'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }'; then
    echo "fuzz: clang's libFuzzer runtime is missing (libclang-rt-dev); skipping the fuzz run" >&2
    exit 0
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DTESSARO_FUZZ=ON -DTESSARO_TESTS=OFF -DTESSARO_BENCH=OFF >/dev/null
# Every fuzz_* target that fuzz/CMakeLists.txt defines.
targets=($(ninja -C "$build" -t targets all | sed -n 's/^\(fuzz_[a-z0-9_]*\): .*/\1/p' | sort -u))
cmake --build "$build" --target "${targets[@]}"
for t in "${targets[@]}"; do
    mkdir -p "$build/corpus/$t" "$build/artifacts"
    log="$build/$t.log"
    # Seed inputs, where a target has them, are read besides the corpus the run grows.
    seeds=()
    [ -d "$root/fuzz/seeds/${t#fuzz_}" ] && seeds=("$root/fuzz/seeds/${t#fuzz_}")
    if ! "$build/bin/$t" -max_total_time="$seconds" -seed=1 -rss_limit_mb=2048 \
        -artifact_prefix="$build/artifacts/" "$build/corpus/$t" "${seeds[@]}" >"$log" 2>&1; then
        tail -n 40 "$log" >&2
        echo "fuzz: $t failed; the input is in $build/artifacts" >&2
        exit 1
    fi
    echo "== fuzz: $t clean for ${seconds} s ($(grep -o 'Done [0-9]* runs' "$log" | tail -1))"
done
