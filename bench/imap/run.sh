#!/bin/bash
# In one run against the same dovecot (one mailbox of COUNT messages of 10 KiB and one of MiB
# MiB): fetching the text of each small message, one FETCH each, and then of the large one,
# into memory, by the library and by Python's imaplib. Best of a few rounds each; the ratio is
# Python's time over the library's (above 1: the library is faster).
#   bench/imap/run.sh [BUILD_DIR] [COUNT] [MiB]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/native}
count=${2:-1000}
mib=${3:-50}
rounds=${ROUNDS:-3}
python=/usr/bin/python3
bench=$build/bin/imap_bench
peers=$root/tests/support/peers/peers.sh
[ -x "$bench" ] || { echo "build $bench first (cmake --build $build --target imap_bench)" >&2; exit 1; }
state=$(mktemp -d)
trap 'bash "$peers" stop "$state" >/dev/null; rm -rf "$state"' EXIT

TESSARO_IMAP_BENCH_COUNT=$count TESSARO_IMAP_BENCH_SIZE=$((mib * 1048576)) \
    bash "$peers" start "$state" dovecot_imap_bench >/dev/null
if grep -q '^skip=' "$state/dovecot_imap_bench.env"; then
    echo "imap bench: dovecot not available: $(sed -n 's/^skip=//p' "$state/dovecot_imap_bench.env")" >&2
    exit 1
fi
port=$(sed -n 's/^port=//p' "$state/dovecot_imap_bench.env")
out=$state/text

best() {
    local best="" t
    for _ in $(seq "$rounds"); do
        t=$("$@")
        if [ -z "$best" ] || $python -c "import sys; sys.exit(0 if float(sys.argv[1]) < float(sys.argv[2]) else 1)" "$t" "$best"; then best=$t; fi
    done
    echo "$best"
}
ratio() { $python -c "import sys; print('%.2f' % (float(sys.argv[1]) / float(sys.argv[2])))" "$1" "$2"; }
same() { cmp -s "$out" "$out.py" || { echo "imap bench: the two texts differ" >&2; exit 1; }; }

large=$((count + 1))
lib_small=$(best "$bench" "$port" 1 "$count" "$out")
py_small=$(best $python "$root/bench/imap/imap_bench.py" "$port" 1 "$count" "$out.py")
same
lib_large=$(best "$bench" "$port" "$large" "$large" "$out")
py_large=$(best $python "$root/bench/imap/imap_bench.py" "$port" "$large" "$large" "$out.py")
same

printf 'IMAP FETCH of %d messages of 10 KiB: library %.3f s, imaplib %.3f s, ratio %s\n' \
    "$count" "$lib_small" "$py_small" "$(ratio "$py_small" "$lib_small")"
printf 'IMAP FETCH of one message of %d MiB (%d text bytes): library %.3f s, imaplib %.3f s, ratio %s\n' \
    "$mib" "$(stat -c %s "$out")" "$lib_large" "$py_large" "$(ratio "$py_large" "$lib_large")"
