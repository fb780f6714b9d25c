#!/usr/bin/env python3
"""A host that floods every connection with a file's bytes, then closes.

Listens on a free port of 127.0.0.1 and prints "PORT n"; each connection gets
FILE as fast as it takes it. The peer's own output (Telnet answers) is read
and dropped, and the end is a half close followed by waiting for the other
side's close, so that no reset reaches the client. "SENT n" follows each
flood the client took whole. Ends on SIGTERM.
Usage: flood_peer.py FILE
"""
import signal
import socket
import sys
import threading

path = sys.argv[1]
with open(path, "rb") as stream:
    data = stream.read()


def serve(connection):
    drained = threading.Thread(target=drain, args=(connection,), daemon=True)
    drained.start()
    try:
        connection.sendall(data)
        print("SENT %d" % len(data), flush=True)
        connection.shutdown(socket.SHUT_WR)
    except OSError:
        pass
    drained.join(60)
    connection.close()


def drain(connection):
    try:
        while connection.recv(65536):
            pass
    except OSError:
        pass


signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(8)
print("PORT %d" % listener.getsockname()[1], flush=True)
while True:
    connection, _ = listener.accept()
    threading.Thread(target=serve, args=(connection,), daemon=True).start()
