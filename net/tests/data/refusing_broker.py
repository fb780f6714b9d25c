#!/usr/bin/env python3
"""An MQTT broker that refuses every connection, for tests of what the client
tells the user. Accepts connections on a free port of 127.0.0.1; to each
CONNECT it answers CONNACK with --code as its return code, then waits for
the client to close. Prints "PORT n" once listening and "CONNECT" for each
CONNECT it refused. Ends when its standard input closes.
"""
import argparse
import select
import socket
import sys

parser = argparse.ArgumentParser()
parser.add_argument("--code", type=int, default=5)
args = parser.parse_args()

listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(4)
print("PORT %d" % listener.getsockname()[1], flush=True)
clients = []
while True:
    ready, _, _ = select.select([listener, sys.stdin] + clients, [], [], 60)
    if not ready:
        break
    if sys.stdin in ready and not sys.stdin.readline():
        break
    if listener in ready:
        connection, _ = listener.accept()
        clients.append(connection)
    for connection in [c for c in clients if c in ready]:
        try:
            data = connection.recv(4096)
        except OSError:
            data = b""
        if not data:
            clients.remove(connection)
            connection.close()
            continue
        if data[0] >> 4 == 1:
            connection.sendall(bytes([0x20, 0x02, 0x00, args.code]))
            print("CONNECT", flush=True)
for connection in clients:
    connection.close()
