#!/usr/bin/python3
# Posts the news suites' prepared articles to the server on PORT (local.general, numbers 1
# and 2), and keeps each as posted in SOURCEDIR/<n>.art when a directory is given.
#   inn_articles.py PORT
import socket
import sys

ARTICLES = [
    ["From: Poster <poster@example.com>", "Newsgroups: local.general",
     "Subject: First prepared article", "Message-ID: <first@example.com>", "",
     "first line", ".", "..two dots", "", "last line"],
    ["From: other@example.com", "Newsgroups: local.general", "Subject: Re: First prepared article",
     "Message-ID: <second@example.com>", "References: <first@example.com>", "", "a reply"],
]


def reply(f):
    line = f.readline().decode("latin-1")
    if not line or line[0] not in "23":
        raise SystemExit("inn_articles: unexpected reply %r" % line)
    return line


with socket.create_connection(("127.0.0.1", int(sys.argv[1]))) as s:
    f = s.makefile("rb")
    reply(f)
    for article in ARTICLES:
        s.sendall(b"POST\r\n")
        reply(f)
        body = "".join(("." + l if l.startswith(".") else l) + "\r\n" for l in article)
        s.sendall(body.encode("latin-1") + b".\r\n")
        reply(f)
    s.sendall(b"QUIT\r\n")
