# A scripted IMAP peer for peers.sh (imap_scripted.py): only the hostile replies no real server
# gives, picked by the user name of LOGIN. Sourced by peers.sh.

base_port_imap_scripted() { echo 24148; }
missing_imap_scripted() { [ -x "$python" ] || echo "$python is not installed"; }
start_imap_scripted() {
    "$python" "$here/imap_scripted.py" "$1" >"$2/imap_scripted.log" 2>&1 &
    PID=$!
}
