#!/bin/bash
# package_test_win32.sh BUILD_DIR SOURCE_DIR PEERS_DIR WORK_DIR CC: makes the Windows zip,
# unpacks it as a Windows user would, builds the C example host against what it holds (the
# header and the import library) and runs it under Wine against the real POP3 server.
set -euo pipefail
build=$1 source=$2 peers=$3 work=$4 cc=$5
rm -rf "$work"
mkdir -p "$work"
if grep -q '^skip=' "$peers/dovecot.env"; then
    echo "[  SKIPPED ] Package.WindowsZipHoldsWhatAHostNeeds (0 ms)"
    sed -n 's/^skip=//p' "$peers/dovecot.env"
    exit 77
fi
port=$(sed -n 's/^port=//p' "$peers/dovecot.env")

echo "== the zip"
(cd "$build" && cpack -G ZIP -B "$work/cpack" >"$work/cpack.log")
zip=$(ls "$work"/cpack/tessaro-*-win32.zip)
(cd "$work" && unzip -q "$zip")
root=$(ls -d "$work"/tessaro-*-win32)
for f in bin/tessaro.dll lib/libtessaro.dll.a lib/tessaro.def include/tessaro/tessaro.h; do
    [ -f "$root/$f" ] || { echo "the zip lacks $f"; exit 1; }
done

echo "== a host built against the unpacked zip"
"$cc" -Wall -Wextra -Werror -static-libgcc -I"$root/include" "$source/examples/pop_fetch/pop_fetch.c" \
    "$root/lib/libtessaro.dll.a" -o "$work/pop_fetch.exe"
cp "$root/bin/tessaro.dll" "$work/"

echo "== run under Wine against dovecot"
TESSARO_POP_PASSWORD=alicepw WINEDEBUG=-all wine "$work/pop_fetch.exe" 127.0.0.1 "$port" alice 1 \
    >"$work/pop.out" 2>"$work/pop.err" || { cat "$work/pop.err"; exit 1; }
tr -d '\r' <"$work/pop.out" | grep -q '^Subject: A folded'
tr -d '\r' <"$work/pop.out" | grep -q '^last line$'
echo "== the Windows package proved"
