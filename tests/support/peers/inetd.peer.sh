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

# Accounts of this suite left behind by a run that was killed: their home is gone.
inetd_drop_stale_users() {
    local user home
    for user in $(getent passwd | cut -d: -f1 | grep -x 'tsremote[0-9]'); do
        home=$(getent passwd "$user" | cut -d: -f6)
        [ -d "$home" ] || userdel "$user" 2>/dev/null
    done
}

inetd_user() {
    local f=$1/inetd n
    if [ -f "$f/user" ]; then cat "$f/user"; return; fi  # a retry on another port
    inetd_drop_stale_users
    for n in 0 1 2 3 4 5 6 7 8 9; do
        getent passwd "tsremote$n" >/dev/null && continue
        useradd -M -d "$1/home/tsremote$n" -s /bin/bash "tsremote$n" || continue
        echo "tsremote$n:tsremotepw" | chpasswd
        echo "tsremote$n" >"$f/user"
        echo "tsremote$n"
        return
    done
    return 1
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
    user=$(inetd_user "$2") || return 1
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

# What a test left running under the account (a command whose connection the test dropped)
# belongs to the suite: it ends first, or the account could not be removed.
stop_inetd() {
    local user pid i
    [ -f "$1/inetd/user" ] || return 0
    user=$(cat "$1/inetd/user")
    for pid in $(pgrep -u "$user"); do kill "$pid" 2>/dev/null; done
    for i in $(seq 20); do
        pgrep -u "$user" >/dev/null || break
        sleep 0.05
    done
    userdel "$user" 2>/dev/null
    return 0
}
