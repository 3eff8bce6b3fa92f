#!/bin/bash
# Side by side on one file of random bytes (256 MiB by default): composing a message with it
# as a base64 attachment, and taking that message apart into the attachment's bytes, by the
# library (MIME, file to file) and by Python's email package. Each side decodes the other's
# message too, and both decoded attachments are compared with the file. Best of a few rounds;
# each ratio is Python's time over the library's (above 1: the library is faster).
#   bench/mime/run.sh [BUILD_DIR] [MiB]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/native}
mib=${2:-256}
rounds=${ROUNDS:-3}
python=/usr/bin/python3
bench=$build/bin/mime_bench
[ -x "$bench" ] || { echo "build $bench first (cmake --build $build --target mime_bench)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

head -c $((mib * 1048576)) /dev/urandom >"$work/data.bin"
smaller() { $python -c "import sys; print(min(float(a) for a in sys.argv[1:] if a))" "$@"; }
ratio() { $python -c "import sys; print('%.2f' % (float(sys.argv[1]) / float(sys.argv[2])))" "$1" "$2"; }

lib_enc="" py_enc="" lib_dec="" py_dec=""
for _ in $(seq "$rounds"); do
    lib_enc=$(smaller "$("$bench" encode "$work/data.bin" "$work/lib.eml")" "$lib_enc")
    py_enc=$(smaller "$($python "$root/bench/mime/mime_bench.py" encode "$work/data.bin" "$work/py.eml")" "$py_enc")
    lib_dec=$(smaller "$("$bench" decode "$work/lib.eml" "$work/data.bin")" "$lib_dec")
    py_dec=$(smaller "$($python "$root/bench/mime/mime_bench.py" decode "$work/lib.eml" "$work/data.bin")" "$py_dec")
done
# Each reads the other's message as well.
"$bench" decode "$work/py.eml" "$work/data.bin" >/dev/null
$python "$root/bench/mime/mime_bench.py" decode "$work/py.eml" "$work/data.bin" >/dev/null

printf 'MIME %d MiB attachment: encode library %.3f s, email %.3f s, ratio %s\n' \
    "$mib" "$lib_enc" "$py_enc" "$(ratio "$py_enc" "$lib_enc")"
printf 'MIME %d MiB attachment: decode library %.3f s, email %.3f s, ratio %s\n' \
    "$mib" "$lib_dec" "$py_dec" "$(ratio "$py_dec" "$lib_dec")"
