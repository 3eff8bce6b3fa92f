#!/bin/bash
# Starts and stops the real servers that some suites talk to: natively, on loopback ports
# below 32768, each in a temp dir of its own. ctest runs it around a suite (fixture set-up and
# clean-up), so a Windows suite under Wine is served as well as a native one.
#
#   peers.sh start STATE_DIR PEER...    PEER: smtp, smtp_noehlo, nginx, or a NAME.peer.sh
#   peers.sh stop STATE_DIR
#
# For each peer STATE_DIR/PEER.env holds "port=", "dir=" and "pid=" lines, or one "skip=" line
# with the reason when the server is not installed. A server that is installed but does not
# start makes `start` fail.
set -u
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3  # Debian's, which sees the python3-* packages
# Peers kept in files of their own: NAME.peer.sh defines start_NAME, base_port_NAME and
# missing_NAME, and may define stop_NAME DIR, run after the server stopped (and before its dir
# goes) to undo what start_NAME did outside it, and halt_NAME PID DIR, which stops the
# server its own way before the kill that follows.
for plugin in "$here"/*.peer.sh; do [ -e "$plugin" ] && . "$plugin"; done

usage() { echo "usage: $0 start STATE_DIR PEER... | stop STATE_DIR" >&2; exit 2; }
[ $# -ge 2 ] || usage
command=$1 state=$2
shift 2

# A process that has exited but is not reaped yet (a zombie) counts as gone.
alive() { kill -0 "$1" 2>/dev/null && ! ps -o stat= -p "$1" 2>/dev/null | grep -q Z; }
# TCP listeners and bound UDP sockets alike.
listening_pid() { ss -Hltunp "sport = :$1" 2>/dev/null | grep -q "pid=$2,"; }
port_taken() { ss -Hltun "sport = :$1" 2>/dev/null | grep -q .; }

# wait_ready PORT PID: 0 when PID listens on PORT, 2 when PID died, 1 after 20 s.
wait_ready() {
    local i=0
    while ! listening_pid "$1" "$2"; do
        alive "$2" || return 2
        i=$((i + 1))
        [ $i -ge 200 ] && return 1
        sleep 0.1
    done
}

stop_one() {
    local env=$1 pid dir i name
    name=$(basename "$env" .env)
    pid=$(sed -n 's/^pid=//p' "$env")
    dir=$(sed -n 's/^dir=//p' "$env")
    # A server with a way of its own to stop (halt_NAME PID DIR) is asked first.
    if [ -n "$pid" ] && alive "$pid" && declare -F "halt_$name" >/dev/null; then
        "halt_$name" "$pid" "$dir"
    fi
    if [ -n "$pid" ] && alive "$pid"; then
        kill "$pid" 2>/dev/null
        for i in $(seq 50); do alive "$pid" || break; sleep 0.1; done
        alive "$pid" && kill -9 "$pid" 2>/dev/null
    fi
    [ -n "$dir" ] && declare -F "stop_$name" >/dev/null && "stop_$name" "$dir"
    [ -n "$dir" ] && [ -d "$dir" ] && rm -rf "$dir"
    rm -f "$env"
}

stop_all() {
    local env
    for env in "$state"/*.env; do [ -e "$env" ] && stop_one "$env"; done
    return 0
}

skip() { echo "skip=$2" >"$state/$1.env"; echo "peers: $1 skipped: $2"; }

# OS accounts for the peers that log their clients on to one: each suite uses names of its own,
# PREFIX0 to PREFIX9. suite_account PREFIX HOMES PASSWORD RECORD makes the first free one (its
# home HOMES/NAME, not created), writes its name to RECORD and prints it; a retry that finds
# RECORD prints the name recorded. Accounts of PREFIX whose home is gone were left by a run
# that was killed, and go first.
suite_account() {
    local prefix=$1 homes=$2 password=$3 record=$4 user home n
    if [ -f "$record" ]; then cat "$record"; return; fi
    for user in $(getent passwd | cut -d: -f1 | grep -x "$prefix[0-9]"); do
        home=$(getent passwd "$user" | cut -d: -f6)
        [ -d "$home" ] || userdel "$user" 2>/dev/null
    done
    for n in 0 1 2 3 4 5 6 7 8 9; do
        getent passwd "$prefix$n" >/dev/null && continue
        useradd -M -d "$homes/$prefix$n" -s /bin/bash "$prefix$n" || continue
        echo "$prefix$n:$password" | chpasswd
        echo "$prefix$n" >"$record"
        echo "$prefix$n"
        return
    done
    return 1
}
# drop_account RECORD: what still runs under the recorded account (started through the peer
# by a test) ends, then the account goes.
drop_account() {
    local user pid i
    [ -f "$1" ] || return 0
    user=$(cat "$1")
    for pid in $(pgrep -u "$user"); do kill "$pid" 2>/dev/null; done
    for i in $(seq 20); do
        pgrep -u "$user" >/dev/null || break
        sleep 0.05
    done
    userdel "$user" 2>/dev/null
    return 0
}

# Starters: start_NAME PORT DIR sets PID.
start_smtp() {
    "$python" "$here/smtp_peer.py" "$1" "$2/smtp/out" >"$2/smtp.log" 2>&1 &
    PID=$!
}
start_smtp_noehlo() {
    "$python" "$here/smtp_peer.py" "$1" "$2/smtp/out" --no-ehlo >"$2/smtp.log" 2>&1 &
    PID=$!
}
start_nginx() {
    local n=$2/nginx echo_module=/usr/lib/nginx/modules/ngx_http_echo_module.so
    mkdir -p "$n/www/dav" "$n/www/private" "$n/tmp"
    printf 'Tessaro test page\r\nsecond line\r\n' >"$n/www/index.html"
    printf 'behind the realm\n' >"$n/www/private/secret.txt"
    printf 'webuser:{PLAIN}webpw\n' >"$n/htpasswd"
    local user="" load="" echo_location=""
    if [ "$(id -u)" = 0 ]; then
        user="user www-data;"
        chown www-data "$n/www/dav" "$n/tmp"
    fi
    if [ -f "$echo_module" ]; then
        load="load_module $echo_module;"
        echo_location="location = /echo { client_body_buffer_size 20m; client_body_in_single_buffer on; echo_read_request_body; echo_request_body; }"
        # The request exactly as received: its head, then its body.
        echo_location="$echo_location location = /request { client_body_buffer_size 20m; client_body_in_single_buffer on; echo_read_request_body; echo -n \$echo_client_request_headers; echo_request_body; }"
    fi
    cat >"$n/nginx.conf" <<CONF
$load
$user
worker_processes 1;
pid $n/nginx.pid;
error_log $n/error.log info;
events { worker_connections 128; }
http {
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    access_log $n/access.log;
    client_body_temp_path $n/tmp/body;
    proxy_temp_path $n/tmp/proxy;
    fastcgi_temp_path $n/tmp/fastcgi;
    uwsgi_temp_path $n/tmp/uwsgi;
    scgi_temp_path $n/tmp/scgi;
    client_max_body_size 20m;
    server {
        listen 127.0.0.1:$1;
        server_name localhost;
        root $n/www;
        location / { }
        location /dav/ {
            dav_methods PUT DELETE MKCOL COPY MOVE;
            create_full_put_path on;
            dav_access user:rw group:r all:r;
        }
        location /private/ {
            auth_basic "test realm";
            auth_basic_user_file $n/htpasswd;
        }
        location = /post { return 200 "posted\n"; }
        location = /info {
            default_type text/plain;
            return 200 "method=\$request_method uri=\$request_uri host=\$http_host ua=\$http_user_agent auth=\$http_authorization ctype=\$content_type clen=\$content_length proto=\$server_protocol\n";
        }
        $echo_location
    }
}
CONF
    nginx -p "$n" -c "$n/nginx.conf" -e "$n/error.log" -g 'daemon off;' >"$2/nginx.log" 2>&1 &
    PID=$!
}

# Where each peer's port search begins, and what it needs installed.
base_port() {
    case $1 in
        smtp) echo 24025 ;; smtp_noehlo) echo 24026 ;; nginx) echo 24080 ;;
        *) if declare -F "base_port_$1" >/dev/null; then "base_port_$1"; else echo 0; fi ;;
    esac
}
missing() {
    case $1 in
        smtp | smtp_noehlo)
            "$python" -c 'import aiosmtpd' 2>/dev/null || echo "python3-aiosmtpd is not installed" ;;
        nginx) command -v nginx >/dev/null || echo "nginx is not installed" ;;
        *) declare -F "missing_$1" >/dev/null && "missing_$1" ;;
    esac
    command -v ss >/dev/null || echo "ss (iproute2) is not installed"
}

# Tries ports from the peer's base upwards (another build may hold one) until the server
# listens on one.
start_peer() {
    local name=$1 base dir why port try result
    base=$(base_port "$name")
    [ "$base" != 0 ] || { echo "peers: unknown peer $name" >&2; return 1; }
    why=$(missing "$name" | head -n 1)
    [ -z "$why" ] || { skip "$name" "$why"; return 0; }
    dir=$(mktemp -d "/tmp/tessaro-$name.XXXXXX") && chmod 755 "$dir"
    for try in $(seq 0 39); do
        port=$((base + try * 100))
        port_taken "$port" && continue
        "start_$name" "$port" "$dir"
        wait_ready "$port" "$PID"
        result=$?
        if [ $result = 0 ]; then
            printf 'port=%s\ndir=%s\npid=%s\n' "$port" "$dir" "$PID" >"$state/$name.env"
            echo "peers: $name listens on 127.0.0.1:$port (pid $PID, $dir)"
            return 0
        fi
        kill "$PID" 2>/dev/null
        [ $result = 1 ] && break  # alive but not listening: not a port clash
    done
    echo "peers: $name did not start; its logs:" >&2
    tail -n 20 "$dir"/*.log "$dir"/*/error.log 2>/dev/null >&2
    declare -F "stop_$name" >/dev/null && "stop_$name" "$dir"
    rm -rf "$dir"
    return 1
}

case $command in
    start)
        [ $# -ge 1 ] || usage
        mkdir -p "$state"
        stop_all  # servers left behind by an interrupted run
        status=0
        for peer in "$@"; do start_peer "$peer" || status=1; done
        [ $status = 0 ] || stop_all
        exit $status
        ;;
    stop)
        [ -d "$state" ] && stop_all
        exit 0
        ;;
    *) usage ;;
esac
