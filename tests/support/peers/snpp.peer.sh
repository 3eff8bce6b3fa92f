# The paging peer for peers.sh: the SNPP server of libnet-snpp-perl (snpp_peer.pl), which
# writes every page it delivers to DIR/snpp/pages.txt. Sourced by peers.sh.

base_port_snpp() { echo 24444; }
missing_snpp() {
    perl -MNet::SNPP::Server -e 1 2>/dev/null || echo "libnet-snpp-perl is not installed"
}
start_snpp() {
    mkdir -p "$2/snpp"
    perl "$here/snpp_peer.pl" "$1" "$2/snpp/pages.txt" >"$2/snpp.log" 2>&1 &
    PID=$!
}
