"""UDP peers on loopback for the datagram suites.

  udp_peer.py echo PORT   on 127.0.0.1:PORT, sends every datagram back to its sender, except
                          "burst N SIZE" (N datagrams of SIZE bytes, each starting with its
                          number as 4 bytes, big-endian) and "empty" (one datagram of 0 bytes)
  udp_peer.py mcast PORT  joins 224.1.2.3 on 127.0.0.1 at PORT and answers every datagram with
                          b"got:" + the datagram, by unicast to its sender
"""
import socket
import struct
import sys

GROUP = "224.1.2.3"
LOOPBACK = "127.0.0.1"
# Linux delivers a port's multicast for every group any socket joined unless this is off.
IP_MULTICAST_ALL = getattr(socket, "IP_MULTICAST_ALL", 49)


def echo(port):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 1 << 20)
    s.bind((LOOPBACK, port))
    while True:
        data, sender = s.recvfrom(65535)
        words = data.split()
        if len(words) == 3 and words[0] == b"burst":
            count, size = int(words[1]), max(4, int(words[2]))
            for i in range(count):
                s.sendto(struct.pack("!I", i) + b"b" * (size - 4), sender)
        elif data == b"empty":
            s.sendto(b"", sender)
        else:
            s.sendto(data, sender)


def mcast(port):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.setsockopt(socket.IPPROTO_IP, IP_MULTICAST_ALL, 0)
    s.bind(("", port))
    s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                 socket.inet_aton(GROUP) + socket.inet_aton(LOOPBACK))
    # Answers go by unicast; nothing leaves the host even so.
    s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(LOOPBACK))
    s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 0)
    while True:
        data, sender = s.recvfrom(65535)
        if data.startswith(b"got:"):
            continue
        s.sendto(b"got:" + data, sender)


if __name__ == "__main__":
    {"echo": echo, "mcast": mcast}[sys.argv[1]](int(sys.argv[2]))
