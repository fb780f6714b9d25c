#!/usr/bin/env python3
"""Plays a host that sends a file's bytes as fast as the connection takes them.

Listens on a free port of 127.0.0.1 and prints "PORT n" once listening; sends
FILE to the first connection, then, with --close, closes it at once, else
keeps it open until its own standard input closes (the test has gone).
Prints "SENT n" when the bytes are out.
Usage: stream_peer.py FILE [--close]
"""
import os
import select
import socket
import sys

path = sys.argv[1]
close_after = "--close" in sys.argv[2:]
listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(1)
print("PORT %d" % listener.getsockname()[1], flush=True)

ready, _, _ = select.select([listener, sys.stdin], [], [])
if listener not in ready:
    sys.exit(0)
connection, _ = listener.accept()
listener.close()
sent = 0
with open(path, "rb") as stream:
    while True:
        block = stream.read(65536)
        if not block:
            break
        try:
            connection.sendall(block)
        except OSError:
            break
        sent += len(block)
print("SENT %d" % sent, flush=True)
if close_after:
    connection.close()
    sys.exit(0)
# Until the test closes our input; what the session sends is read and dropped.
while True:
    ready, _, _ = select.select([connection, sys.stdin], [], [])
    if sys.stdin in ready and not os.read(sys.stdin.fileno(), 4096):
        break
    if connection in ready:
        try:
            if not connection.recv(65536):
                break
        except OSError:
            break
connection.close()
