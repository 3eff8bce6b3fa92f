#!/bin/bash
# In one run against the suites' in.rshd (the inetd peer): a command writing MiB of 63-byte
# lines, read by Rshell (line by line, and with no terminator) and by a plain blocking rsh
# client. Best of a few rounds each; the ratio is the plain client's time over the library's
# (above 1: the library is faster). Needs root (reserved ports).
#   bench/remote/run.sh [BUILD_DIR] [MiB]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/native}
mib=${2:-256}
rounds=${ROUNDS:-3}
python=/usr/bin/python3
bench=$build/bin/remote_bench
peers=$root/tests/support/peers/peers.sh
[ -x "$bench" ] || { echo "build $bench first (cmake --build $build --target remote_bench)" >&2; exit 1; }
state=$(mktemp -d)
trap 'bash "$peers" stop "$state" >/dev/null; rm -rf "$state"' EXIT

bash "$peers" start "$state" inetd >/dev/null
if grep -q '^skip=' "$state/inetd.env"; then
    echo "remote bench: inetd not available: $(sed -n 's/^skip=//p' "$state/inetd.env")" >&2
    exit 1
fi
port=$(($(sed -n 's/^port=//p' "$state/inetd.env") + 2))
user=$(cat "$(sed -n 's/^dir=//p' "$state/inetd.env")/inetd/user")
bytes=$((mib * 1048576))

# best CMD...: the fastest round's seconds; every round must read all the bytes.
best() {
    local best="" t n
    for _ in $(seq "$rounds"); do
        read -r t n < <("$@")
        [ "$n" = "$bytes" ] || { echo "remote bench: $* read $n of $bytes bytes" >&2; exit 1; }
        if [ -z "$best" ] || $python -c "import sys; sys.exit(0 if float(sys.argv[1]) < float(sys.argv[2]) else 1)" "$t" "$best"; then best=$t; fi
    done
    echo "$best"
}
ratio() { $python -c "import sys; print('%.2f' % (float(sys.argv[1]) / float(sys.argv[2])))" "$1" "$2"; }

plain=$(best "$bench" plain "$port" "$user" "$bytes")
lines=$(best "$bench" rshell "$port" "$user" "$bytes")
raw=$(best "$bench" rshell "$port" "$user" "$bytes" raw)
printf 'rsh output of %d MiB: plain client %.3f s; Rshell by lines %.3f s, ratio %s; Rshell as it comes %.3f s, ratio %s\n' \
    "$mib" "$plain" "$lines" "$(ratio "$plain" "$lines")" "$raw" "$(ratio "$plain" "$raw")"
