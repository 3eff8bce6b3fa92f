#!/usr/bin/python3
# The suites' second FTP server: the user ftpuser (password ftppw) with full rights over ROOT
# except ROOT/ro, which it may only read. With --masquerade=ADDR the PASV replies name ADDR
# instead of the server's own address. A thread per session: in one event loop, active-mode
# sessions side by side stall each other. Passive ports are the system's choice: threads that
# pick from one range can pick the same port at once.
# usage: pyftpd_peer.py PORT ROOT [--masquerade=ADDR]
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import ThreadedFTPServer

port, root = int(sys.argv[1]), sys.argv[2]
masquerade = None
for arg in sys.argv[3:]:
    if arg.startswith("--masquerade="):
        masquerade = arg.split("=", 1)[1]

logging.basicConfig(level=logging.INFO, stream=sys.stdout)
auth = DummyAuthorizer()
auth.add_user("ftpuser", "ftppw", root, perm="elradfmwMT")
auth.override_perm("ftpuser", root + "/ro", perm="elr", recursive=True)


class Handler(FTPHandler):
    pass


Handler.authorizer = auth
Handler.banner = "pyftpdlib test server"
if masquerade:
    Handler.masquerade_address = masquerade
server = ThreadedFTPServer(("127.0.0.1", port), Handler)
print("READY", port, flush=True)
server.serve_forever()
