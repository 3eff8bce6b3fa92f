# The HTTP proxy peer for peers.sh: tinyproxy on loopback, forwarding to any origin on
# 127.0.0.1 (the suites' nginx). Sourced by peers.sh.

base_port_tinyproxy() { echo 24088; }

missing_tinyproxy() {
    command -v tinyproxy >/dev/null || echo "tinyproxy is not installed"
}

start_tinyproxy() {
    local t=$2/tinyproxy user=""
    mkdir -p "$t"
    # It opens its log after dropping privileges.
    if [ "$(id -u)" = 0 ]; then
        user=$'User nobody\nGroup nogroup'
        chown nobody:nogroup "$t"
    fi
    cat >"$t/tinyproxy.conf" <<CONF
$user
Port $1
Listen 127.0.0.1
Timeout 60
LogFile "$t/tinyproxy.log"
LogLevel Info
PidFile "$t/tinyproxy.pid"
MaxClients 20
Allow 127.0.0.1
CONF
    tinyproxy -d -c "$t/tinyproxy.conf" >"$2/tinyproxy.out" 2>&1 &
    PID=$!
}
