"""Runs the machine's own client programs for the suites, so that a Windows test under Wine can
use them as a native test does: the test writes a request file, the runner starts the program
and writes its output back (tool_runner.h is the test's side).

  tool_runner.py PORT DIR

DIR/NAME.req holds the arguments, one per line, the program first; only the programs listed in
ALLOWED are run (by name from PATH, or by an absolute path to a file of that name), never
through a shell. The results are DIR/NAME.out, DIR/NAME.err and, written last,
DIR/NAME.rc with the exit code (-1 when the program could not be started, 124 on time-out).
PORT only tells the fixture that the runner is up: it is listened on and never served.
"""
import os
import socket
import subprocess
import sys
import threading
import time

ALLOWED = {"ldapsearch", "ldapadd", "ldapmodify", "ldapdelete", "ldapcompare", "snmpget",
           "snmpgetnext", "snmpwalk", "snmpset", "snmptrap", "tessaro"}
TIME_LIMIT = 60
POLL = 0.005


def write(path, data):
    with open(path + ".tmp", "wb") as f:
        f.write(data)
    os.replace(path + ".tmp", path)


def run(directory, name):
    base = os.path.join(directory, name)
    with open(base + ".run", encoding="utf-8") as f:
        argv = f.read().split("\n")
    os.remove(base + ".run")
    if argv and argv[-1] == "":
        argv.pop()
    out, err, code = b"", b"", -1
    program = argv[0] if argv else ""
    if os.path.basename(program) not in ALLOWED or (os.sep in program and not os.path.isabs(program)):
        err = ("not an allowed program: %r\n" % program).encode()
    else:
        # No MIB files (identifiers stay numeric), and the SNMP tools keep their state here.
        env = dict(os.environ, MIBS="", SNMP_PERSISTENT_DIR=os.path.join(directory, "persist"))
        try:
            done = subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, env=env,
                                  timeout=TIME_LIMIT)
            out, err, code = done.stdout, done.stderr, done.returncode
        except subprocess.TimeoutExpired as e:
            out, err, code = e.stdout or b"", e.stderr or b"", 124
        except OSError as e:
            err = str(e).encode()
    write(base + ".out", out)
    write(base + ".err", err)
    write(base + ".rc", str(code).encode())


def main():
    port, directory = int(sys.argv[1]), sys.argv[2]
    # The SNMP tools say "Created directory: ..." on standard error the first time they find
    # their state folders missing; made here, no run's output depends on being the first.
    os.makedirs(os.path.join(directory, "persist", "cert_indexes"), exist_ok=True)
    ready = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    ready.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    ready.bind(("127.0.0.1", port))
    ready.listen(1)
    while True:
        for entry in os.listdir(directory):
            if entry.endswith(".req"):
#Claimed by its new name before the thread starts, so it runs once.
                name = entry[:-4]
                os.rename(os.path.join(directory, entry), os.path.join(directory, name + ".run"))
                threading.Thread(target=run, args=(directory, name), daemon=True).start()
        time.sleep(POLL)


if __name__ == "__main__":
    main()
