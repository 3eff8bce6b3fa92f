# The tool runner for peers.sh (tool_runner.py): the machine's LDAP and SNMP client programs,
# run on a test's request, for Windows tests under Wine as much as for native ones. Its
# requests and results live in DIR/tools. Sourced by peers.sh.

base_port_tools() { echo 24390; }

missing_tools() { [ -x "$python" ] || echo "$python is missing"; }

start_tools() {
    mkdir -p "$2/tools" && : >"$2/tools/.here"
    "$python" "$here/tool_runner.py" "$1" "$2/tools" >"$2/tools.log" 2>&1 &
    PID=$!
}
