# The SNMP agent peer for peers.sh: snmpd answering version 1 on UDP, community "public" for
# reading and "private" for writing (sysContact and sysName are left out of the configuration,
# so that they stay writable). Sourced by peers.sh.

base_port_snmpd() { echo 24161; }

missing_snmpd() { [ -x /usr/sbin/snmpd ] || echo "snmpd is not installed"; }

start_snmpd() {
    local d=$2/snmpd
    mkdir -p "$d/persist"
    cat >"$d/snmpd.conf" <<CONF
agentAddress   udp:127.0.0.1:$1
rocommunity    public  127.0.0.1
rwcommunity    private 127.0.0.1
sysLocation    Test Lab
sysServices    72
CONF
    # No MIB files: every identifier stays numeric.
    MIBS= SNMP_PERSISTENT_DIR="$d/persist" /usr/sbin/snmpd -f -C -c "$d/snmpd.conf" \
        -Lf "$d/snmpd.log" -p "$d/snmpd.pid" >"$2/snmpd.log" 2>&1 &
    PID=$!
}
