#!/usr/bin/python3
# Writes the IMAP suites' mailboxes as maildirs under MAILDIR/<user>/ and keeps a copy of each
# message as SOURCEDIR/<user>/<n>.eml, with its internal date as the server will show it in
# <n>.date, in the order the server numbers them.
#   imap_mailbox.py MAILDIR SOURCEDIR [bench COUNT SIZE LARGE]
import os
import sys
import time

maildir, sourcedir = sys.argv[1], sys.argv[2]
# Internal dates are the files' times: one fixed second per message.
BASE_TIME = 1704189600  # 2024-01-02 10:00:00 UTC


def crlf(lines):
    return b"".join(line.encode("latin-1") + b"\r\n" for line in lines)


def multipart():
    # A text part, a named attachment and a forwarded message whose body is multipart itself.
    return crlf([
        'From: "Ann Example" <ann@example.com>',
        "Sender: sender@example.com",
        "Reply-To: replies@example.com",
        "To: Bob <bob@example.com>, carol@example.com",
        "Cc: dave@example.com",
        "Subject: Prepared multipart",
        "Date: Tue, 2 Jan 2024 10:00:00 +0000",
        "Message-ID: <multi-1@example.com>",
        "In-Reply-To: <orig@example.com>",
        "MIME-Version: 1.0",
        'Content-Type: multipart/mixed; boundary="outer"',
        "",
        "--outer",
        "Content-Type: text/plain; charset=us-ascii",
        "",
        "Hello.",
        "--outer",
        'Content-Type: application/octet-stream; name="data.bin"',
        "Content-Transfer-Encoding: base64",
        "",
        "AAECAwQF",
        "--outer",
        "Content-Type: message/rfc822",
        "",
        "From: inner@example.com",
        "Subject: inner",
        "MIME-Version: 1.0",
        'Content-Type: multipart/alternative; boundary="inner"',
        "",
        "--inner",
        "Content-Type: text/plain",
        "",
        "plain",
        "--inner",
        "Content-Type: text/html",
        "",
        "<p>html</p>",
        "--inner--",
        "--outer--",
    ])


def forwarded():
    # A text part and a forwarded message of one part.
    return crlf([
        "From: fwd@example.com",
        "To: ann@example.com",
        "Subject: Forwarded note",
        "Date: Wed, 3 Jan 2024 10:00:00 +0000",
        "MIME-Version: 1.0",
        'Content-Type: multipart/mixed; boundary="b"',
        "",
        "--b",
        "Content-Type: text/plain",
        "",
        "See below.",
        "--b",
        "Content-Type: message/rfc822",
        "",
        "From: orig@example.com",
        "Subject: original",
        "",
        "The original text.",
        "--b--",
    ])


def plain():
    # Lines with dots, 8-bit bytes and a lone CR and LF inside lines.
    return crlf([
        "From: plain@example.com",
        "To: ann@example.com",
        "Subject: Plain text",
        "Date: Thu, 4 Jan 2024 10:00:00 +0000",
        "Content-Type: text/plain; charset=iso-8859-1",
        "Content-Transfer-Encoding: 8bit",
        "",
        ".",
        "..leading dots",
        "caf\xe9 na\xefve \xff",
        "",
        "last line",
    ])


def filler(n, size):
    head = ["From: bench@example.com", "To: bench@example.com", "Subject: message %d" % n, ""]
    lines, total = [], 0
    while total < size:
        line = chr(ord("a") + len(lines) % 26) * min(76, size - total)
        lines.append(line)
        total += len(line) + 2
    return crlf(head + lines)


mailboxes = {
    "ann": [multipart(), forwarded(), plain()],
    "app": [],
    "mbx": [],
    "flg": [filler(i, 200) for i in (1, 2, 3)],
}
if len(sys.argv) > 3 and sys.argv[3] == "bench":
    count, size, large = int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6])
    mailboxes = {"bench": [filler(i, size) for i in range(1, count + 1)] + [filler(0, large)]}

for user, messages in mailboxes.items():
    for sub in ("new", "cur", "tmp"):
        os.makedirs(os.path.join(maildir, user, sub), exist_ok=True)
    os.makedirs(os.path.join(sourcedir, user), exist_ok=True)
    for i, data in enumerate(messages, 1):
        stamp = BASE_TIME + i
        # Maildir names sort by their time stamp: the server numbers the messages this way.
        name = "%d.M%dP1.test" % (stamp, i)
        path = os.path.join(maildir, user, "new", name)
        with open(path, "wb") as f:
            f.write(data)
        os.utime(path, (stamp, stamp))
        with open(os.path.join(sourcedir, user, "%d.eml" % i), "wb") as f:
            f.write(data)
        with open(os.path.join(sourcedir, user, "%d.date" % i), "w") as f:
            f.write(time.strftime("%d-%b-%Y %H:%M:%S %z", time.localtime(stamp)))
