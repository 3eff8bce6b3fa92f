# The second FTP server for peers.sh: pyftpdlib (pyftpd_peer.py) with the user ftpuser/ftppw
# over root/, which may only read root/ro/. pyftpd_masq is the same server announcing
# 127.0.0.2 in its PASV replies, an address that is not its own. Sourced by peers.sh.

base_port_pyftpd() { echo 24221; }
base_port_pyftpd_masq() { echo 24231; }

missing_pyftpd() {
    "$python" -c 'import pyftpdlib' 2>/dev/null || echo "python3-pyftpdlib is not installed"
}
missing_pyftpd_masq() { missing_pyftpd; }

start_pyftpd() {
    mkdir -p "$2/pyftpd/root/ro"
    "$python" "$here/pyftpd_peer.py" "$1" "$2/pyftpd/root" ${3:-} >"$2/pyftpd.log" 2>&1 &
    PID=$!
}
start_pyftpd_masq() { start_pyftpd "$1" "$2" --masquerade=127.0.0.2; }
