# The trap receiver peer for peers.sh: snmptrapd writing one line per trap to
# DIR/snmptrapd/traps.log:
#   TRAPv1 agent=A enterprise=E generic=G specific=S uptime=T community=(its text) vars: ...
# Sourced by peers.sh.

base_port_snmptrapd() { echo 24162; }

missing_snmptrapd() { [ -x /usr/sbin/snmptrapd ] || echo "snmptrapd is not installed"; }

start_snmptrapd() {
    local d=$2/snmptrapd
    mkdir -p "$d/persist"
    cat >"$d/snmptrapd.conf" <<'CONF'
disableAuthorization yes
format1 TRAPv1 agent=%A enterprise=%N generic=%w specific=%q uptime=%T community=%P vars: %V| %v\n
CONF
    MIBS= SNMP_PERSISTENT_DIR="$d/persist" /usr/sbin/snmptrapd -f -C -c "$d/snmptrapd.conf" \
        -Lf "$d/traps.log" -p "$d/snmptrapd.pid" -On "udp:127.0.0.1:$1" >"$2/snmptrapd.log" 2>&1 &
    PID=$!
}
