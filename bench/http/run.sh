#!/bin/bash
# In one run against the same local nginx (the suites' peer): a GET of one MiB-sized file
# into LocalFile, side by side with `curl -s -o` and Python's http.client reading into a file.
# Best of a few rounds each; each ratio is the other's time over the library's (above 1: the
# library is faster). The three downloads are compared with the served file.
#   bench/http/run.sh [BUILD_DIR] [MiB]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/native}
mib=${2:-1024}
rounds=${ROUNDS:-3}
python=/usr/bin/python3
bench=$build/bin/http_bench
peers=$root/tests/support/peers/peers.sh
[ -x "$bench" ] || { echo "build $bench first (cmake --build $build --target http_bench)" >&2; exit 1; }
command -v curl >/dev/null || { echo "http bench: curl is not installed" >&2; exit 1; }
state=$(mktemp -d)
# The downloads go to memory when it can hold them, so that disk writeback does not decide.
out=$(mktemp -d -p "$( [ -d /dev/shm ] && [ -w /dev/shm ] && echo /dev/shm || echo /tmp)")
trap 'bash "$peers" stop "$state" >/dev/null; rm -rf "$state" "$out"' EXIT

bash "$peers" start "$state" nginx >/dev/null
if grep -q '^skip=' "$state/nginx.env"; then
    echo "http bench: nginx not available: $(sed -n 's/^skip=//p' "$state/nginx.env")" >&2
    exit 1
fi
port=$(sed -n 's/^port=//p' "$state/nginx.env")
www=$(sed -n 's/^dir=//p' "$state/nginx.env")/nginx/www
head -c $((mib * 1048576)) /dev/urandom >"$www/big.bin"
url=http://127.0.0.1:$port/big.bin

# Python's side: http.client over HTTP/1.0 semantics, reading in 64 KiB blocks into a file.
cat >"$out/client.py" <<'PY'
import http.client, sys, time, urllib.parse
u = urllib.parse.urlsplit(sys.argv[1])
start = time.perf_counter()
c = http.client.HTTPConnection(u.hostname, u.port)
c.request("GET", u.path)
r = c.getresponse()
with open(sys.argv[2], "wb") as f:
    while True:
        block = r.read(65536)
        if not block:
            break
        f.write(block)
c.close()
print("%.6f" % (time.perf_counter() - start))
PY

smaller() { $python -c "import sys; print(min(float(a) for a in sys.argv[1:] if a))" "$@"; }
timed() { $python -c "import time,subprocess,sys; s=time.perf_counter(); subprocess.run(sys.argv[1:], check=True); print('%.6f' % (time.perf_counter()-s))" "$@"; }
ratio() { $python -c "import sys; print('%.2f' % (float(sys.argv[1]) / float(sys.argv[2])))" "$1" "$2"; }

# The three take turns in every round; each keeps its best time.
lib="" curl_time="" py=""
for _ in $(seq "$rounds"); do
    for f in lib curl py; do rm -f "$out/$f.bin"; done
    lib=$(smaller "$("$bench" "$url" "$out/lib.bin")" "$lib")
    curl_time=$(smaller "$(timed curl -s -o "$out/curl.bin" "$url")" "$curl_time")
    py=$(smaller "$($python "$out/client.py" "$url" "$out/py.bin")" "$py")
done
for f in lib curl py; do
    cmp -s "$www/big.bin" "$out/$f.bin" || { echo "http bench: the $f download differs" >&2; exit 1; }
done

printf 'GET of %d MiB into a file: library %.3f s, curl %.3f s, http.client %.3f s\n' \
    "$mib" "$lib" "$curl_time" "$py"
printf 'ratio curl/library %s, http.client/library %s\n' "$(ratio "$curl_time" "$lib")" \
    "$(ratio "$py" "$lib")"
