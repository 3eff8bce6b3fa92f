#!/bin/bash
# In one run against the same local vsftpd (the suites' peer): RETR of a MiB-sized file into
# LocalFile and STOR of it from LocalFile, the library against curl (-s -o, -T), both
# passive, binary, logon included. Best of a few rounds each; the ratio is curl's time over
# the library's (above 1: the library is faster). Every file moved is compared byte for byte.
# All files live in memory (/dev/shm; the server's are linked into its home), so that the
# clients are measured and not the disk's write-back: about three times the size is needed.
#   bench/ftp/run.sh [BUILD_DIR] [MiB]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/native}
mib=${2:-1024}
rounds=${ROUNDS:-3}
python=/usr/bin/python3
bench=$build/bin/ftp_bench
peers=$root/tests/support/peers/peers.sh
[ -x "$bench" ] || { echo "build $bench first (cmake --build $build --target ftp_bench)" >&2; exit 1; }
command -v curl >/dev/null || { echo "ftp bench: curl is not installed" >&2; exit 1; }
state=$(mktemp -d)
work=$(mktemp -d /dev/shm/tessaro-ftp-bench.XXXXXX)
trap 'bash "$peers" stop "$state" >/dev/null; rm -rf "$state" "$work"' EXIT

bash "$peers" start "$state" vsftpd >/dev/null
if grep -q '^skip=' "$state/vsftpd.env"; then
    echo "ftp bench: vsftpd not available: $(sed -n 's/^skip=//p' "$state/vsftpd.env")" >&2
    exit 1
fi
port=$(sed -n 's/^port=//p' "$state/vsftpd.env")
dir=$(sed -n 's/^dir=//p' "$state/vsftpd.env")
user=$(cat "$dir/vsftpd/user")
password=tsftppw
home=$dir/home/$user
# curl reads the login from a file, so that it is not on a command line.
printf 'machine 127.0.0.1 login %s password %s\n' "$user" "$password" >"$state/netrc"
chmod 600 "$state/netrc"
url=ftp://127.0.0.1:$port

head -c $((mib * 1048576)) /dev/urandom >"$work/source"
mkdir "$work/server"
chown "$user": "$work/server"
chmod 755 "$work"
ln -s "$work/source" "$home/source"
ln -s "$work/server/put" "$home/put"

# Rounds alternate between the two clients; each keeps its best time.
faster() { $python -c "import sys; print(min(float(a) for a in sys.argv[1:] if a))" "$@"; }
ratio() { $python -c "import sys; print('%.2f' % (float(sys.argv[1]) / float(sys.argv[2])))" "$1" "$2"; }
timed() { local s e; s=$(date +%s.%N); "$@"; e=$(date +%s.%N); $python -c "import sys; print(float(sys.argv[2]) - float(sys.argv[1]))" "$s" "$e"; }
curl_get() { curl -s --netrc-file "$state/netrc" -o "$work/get" "$url/source"; }
curl_put() { curl -s --netrc-file "$state/netrc" -T "$work/source" "$url/put"; }
same() {
    cmp -s "$work/source" "$1" || { echo "ftp bench: $2 moved a file that differs" >&2; exit 1; }
    rm -f "$1"
}

lib_get="" curl_get_time="" lib_put="" curl_put_time=""
for _ in $(seq "$rounds"); do
    lib_get=$(faster "$lib_get" "$("$bench" get "$port" "$user" "$password" source "$work/get")")
    same "$work/get" "the library's RETR"
    curl_get_time=$(faster "$curl_get_time" "$(timed curl_get)")
    same "$work/get" "curl's RETR"
    lib_put=$(faster "$lib_put" "$("$bench" put "$port" "$user" "$password" "$work/source" put)")
    same "$work/server/put" "the library's STOR"
    curl_put_time=$(faster "$curl_put_time" "$(timed curl_put)")
    same "$work/server/put" "curl's STOR"
done

printf 'RETR of %d MiB into LocalFile: library %.3f s, curl %.3f s, ratio %s\n' \
    "$mib" "$lib_get" "$curl_get_time" "$(ratio "$curl_get_time" "$lib_get")"
printf 'STOR of %d MiB from LocalFile: library %.3f s, curl %.3f s, ratio %s\n' \
    "$mib" "$lib_put" "$curl_put_time" "$(ratio "$curl_put_time" "$lib_put")"
