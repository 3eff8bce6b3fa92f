# Python's side of the mail benchmark (run.sh), the same work as mail_bench with smtplib and
# poplib; prints the seconds one run took.
#   mail_bench.py smtp PORT COUNT BYTES | pop PORT USER PASSWORD FILE
import poplib
import smtplib
import sys
import time

LINE = 76


def body(size):
    out, line = [], 0
    total = 0
    while total < size:
        text = chr(ord("a") + line % 26) * min(LINE, size - total)
        out.append(text + "\r\n")
        total += len(text) + 2
        line += 1
    return "".join(out)


def smtp(port, count, size):
    message = ("To: sink@example.com\r\nFrom: bench@example.com\r\n"
               "Subject: benchmark message\r\n\r\n" + body(size)).encode()
    start = time.perf_counter()
    s = smtplib.SMTP("127.0.0.1", port)
    for _ in range(count):
        s.sendmail("bench@example.com", ["sink@example.com"], message)
    s.quit()
    return time.perf_counter() - start


def pop(port, user, password, path):
    start = time.perf_counter()
    p = poplib.POP3("127.0.0.1", port)
    p.user(user)
    p.pass_(password)
    _, lines, _ = p.retr(1)
    # The body, as the library writes it to LocalFile.
    end = lines.index(b"")
    with open(path, "wb") as f:
        f.writelines(line + b"\r\n" for line in lines[end + 1:])
    p.quit()
    return time.perf_counter() - start


if __name__ == "__main__":
    mode = sys.argv[1]
    if mode == "smtp":
        print("%.6f" % smtp(int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])))
    else:
        print("%.6f" % pop(int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]))
