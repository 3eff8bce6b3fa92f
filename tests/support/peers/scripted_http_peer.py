"""A scripted HTTP peer: answers each request with a canned reply that no real server gives
on demand (hostile or broken framing), chosen by the request path. Run by peers.sh as the
peer "scripted_http":  scripted_http_peer.py PORT"""
import socket
import socketserver
import sys
import time

MIB = 1024 * 1024

# Each reply: a list of byte strings written one by one (a short pause between them, so that
# they arrive as separate reads), then the connection is closed.
CHUNKED_BODY = b"4;ext=1\r\nWiki\r\n6\r\npedia \r\nE\r\nin \r\n\r\nchunks.\r\n0\r\nTrailer: x\r\n\r\n"
REPLIES = {
    "/too-much": [b"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\n0123456789"],
    "/too-much-later": [b"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\n01234", b"56789"],
    "/too-little": [b"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n0123456789"],
    "/long-line": [b"HTTP/1.0 200 OK\r\nX-Long: " + b"a" * MIB + b"\r\n\r\nbody"],
    "/garbage": [b"\x00\x01\x02 this is not a status line\r\n\r\nbody"],
    "/negative": [b"HTTP/1.0 200 OK\r\nContent-Length: -5\r\n\r\nbody"],
    "/huge": [b"HTTP/1.0 200 OK\r\nContent-Length: 2147483648\r\n\r\nbody"],
    "/two-lengths": [b"HTTP/1.0 200 OK\r\nContent-Length: 4\r\nContent-Length: 5\r\n\r\nbody!"],
    "/head-cut": [b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n"],
    "/nothing": [],
    "/bare-lf": [b"HTTP/1.0 200 OK\nContent-Length: 6\nX-A: 1\n\n\r\nab\r\n"],
    "/split-head": [b"HTTP/1.0 200 OK\r", b"\nContent-Length: 4\r\n\r", b"\nbody"],
    "/chunked": [b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + CHUNKED_BODY[:7],
                 CHUNKED_BODY[7:20], CHUNKED_BODY[20:]],
    "/chunked-cut": [b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + CHUNKED_BODY[:30]],
    "/chunked-bad": [b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nbody\r\n0\r\n\r\n"],
    "/chunked-too-much": [b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                          b"2\r\nok\r\n0\r\n\r\nEXTRA"],
    "/continue": [b"HTTP/1.1 100 Continue\r\n\r\n",
                  b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"],
    "/refused-early": [b"HTTP/1.0 413 Too Large\r\nContent-Length: 0\r\n\r\n"],
}
HANG_SECONDS = 5  # /hang sends a head and waits this long before it closes
DRAIN_SECONDS = 5  # /refused-early reads the rest of a body at most this long


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        s = self.request
        s.settimeout(10)
        data = b""
        try:
            while b"\n\r\n" not in data and b"\n\n" not in data and len(data) < MIB:
                more = s.recv(65536)
                if not more:
                    return
                data += more
        except OSError:
            return
        line = data.split(b"\n", 1)[0].split(b" ")
        path = line[1].decode("latin-1") if len(line) > 1 else "/"
        try:
            if path == "/hang":
                s.sendall(b"HTTP/1.0 200 OK\r\n\r\nfirst piece")
                time.sleep(HANG_SECONDS)
                return
            if path == "/refused-early":
                # Answers at once, while the client is still sending its body, then reads and
                # drops what comes until the client stops (a bounded time at most).
                s.sendall(REPLIES[path][0])
                s.shutdown(socket.SHUT_WR)
                deadline = time.monotonic() + DRAIN_SECONDS
                while time.monotonic() < deadline and s.recv(65536):
                    pass
                return
            for i, piece in enumerate(REPLIES.get(path, [b"HTTP/1.0 404 Not Found\r\n\r\n"])):
                if i:
                    time.sleep(0.05)
                s.sendall(piece)
        except OSError:
            pass


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


if __name__ == "__main__":
    with Server(("127.0.0.1", int(sys.argv[1])), Handler) as server:
        server.serve_forever()
