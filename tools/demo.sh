#!/bin/bash
# Builds the native library and the command-line host, then runs `tessaro demo`.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/native -j"$(nproc)" --target tessaro_cli
exec build/native/bin/tessaro demo "$@"
