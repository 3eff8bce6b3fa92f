#!/bin/bash
# The sanitizer part of the test command: the library, the Winsock provider, the tools and
# every native suite (those with real servers too) built with AddressSanitizer and
# UndefinedBehaviorSanitizer in build/sanitize, without the benchmarks, and run there. Every
# report ends its process (LeakSanitizer's at exit included), so it fails its test; a report
# that a test's exit code could hide still fails the run through the log check at the end.
#   tools/test-sanitizers.sh          (SANITIZE_BUILD sets the build folder)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)
build=${SANITIZE_BUILD:-build/sanitize}

# Clang when it is there: it builds this tree in about three quarters of g++'s time, and
# gives a second compiler's view of the code. g++ takes the same options.
cxx=c++
compilers=()
if command -v clang++ >/dev/null; then
    cxx=clang++
    compilers=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
fi
# Unoptimised (Debug, asserts on): about 60% of an -O1 build's compile time, and the suites
# wait on sockets and servers far more than they compute.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSARO_SANITIZE=ON \
    -DTESSARO_BENCH=OFF "${compilers[@]}"
start=$SECONDS
cmake --build "$build" -j"$jobs"
echo "== sanitize: build took $((SECONDS - start)) s"

# LeakSanitizer stops the process's threads with ptrace; where that is not allowed (some
# containers) it cannot run at all, and the other checks go on without it.
leaks=1
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'int main() { return 0; }' >"$probe/p.cpp"
if "$cxx" -fsanitize=address "$probe/p.cpp" -o "$probe/p" 2>/dev/null &&
    ! ASAN_OPTIONS=detect_leaks=1 "$probe/p" >/dev/null 2>&1; then
    echo "sanitize: LeakSanitizer cannot run here (ptrace refused?); leak checks are off" >&2
    leaks=0
fi
# halt_on_error and -fno-sanitize-recover=all: the first report ends the process.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=$leaks:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
status=0
start=$SECONDS
ctest --test-dir "$build" --output-on-failure -j"$jobs" || status=$?
echo "== sanitize: tests took $((SECONDS - start)) s"
bash tools/skipped.sh "$build"
log="$build/Testing/Temporary/LastTest.log"
if grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error: ' "$log"; then
    echo "sanitize: reports in $log:" >&2
    grep -E -A3 'ERROR: (Address|Leak)Sanitizer|runtime error: ' "$log" | head -n 40 >&2
    status=1
fi
exit "$status"
