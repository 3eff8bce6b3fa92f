#!/usr/bin/python3
# Writes the POP suites' mailboxes as maildirs under MAILDIR/<user>/ and keeps a copy of each
# message as SOURCEDIR/<user>/<n>.eml (the maildir files are renamed once the server has seen
# them), in the order the server numbers them.
# usage: pop_mailbox.py MAILDIR SOURCEDIR
import os
import random
import sys

maildir, sourcedir = sys.argv[1], sys.argv[2]


def crlf(lines):
    return b"".join(line.encode("latin-1") + b"\r\n" for line in lines)


def small():
    return crlf([
        "Return-Path: <sender@example.com>",
        "From: Sender Name <sender@example.com>",
        "To: alice@example.com",
        "Subject: A folded",
        "\tsubject line",
        "X-NoSpace:value",
        "X-TwoSpaces:  two",
        "Date: Mon, 1 Jan 2024 00:00:00 +0000",
        "",
        "first line",
        ".",
        "..",
        "...",
        ".leading dot",
        "",
        "last line",
    ])


def large(size, long_lines=True):
    # Line lengths from 0 to past the default line buffer (unless `long_lines` is false: other
    # clients refuse lines over 2048 bytes), some beginning with dots.
    rng = random.Random(1234)
    lines = ["From: big@example.com", "To: alice@example.com", "Subject: large", ""]
    total = 0
    n = 0
    while total < size:
        n += 1
        kind = n % 97
        if kind == 0:
            line = "." * (1 + n % 3)
        elif kind == 1:
            line = "x" * ((2048 if long_lines else 500) + n % 3000 // (1 if long_lines else 10))
        elif kind == 2:
            line = ".dot " + "d" * (n % 200)
        else:
            line = "".join(chr(rng.randrange(33, 127)) for _ in range(rng.randrange(0, 120)))
            line = line.lstrip(".")
        lines.append(line)
        total += len(line) + 2
    return crlf(lines)


def top():
    return crlf(["From: top@example.com", "To: alice@example.com", "Subject: top", ""] +
                ["body line %d" % i for i in range(1, 13)])


def headers_only():
    # No empty line after the header: the message is all header.
    return crlf(["From: odd@example.com", "To: odd@example.com", "Subject: headers only"])


def dotted_header():
    # Not first: the server stuffs a leading dot of every line but the message's first.
    return crlf(["Subject: dotted", ".X-Dot: 1", "", "body"])


def numbered(user, n):
    return crlf(["From: %s-%d@example.com" % (user, n), "To: %s@example.com" % user,
                 "Subject: %s %d" % (user, n), "", "message %d for %s" % (n, user)])


mailboxes = {
    "alice": [small(), large(3 * 1024 * 1024), top()],
    "dele": [numbered("dele", i) for i in (1, 2, 3)],
    "rset": [numbered("rset", i) for i in (1, 2)],
    "bob": [],
    "odd": [headers_only(), dotted_header()],
}
# User "many": more messages than 16 bits count (65,537 cut to 16 bits is 1), without source
# copies.
MANY = 65537
if len(sys.argv) > 3:
    # The benchmark's mailbox: one message of the given size.
    mailboxes = {"bench": [large(int(sys.argv[3]), long_lines=False)]}

if len(sys.argv) <= 3:
    # Straight into cur/, with the sizes in the names: the server then neither moves the files
    # nor reads them for STAT.
    cur = os.path.join(maildir, "many", "cur")
    for sub in ("new", "cur", "tmp"):
        os.makedirs(os.path.join(maildir, "many", sub), exist_ok=True)
    for i in range(1, MANY + 1):
        data = b"Subject: %d\r\n\r\n%d\r\n" % (i, i)
        name = "%d.M%dP1.test,S=%d,W=%d:2," % (1700000000 + i, i, len(data), len(data))
        fd = os.open(os.path.join(cur, name), os.O_WRONLY | os.O_CREAT, 0o644)
        os.write(fd, data)
        os.close(fd)

for user, messages in mailboxes.items():
    for sub in ("new", "cur", "tmp"):
        os.makedirs(os.path.join(maildir, user, sub), exist_ok=True)
    os.makedirs(os.path.join(sourcedir, user), exist_ok=True)
    for i, data in enumerate(messages, 1):
        # Maildir names sort by their time stamp: the server numbers the messages this way.
        name = "%d.M%dP1.test" % (1700000000 + i, i)
        with open(os.path.join(maildir, user, "new", name), "wb") as f:
            f.write(data)
        with open(os.path.join(sourcedir, user, "%d.eml" % i), "wb") as f:
            f.write(data)
