#!/usr/bin/env python3
"""A TCP peer for connection tests: accepts one connection on a free port of
127.0.0.1 and writes every byte it receives to a log file.

Prints "PORT n" on standard output once listening, then "DONE n" with the
number of bytes received when the connection has ended.
Options:
  --log FILE          where the received bytes go (raw)
  --send HEX          bytes sent right after the accept
  --close             close right after the accept (and --send)
  --chunk N           bytes taken by one read (default 65536)
  --read-delay SEC    pause after every read (a slow reader)
  --rcvbuf N          receive buffer of the socket (a small one fills fast)
  --start-delay SEC   pause before the first read
  --hold              read nothing until a line comes on standard input (a
                      host that does not read until the test has seen what
                      it needs of a full socket)
"""
import argparse
import socket
import sys
import time

parser = argparse.ArgumentParser()
parser.add_argument("--log")
parser.add_argument("--send", default="")
parser.add_argument("--close", action="store_true")
parser.add_argument("--chunk", type=int, default=65536)
parser.add_argument("--read-delay", type=float, default=0.0)
parser.add_argument("--rcvbuf", type=int, default=0)
parser.add_argument("--start-delay", type=float, default=0.0)
parser.add_argument("--hold", action="store_true")
args = parser.parse_args()

listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
if args.rcvbuf:
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, args.rcvbuf)
listener.bind(("127.0.0.1", 0))
listener.listen(1)
listener.settimeout(60)
print("PORT %d" % listener.getsockname()[1], flush=True)
connection, _ = listener.accept()
listener.close()
if args.send:
    connection.sendall(bytes.fromhex(args.send))
total = 0
if not args.close:
    time.sleep(args.start_delay)
    if args.hold:
        sys.stdin.readline()
    log = open(args.log, "wb", buffering=0) if args.log else None
    connection.settimeout(120)
    while True:
        try:
            data = connection.recv(args.chunk)
        except (ConnectionResetError, socket.timeout):
            break
        if not data:
            break
        total += len(data)
        if log:
            log.write(data)
        if args.read_delay:
            time.sleep(args.read_delay)
    if log:
        log.close()
connection.close()
print("DONE %d" % total, flush=True)
