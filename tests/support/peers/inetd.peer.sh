# The remote terminal and command servers for peers.sh: one inetutils-inetd on 127.0.0.1
# serving telnetd on PORT, netkit in.rexecd on PORT+1 and in.rshd on PORT+2. They log on an OS
# account of this suite, tsremote0 to tsremote9 (the first free one; its name in inetd/user,
# its password tsremotepw), made at start and removed at stop. Its home holds a .rhosts that
# lets that user and root on localhost in through rsh. Sourced by peers.sh.

base_port_inetd() { echo 24512; }

missing_inetd() {
    [ -x /usr/sbin/inetutils-inetd ] || { echo "inetutils-inetd is not installed"; return; }
    [ -x /usr/sbin/telnetd ] || { echo "inetutils-telnetd is not installed"; return; }
    [ -x /usr/sbin/in.rexecd ] && [ -x /usr/sbin/in.rshd ] || { echo "rsh-server is not installed"; return; }
    [ "$(id -u)" = 0 ] || echo "the inetd servers need root here (they log on an OS account)"
}

start_inetd() {
    local f=$2/inetd user home port
    mkdir -p "$f"
    # inetd serves the ports it can bind and carries on without the others: a port of the
    # three that is taken counts as a clash (a process that ends at once), so that the next
    # try moves all three.
    for port in $(($1 + 1)) $(($1 + 2)); do
        if port_taken "$port"; then
            true &
            PID=$!
            return
        fi
    done
    user=$(suite_account tsremote "$2/home" tsremotepw "$f/user") || return 1
    home=$2/home/$user
    mkdir -p "$home"
    printf 'localhost %s\nlocalhost root\n' "$user" >"$home/.rhosts"
    chmod 600 "$home/.rhosts"
    chown -R "$user": "$home"
    cat >"$f/inetd.conf" <<CONF
127.0.0.1:$1 stream tcp nowait root /usr/sbin/telnetd telnetd
127.0.0.1:$(($1 + 1)) stream tcp nowait root /usr/sbin/in.rexecd in.rexecd
127.0.0.1:$(($1 + 2)) stream tcp nowait root /usr/sbin/in.rshd in.rshd
CONF
    # -d: in the foreground, with a debug log.
    /usr/sbin/inetutils-inetd -d --pidfile="$f/inetd.pid" "$f/inetd.conf" >"$2/inetd.log" 2>&1 &
    PID=$!
    # A port that another process took meanwhile is a clash as well (inetd logs it and stays).
    local i
    for i in $(seq 100); do
        if grep -q 'bind failed' "$2/inetd.log" 2>/dev/null; then
            kill "$PID" 2>/dev/null
            true &
            PID=$!
            return
        fi
        listening_pid "$1" "$PID" && listening_pid $(($1 + 1)) "$PID" &&
            listening_pid $(($1 + 2)) "$PID" && return
        sleep 0.05
    done
}

stop_inetd() { drop_account "$1/inetd/user"; }
