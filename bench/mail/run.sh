#!/bin/bash
# In one run against the same local servers (the suites' aiosmtpd and a dovecot whose one
# mailbox holds one message): SMTP sending COUNT messages of 10 KiB against Python's smtplib,
# and POP retrieving a MiB-sized message into LocalFile against Python's poplib. Best of a few
# rounds each; the ratio is Python's time over the library's (above 1: the library is faster).
#   bench/mail/run.sh [BUILD_DIR] [COUNT] [MiB]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/native}
count=${2:-2000}
mib=${3:-50}
rounds=${ROUNDS:-3}
python=/usr/bin/python3
bench=$build/bin/mail_bench
peers=$root/tests/support/peers/peers.sh
[ -x "$bench" ] || { echo "build $bench first (cmake --build $build --target mail_bench)" >&2; exit 1; }
state=$(mktemp -d)
trap 'bash "$peers" stop "$state" >/dev/null; rm -rf "$state"' EXIT

TESSARO_POP_BENCH_SIZE=$((mib * 1048576)) bash "$peers" start "$state" smtp dovecot_bench >/dev/null
for peer in smtp dovecot_bench; do
    if grep -q '^skip=' "$state/$peer.env"; then
        echo "mail bench: $peer not available: $(sed -n 's/^skip=//p' "$state/$peer.env")" >&2
        exit 1
    fi
done
smtp_port=$(sed -n 's/^port=//p' "$state/smtp.env")
pop_port=$(sed -n 's/^port=//p' "$state/dovecot_bench.env")
pop_dir=$(sed -n 's/^dir=//p' "$state/dovecot_bench.env")
out=$state/retrieved

best() {
    local best="" t
    for _ in $(seq "$rounds"); do
        t=$("$@")
        if [ -z "$best" ] || $python -c "import sys; sys.exit(0 if float(sys.argv[1]) < float(sys.argv[2]) else 1)" "$t" "$best"; then best=$t; fi
    done
    echo "$best"
}
ratio() { $python -c "import sys; print('%.2f' % (float(sys.argv[1]) / float(sys.argv[2])))" "$1" "$2"; }

lib_smtp=$(best "$bench" smtp "$smtp_port" "$count" 10240)
py_smtp=$(best $python "$root/bench/mail/mail_bench.py" smtp "$smtp_port" "$count" 10240)
lib_pop=$(best "$bench" pop "$pop_port" bench benchpw "$out")
lib_file=$(stat -c %s "$out")
py_pop=$(best $python "$root/bench/mail/mail_bench.py" pop "$pop_port" bench benchpw "$out.py")
cmp -s "$out" "$out.py" || { echo "mail bench: the two retrieved files differ" >&2; exit 1; }

printf 'SMTP %d messages of 10 KiB: library %.3f s, smtplib %.3f s, ratio %s\n' \
    "$count" "$lib_smtp" "$py_smtp" "$(ratio "$py_smtp" "$lib_smtp")"
printf 'POP RETR of %d MiB (%d body bytes) into LocalFile: library %.3f s, poplib %.3f s, ratio %s\n' \
    "$mib" "$lib_file" "$lib_pop" "$py_pop" "$(ratio "$py_pop" "$lib_pop")"
