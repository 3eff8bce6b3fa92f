#!/usr/bin/python3
"""A scripted DNS responder that never answers: it takes every query on ADDRESS:53 and drops
it, so a resolver that asks it waits for its whole time-out. No real server does that on
purpose. Usage: scripted_silent_dns.py ADDRESS"""
import socket
import sys

sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sock.bind((sys.argv[1], 53))
while True:
    sock.recvfrom(4096)
