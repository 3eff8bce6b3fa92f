#!/bin/bash
# Installs what the tests need (apt), builds the native and the Windows targets and runs every
# suite: natively, again natively under AddressSanitizer and UBSan, then as Windows
# executables under Wine; the fuzz targets get a short run in between. Each phase says how
# long it took; the first that fails ends the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)
started=$SECONDS

# run NAME COMMAND...
run() {
    local name=$1 start=$SECONDS
    shift
    echo "== $name"
    "$@"
    echo "== $name: $((SECONDS - start)) s"
}
native_build() {
    cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build build/native -j"$jobs"
}
native_tests() {
    ctest --test-dir build/native --output-on-failure -j"$jobs"
    bash tools/skipped.sh build/native
}

run "dependencies" bash tools/install-deps.sh
run "native build" native_build
run "native tests" native_tests
run "sanitizers (build/sanitize)" bash tools/test-sanitizers.sh
run "fuzz (short run)" bash fuzz/run.sh "${FUZZ_SECONDS:-5}"
if [ -f tools/test-win32.sh ]; then
    run "Windows build and tests under Wine" bash tools/test-win32.sh
fi
echo "== all done in $((SECONDS - started)) s"
