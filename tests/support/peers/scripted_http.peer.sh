# A scripted HTTP peer for peers.sh: canned broken or hostile replies by request path, for what
# no real server sends on demand (scripted_http_peer.py). Sourced by peers.sh.

base_port_scripted_http() { echo 24081; }

missing_scripted_http() { :; }

start_scripted_http() {
    "$python" "$here/scripted_http_peer.py" "$1" >"$2/scripted_http.log" 2>&1 &
    PID=$!
}
