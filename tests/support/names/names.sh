#!/bin/bash
# The name services of the suites that look names up: dnsmasq serving the test zone, a
# scripted DNS responder that never answers, and a hosts file, so that no look-up of a suite
# reaches the machine's own name server. Each responder listens on port 53 (the system
# resolver that Wine uses knows no other) of a loopback address of its own, 127.53.0.N, so
# that parallel runs do not meet.
#
#   names.sh start STATE_DIR      STATE_DIR/names.env: dns=, silent=, dir=, pids= (or skip=)
#   names.sh stop STATE_DIR
#
# In dir: hosts (the test hosts file), resolv.conf (dnsmasq) and resolv-silent.conf (the
# silent responder) for Wine's resolver (names_wine.sh), and the servers' logs.
set -u
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
usage() { echo "usage: $0 start STATE_DIR | stop STATE_DIR" >&2; exit 2; }
[ $# -eq 2 ] || usage
command=$1 state=$2
env=$state/names.env

alive() { kill -0 "$1" 2>/dev/null && ! ps -o stat= -p "$1" 2>/dev/null | grep -q Z; }
address_taken() { ss -Hlun "src = $1" 2>/dev/null | grep -q .; }
# listens ADDRESS PID: 0 when PID has its UDP socket on ADDRESS:53, 2 when PID died, 1 after 20 s.
listens() {
    local i=0
    while ! ss -Hlunp "src = $1:53" 2>/dev/null | grep -q "pid=$2,"; do
        alive "$2" || return 2
        i=$((i + 1))
        [ $i -ge 200 ] && return 1
        sleep 0.1
    done
}

stop_all() {
    [ -f "$env" ] || return 0
    local pid dir
    for pid in $(sed -n 's/^pids=//p' "$env"); do
        alive "$pid" && kill "$pid" 2>/dev/null
        for _ in $(seq 50); do alive "$pid" || break; sleep 0.1; done
        alive "$pid" && kill -9 "$pid" 2>/dev/null
    done
    dir=$(sed -n 's/^dir=//p' "$env")
    [ -n "$dir" ] && [ -d "$dir" ] && rm -rf "$dir"
    rm -f "$env"
}

# start_on NAME: tries the addresses 127.53.0.1 to .60 until start_NAME ADDRESS leaves a PID
# that listens there; prints the address and keeps the PID in $dir/NAME.pid.
start_on() {
    local n address result
    for n in $(seq 1 60); do
        address=127.53.0.$n
        address_taken "$address" && continue
        "start_$1" "$address"
        echo "$PID" >"$dir/$1.pid"
        listens "$address" "$PID"
        result=$?
        if [ $result = 0 ]; then
            echo "$address"
            return 0
        fi
        kill "$PID" 2>/dev/null
        [ $result = 1 ] && break
    done
    return 1
}

start_dnsmasq() {
    sed "s/@ADDRESS@/$1/" "$here/zone.conf" >"$dir/dnsmasq.conf"
    if [ "$(id -u)" = 0 ]; then printf 'user=nobody\ngroup=nogroup\n' >>"$dir/dnsmasq.conf"; fi
    dnsmasq --keep-in-foreground --conf-file="$dir/dnsmasq.conf" --pid-file="$dir/dnsmasq.run" \
        --log-facility="$dir/dnsmasq.log" >"$dir/dnsmasq.out" 2>&1 &
    PID=$!
}

start_silent() {
    "$python" "$here/scripted_silent_dns.py" "$1" >"$dir/silent.log" 2>&1 &
    PID=$!
}

# An address where nothing answers, for a resolver that has no server to ask.
nowhere=127.53.255.254

write_files() {
    local dns=$1 silent=$2
    {
        echo "127.0.0.1 localhost"
        echo "127.0.1.1 $(hostname)"
        cat "$here/hosts"
    } >"$dir/hosts"
    # One try of one second: a silent server makes the look-up fail fast.
    printf 'nameserver %s\noptions timeout:1 attempts:1\n' "$dns" >"$dir/resolv.conf"
    printf 'nameserver %s\noptions timeout:1 attempts:1\n' "$silent" >"$dir/resolv-silent.conf"
    chmod 644 "$dir"/hosts "$dir"/resolv*.conf
}

case $command in
    start)
        mkdir -p "$state"
        stop_all
        dir=$(mktemp -d /tmp/tessaro-names.XXXXXX) && chmod 755 "$dir"
        why=""
        command -v ss >/dev/null || why="ss (iproute2) is not installed"
        command -v dnsmasq >/dev/null || why="dnsmasq (dnsmasq-base) is not installed"
        [ -x "$python" ] || why="python3 is not installed"
        dns=$nowhere silent=$nowhere
        if [ -z "$why" ]; then
            if ! { dns=$(start_on dnsmasq) && silent=$(start_on silent); }; then
                echo "names: the responders did not start; their logs:" >&2
                tail -n 20 "$dir"/*.log "$dir"/*.out >&2 2>/dev/null
                printf 'dir=%s\npids=%s\n' "$dir" "$(cat "$dir"/*.pid 2>/dev/null | tr '\n' ' ')" >"$env"
                stop_all
                exit 1
            fi
        fi
        pids=$(cat "$dir"/*.pid 2>/dev/null | tr '\n' ' ')
        write_files "$dns" "$silent"
        {
            [ -n "$why" ] && echo "skip=$why"
            printf 'dns=%s\nsilent=%s\ndir=%s\npids=%s\n' "$dns" "$silent" "$dir" "$pids"
        } >"$env"
        if [ -n "$why" ]; then
            echo "names: name servers skipped: $why"
        else
            echo "names: dnsmasq on $dns:53, the silent responder on $silent:53 ($dir)"
        fi
        ;;
    stop) stop_all ;;
    *) usage ;;
esac
