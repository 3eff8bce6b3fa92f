#!/bin/bash
# Side by side on one 64 MiB file of random bytes: VirUder's file actions (base64 and
# quoted-printable, encoding and decoding) and the `tessaro` host between standard input and
# output against coreutils base64 and Python's binascii.
# Rates are MB (10^6 bytes) of raw, decoded data per second, best of a few rounds.
#   bench/codec/run.sh [BUILD_DIR] [MiB]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/native}
mib=${2:-64}
rounds=${ROUNDS:-3}
python=/usr/bin/python3
bench=$build/bin/codec_bench
[ -x "$bench" ] || { echo "build $bench first (cmake --build $build --target codec_bench)" >&2; exit 1; }
[ -x "$build/bin/tessaro" ] || { echo "build $build/bin/tessaro first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

head -c $((mib * 1048576)) /dev/urandom >"$work/raw"
bytes=$(stat -c %s "$work/raw")

# Best wall time of a shell command, in seconds.
best_of() {
    local best="" t
    for _ in $(seq "$rounds"); do
        t=$($python -c "import time,subprocess,sys; s=time.perf_counter(); subprocess.run(sys.argv[1], shell=True, check=True); print(time.perf_counter()-s)" "$1")
        if [ -z "$best" ] || $python -c "import sys; sys.exit(0 if float(sys.argv[1]) < float(sys.argv[2]) else 1)" "$t" "$best"; then best=$t; fi
    done
    echo "$best"
}
rate() { $python -c "import sys; print('%.1f' % ($bytes / float(sys.argv[1]) / 1e6))" "$1"; }

# Python: conversion plus file reading and writing, timed inside one process.
py_time() {
    $python - "$1" "$work" "$rounds" <<'PY'
import binascii, sys, time
op, work, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
def run():
    if op == "b64enc":
        data = open(work + "/raw", "rb").read()
        # 57-byte groups as 76-character lines, the usual MIME layout, in one C call per line
        out = b"".join(binascii.b2a_base64(data[i:i + 57]) for i in range(0, len(data), 57))
        open(work + "/py.b64", "wb").write(out)
    elif op == "b64dec":
        data = open(work + "/py.b64", "rb").read()
        open(work + "/py.raw", "wb").write(binascii.a2b_base64(data))
    elif op == "qpenc":
        data = open(work + "/raw", "rb").read()
        open(work + "/py.qp", "wb").write(binascii.b2a_qp(data))
    elif op == "qpdec":
        data = open(work + "/py.qp", "rb").read()
        open(work + "/py.raw", "wb").write(binascii.a2b_qp(data))
best = None
for _ in range(rounds):
    s = time.perf_counter(); run(); t = time.perf_counter() - s
    best = t if best is None or t < best else best
print(best)
PY
}

ours() { "$bench" "$1" "$2" "$work/raw" "$3" "$rounds"; }
read -r t_ob64e r_ob64e < <(ours encode base64 "$work/ours.b64")
read -r t_ob64d r_ob64d < <("$bench" decode base64 "$work/ours.raw" "$work/ours.b64" "$rounds")
cmp -s "$work/raw" "$work/ours.raw" || { echo "base64 round trip differs" >&2; exit 1; }
# The same with /dev/null as the sink: no page-cache writes on either side.
read -r t_ob64en r_ob64en < <(ours encode base64 /dev/null)
read -r t_ob64dn r_ob64dn < <("$bench" decode base64 /dev/null "$work/ours.b64" "$rounds" "$bytes")
read -r t_oqpe r_oqpe < <(ours encode qp "$work/ours.qp")
read -r t_oqpd r_oqpd < <("$bench" decode qp "$work/ours.qpraw" "$work/ours.qp" "$rounds")

t_gb64e=$(best_of "base64 '$work/raw' > '$work/gnu.b64'")
t_gb64d=$(best_of "base64 -d '$work/gnu.b64' > '$work/gnu.raw'")
t_gb64en=$(best_of "base64 '$work/raw' > /dev/null")
t_gb64dn=$(best_of "base64 -d '$work/gnu.b64' > /dev/null")
# The command-line host between standard input and output, against coreutils the same way.
cli=$build/bin/tessaro
t_cb64e=$(best_of "'$cli' encode base64 < '$work/raw' > '$work/cli.b64'")
t_cb64d=$(best_of "'$cli' decode base64 < '$work/cli.b64' > '$work/cli.raw'")
cmp -s "$work/raw" "$work/cli.raw" || { echo "command-line round trip differs" >&2; exit 1; }
t_gb64es=$(best_of "base64 < '$work/raw' > '$work/gnus.b64'")
t_gb64ds=$(best_of "base64 -d < '$work/gnu.b64' > '$work/gnus.raw'")
t_pb64e=$(py_time b64enc)
t_pb64d=$(py_time b64dec)
t_pqpe=$(py_time qpenc)
t_pqpd=$(py_time qpdec)

ratio() { $python -c "import sys; print('%.2f' % (float(sys.argv[2]) / float(sys.argv[1])))" "$1" "$2"; }
printf 'data: %d MiB of random bytes; MB/s of raw data, best of %d\n' "$mib" "$rounds"
printf '%-28s %10s %10s %10s %12s %12s\n' "" "VirUder" "coreutils" "binascii" "vs coreutils" "vs binascii"
printf '%-28s %10s %10s %10s %12s %12s\n' "base64 encode" "$r_ob64e" "$(rate "$t_gb64e")" "$(rate "$t_pb64e")" "$(ratio "$t_ob64e" "$t_gb64e")x" "$(ratio "$t_ob64e" "$t_pb64e")x"
printf '%-28s %10s %10s %10s %12s %12s\n' "base64 decode" "$r_ob64d" "$(rate "$t_gb64d")" "$(rate "$t_pb64d")" "$(ratio "$t_ob64d" "$t_gb64d")x" "$(ratio "$t_ob64d" "$t_pb64d")x"
printf '%-28s %10s %10s %10s %12s %12s\n' "base64 encode, /dev/null" "$r_ob64en" "$(rate "$t_gb64en")" "-" "$(ratio "$t_ob64en" "$t_gb64en")x" "-"
printf '%-28s %10s %10s %10s %12s %12s\n' "base64 decode, /dev/null" "$r_ob64dn" "$(rate "$t_gb64dn")" "-" "$(ratio "$t_ob64dn" "$t_gb64dn")x" "-"
printf '%-28s %10s %10s %10s %12s %12s\n' "base64 encode, stdin/stdout" "$(rate "$t_cb64e")" "$(rate "$t_gb64es")" "-" "$(ratio "$t_cb64e" "$t_gb64es")x" "-"
printf '%-28s %10s %10s %10s %12s %12s\n' "base64 decode, stdin/stdout" "$(rate "$t_cb64d")" "$(rate "$t_gb64ds")" "-" "$(ratio "$t_cb64d" "$t_gb64ds")x" "-"
printf '%-28s %10s %10s %10s %12s %12s\n' "quoted-printable encode" "$r_oqpe" "-" "$(rate "$t_pqpe")" "-" "$(ratio "$t_oqpe" "$t_pqpe")x"
printf '%-28s %10s %10s %10s %12s %12s\n' "quoted-printable decode" "$r_oqpd" "-" "$(rate "$t_pqpd")" "-" "$(ratio "$t_oqpd" "$t_pqpd")x"
