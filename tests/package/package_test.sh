#!/bin/bash
# package_test.sh BUILD_DIR SOURCE_DIR PEERS_DIR WORK_DIR: installs the build into a temp
# prefix and proves the package from outside the tree (see CMakeLists.txt).
set -euo pipefail
build=$1 source=$2 peers=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
unset LD_LIBRARY_PATH

peer_port() { sed -n 's/^port=//p' "$peers/$1.env"; }
peer_dir() { sed -n 's/^dir=//p' "$peers/$1.env"; }
for p in smtp dovecot; do
    if grep -q '^skip=' "$peers/$p.env"; then
        echo "[  SKIPPED ] Package.ExamplesBuildAndRunAgainstTheInstalledPackage (0 ms)"
        sed -n 's/^skip=//p' "$peers/$p.env"
        exit 77
    fi
done

echo "== install into $prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log"

echo "== exports of the installed library: the components' functions only"
others=$(nm -D --defined-only "$prefix/lib/libtessaro.so" |
    awk '{print $3}' | grep -v -E '^[A-Za-z]+_(Init|Close|Get|Set|GetLastError|DoEvents|CheckIndex)$' || true)
[ -z "$others" ] || { echo "unexpected exports: $others"; exit 1; }
readelf -d "$prefix/lib/libtessaro.so" | grep -q 'SONAME.*libtessaro\.so\.[0-9]'

echo "== the command and its manual page"
"$prefix/bin/tessaro" --help | grep -q '^subcommands:'
"$prefix/bin/tessaro" pop --help | grep -q '^usage: tessaro pop'
head -n 1 "$prefix/share/man/man1/tessaro.1" | grep -q '^\.TH TESSARO 1'
"$prefix/bin/tessaro" demo | grep -q 'demo finished: 3 of 3 lines echoed'

echo "== examples with find_package"
cmake -S "$source/examples" -B "$work/examples" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$prefix" >"$work/examples.log"
cmake --build "$work/examples" >>"$work/examples.log"

echo "== the same hosts and the guide's example with pkg-config"
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
flags=$(pkg-config --cflags --libs tessaro)
rpath="-Wl,-rpath,$prefix/lib"
cc -Wall -Wextra -Werror "$source/examples/pop_fetch/pop_fetch.c" $flags $rpath -o "$work/pop_fetch_pc"
c++ -std=c++17 -Wall -Wextra -Werror "$source/examples/line_server/line_server.cpp" $flags $rpath \
    -o "$work/line_server_pc"
awk '/^```c$/ {on = 1; next} /^```$/ {on = 0} on' "$source/docs/guide.md" >"$work/send_mail.c"
cc -Wall -Wextra -Werror "$work/send_mail.c" $flags $rpath -o "$work/send_mail"

echo "== pop_fetch against dovecot"
for host in "$work/examples/pop_fetch" "$work/pop_fetch_pc"; do
    TESSARO_POP_PASSWORD=alicepw "$host" 127.0.0.1 "$(peer_port dovecot)" alice 1 >"$work/pop.out"
    grep -q '^Subject: A folded' "$work/pop.out"
    grep -q '^last line$' "$work/pop.out"
done

echo "== the guide's example against the mail server"
"$work/send_mail" 127.0.0.1 "$(peer_port smtp)" >"$work/send.out"
grep -q '^< 250' "$work/send.out"
ls "$(peer_dir smtp)"/smtp/out/*.eml >/dev/null

echo "== line_server, with a client on loopback"
for host in "$work/examples/line_server" "$work/line_server_pc"; do
    port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
    "$host" "$port" 1 >"$work/server.out" &
    pid=$!
    reply=$(/usr/bin/python3 - "$port" <<'PY'
import socket, sys, time
for _ in range(100):
    try:
        s = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=5)
        break
    except OSError:
        time.sleep(0.05)
s.sendall(b"hello\r\nquit\r\n")
data = b""
while True:
    chunk = s.recv(100)
    if not chunk:
        break
    data += chunk
print(data.decode().strip())
PY
)
    wait $pid
    [ "$reply" = "HELLO" ] || { echo "line_server replied '$reply'"; exit 1; }
done
echo "== package proved"
