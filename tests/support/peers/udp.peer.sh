# The UDP peers for peers.sh, each bound to 127.0.0.1 (the multicast one to the any-address,
# as a group member must be):
#   udp_python  Python's socket module echoing every datagram (udp_peer.py echo)
#   udp_socat   socat echoing every datagram through a pipe
#   mcast       Python's socket module in group 224.1.2.3 on 127.0.0.1, answering every group
#               datagram to its sender with "got:" and the datagram (udp_peer.py mcast)
# Sourced by peers.sh.

base_port_udp_python() { echo 24701; }
missing_udp_python() { "$python" -c 'import socket' 2>/dev/null || echo "python3 is not installed"; }
start_udp_python() {
    "$python" "$here/udp_peer.py" echo "$1" >"$2/udp_python.log" 2>&1 &
    PID=$!
}

base_port_udp_socat() { echo 24702; }
missing_udp_socat() { command -v socat >/dev/null || echo "socat is not installed"; }
start_udp_socat() {
    # -b: the largest datagram (65507 bytes) passes whole; each datagram is one child.
    socat -b 65536 UDP4-RECVFROM:"$1",bind=127.0.0.1,fork PIPE >"$2/udp_socat.log" 2>&1 &
    PID=$!
}

base_port_mcast() { echo 24600; }
missing_mcast() { missing_udp_python; }
start_mcast() {
    "$python" "$here/udp_peer.py" mcast "$1" >"$2/mcast.log" 2>&1 &
    PID=$!
}
