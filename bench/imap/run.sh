#!/bin/bash
# In one run against the same dovecot (one mailbox of COUNT messages of 10 KiB and one of MiB
# MiB): fetching the text of each small message, one FETCH each, and then of the large one,
# into memory, by the library and by Python's imaplib. Best of a few alternating rounds each;
# the ratio is Python's time over the library's (above 1: the library is faster).
#   bench/imap/run.sh [BUILD_DIR] [COUNT] [MiB]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/native}
count=${2:-1000}
mib=${3:-50}
rounds=${ROUNDS:-5}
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

# best_pair LIB_CMD... -- PY_CMD...: the rounds alternate between the two, so that both meet
# the same load on a shared machine; prints the best time of each.
best_pair() {
    local lib=() py=() seen=0 t lb="" pb=""
    for arg in "$@"; do
        if [ "$arg" = -- ]; then seen=1; elif [ $seen = 0 ]; then lib+=("$arg"); else py+=("$arg"); fi
    done
    for _ in $(seq "$rounds"); do
        t=$("${lib[@]}"); lb=$($python -c "import sys; print(min(float(x) for x in sys.argv[1:]))" $t $lb)
        t=$("${py[@]}"); pb=$($python -c "import sys; print(min(float(x) for x in sys.argv[1:]))" $t $pb)
    done
    echo "$lb $pb"
}
ratio() { $python -c "import sys; print('%.2f' % (float(sys.argv[1]) / float(sys.argv[2])))" "$1" "$2"; }
same() { cmp -s "$out" "$out.py" || { echo "imap bench: the two texts differ" >&2; exit 1; }; }

large=$((count + 1))
read -r lib_small py_small < <(best_pair "$bench" "$port" 1 "$count" "$out" -- \
    $python "$root/bench/imap/imap_bench.py" "$port" 1 "$count" "$out.py")
same
read -r lib_large py_large < <(best_pair "$bench" "$port" "$large" "$large" "$out" -- \
    $python "$root/bench/imap/imap_bench.py" "$port" "$large" "$large" "$out.py")
same

printf 'IMAP FETCH of %d messages of 10 KiB: library %.3f s, imaplib %.3f s, ratio %s\n' \
    "$count" "$lib_small" "$py_small" "$(ratio "$py_small" "$lib_small")"
printf 'IMAP FETCH of one message of %d MiB (%d text bytes): library %.3f s, imaplib %.3f s, ratio %s\n' \
    "$mib" "$(stat -c %s "$out")" "$lib_large" "$py_large" "$(ratio "$py_large" "$lib_large")"
