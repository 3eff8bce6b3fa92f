#!/bin/bash
# Installs what the tests need (apt), builds the native and the Windows targets and runs every
# suite: natively, then as Windows executables under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)

bash tools/install-deps.sh

echo "== native build"
cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/native -j"$jobs"
echo "== native tests"
ctest --test-dir build/native --output-on-failure -j"$jobs"
bash tools/skipped.sh build/native
echo "== fuzz (short run)"
bash fuzz/run.sh "${FUZZ_SECONDS:-5}"

if [ -f tools/test-win32.sh ]; then
    bash tools/test-win32.sh
fi
