#!/usr/bin/python3
# A scripted IMAP peer, only for the hostile replies no real server gives: literal sizes that
# are no size, literals cut off or never ending, reply lines beyond any limit. The user name of
# LOGIN picks the scenario that the next FETCH gets; everything else is answered plainly.
#   imap_scripted.py PORT
import socket
import socketserver
import sys

MIB = 1024 * 1024
LIMIT = 65536  # the longest reply line the client collects
GREETING = b"* OK scripted peer ready\r\n"


def fetch_reply(scenario, tag):
    """What FETCH gets: (bytes, then) where then is "ok", "close", "stall" or "endless"."""
    ok = tag + b" OK done\r\n"
    text = b"* 1 FETCH (RFC822.TEXT "
    table = {
        "zero": (text + b"{0}\r\n)\r\n" + ok, "ok"),
        "midline": (text + b"{5}\r\nabcde FLAGS (\\Seen))\r\n" + ok, "ok"),
        "cutoff": (text + b"{100}\r\n0123456789", "close"),
        "stall": (text + b"{100}\r\nfirst line\r\n", "stall"),
        "huge": (text + b"{4294967295}\r\n" + b"y" * 998 + b"\r\n" + b"z" * 1000, "close"),
        "nodigits": (text + b"{}\r\n", "stall"),
        "letters": (text + b"{12a}\r\n", "stall"),
        "toolarge": (text + b"{99999999999}\r\n", "stall"),
        "longline": (b"* 1 FETCH (FLAGS (" + b"x" * (MIB + 100) + b"))\r\n" + ok, "ok"),
        "fullline": (b'* 1 FETCH (FLAGS (\\Seen) ENVELOPE (NIL "' + b"s" * (LIMIT - 200) +
                     b'" NIL NIL NIL NIL NIL NIL NIL NIL))\r\n' + ok, "ok"),
        "joined": (b"* 1 FETCH (FLAGS () ENVELOPE (NIL {" + str(LIMIT).encode() + b"}\r\n",
                   "stall"),
        "endless": (b"* 1 FETCH (", "endless"),
    }
    return table.get(scenario, (ok, "ok"))


class Session(socketserver.StreamRequestHandler):
    def handle(self):
        self.scenario = ""
        self.wfile.write(GREETING)
        for line in self.rfile:
            words = line.rstrip(b"\r\n").split(b" ")
            tag, verb = words[0], (words[1].upper() if len(words) > 1 else b"")
            if verb == b"UID" and len(words) > 2:
                verb = words[2].upper()
            if verb == b"LOGIN":
                self.scenario = words[2].decode() if len(words) > 2 else ""
                self.wfile.write(tag + b" OK logged in\r\n")
            elif verb in (b"SELECT", b"EXAMINE"):
                self.wfile.write(b"* 1 EXISTS\r\n* 0 RECENT\r\n" + tag + b" OK selected\r\n")
            elif verb == b"FETCH":
                if not self.answer_fetch(tag):
                    return
            elif verb == b"LOGOUT":
                self.wfile.write(b"* BYE\r\n" + tag + b" OK bye\r\n")
                return
            else:
                self.wfile.write(tag + b" OK\r\n")

    def answer_fetch(self, tag):
        data, then = fetch_reply(self.scenario, tag)
        try:
            self.wfile.write(data)
            if then == "endless":
                chunk = b"x" * 65536
                while True:
                    self.wfile.write(chunk)
            if then == "stall":
                # Until the client gives up and closes.
                while self.rfile.read(1):
                    pass
        except OSError:
            pass
        return then == "ok"


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


if __name__ == "__main__":
    port = int(sys.argv[1])
    with Server(("127.0.0.1", port), Session) as server:
        print("READY", port, flush=True)
        server.serve_forever()
