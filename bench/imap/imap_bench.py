# Python's side of the IMAP benchmark (run.sh), the same work as imap_bench with imaplib;
# prints the seconds one run took.
#   imap_bench.py PORT FIRST LAST FILE
import imaplib
import sys
import time

port, first, last, path = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
start = time.perf_counter()
m = imaplib.IMAP4("127.0.0.1", port)
m.login("bench", "benchpw")
m.select("INBOX", readonly=True)
text = b""
for n in range(first, last + 1):
    typ, data = m.fetch(str(n), "(RFC822.TEXT)")
    if typ != "OK":
        raise SystemExit("imap_bench.py: fetch %d: %r" % (n, data))
    text = data[0][1]
m.logout()
seconds = time.perf_counter() - start
with open(path, "wb") as f:
    f.write(text)
print("%.6f" % seconds)
