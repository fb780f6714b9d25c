#!/usr/bin/env python3
"""A Telnet host that plays a script, for tests of what a client does with a
hostile or odd host. Accepts one connection on a free port of 127.0.0.1 and
runs its steps in order, then reads until the client closes.

Steps (each one --step argument):
  send:HEX      sends the bytes
  wait:HEX      reads until the bytes received so far contain these
  stdin         waits for one line on standard input (the test says "go")
  sleep:SEC     pauses
  flood:N       sends N bytes of lines of text (80 columns and CR LF)
  close         ends the connection: sends the end of the data, then reads
                until the client closes
Prints "PORT n" once listening, "STEP i" after each step, and at the end
"RECEIVED hex" with every byte received and "DONE".
"""
import argparse
import socket
import sys
import time

parser = argparse.ArgumentParser()
parser.add_argument("--step", action="append", default=[])
parser.add_argument("--timeout", type=float, default=30.0)
args = parser.parse_args()

listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(1)
listener.settimeout(60)
print("PORT %d" % listener.getsockname()[1], flush=True)
connection, _ = listener.accept()
listener.close()
connection.settimeout(args.timeout)

received = b""
closed = False


def read_some():
    global received, closed
    try:
        data = connection.recv(4096)
    except (ConnectionResetError, socket.timeout, OSError):
        data = b""
    if not data:
        closed = True
    received += data


for index, step in enumerate(args.step):
    kind, _, value = step.partition(":")
    if kind == "send" and not closed:
        try:
            connection.sendall(bytes.fromhex(value))
        except OSError:
            closed = True
    elif kind == "wait":
        wanted = bytes.fromhex(value)
        while wanted not in received and not closed:
            read_some()
    elif kind == "stdin":
        sys.stdin.readline()
    elif kind == "flood" and not closed:
        line = b"x" * 78 + b"\r\n"
        left = int(value)
        try:
            while left > 0:
                chunk = (line * 800)[:left]
                connection.sendall(chunk)
                left -= len(chunk)
        except OSError:
            closed = True
    elif kind == "sleep":
        time.sleep(float(value))
    elif kind == "close":
        # Closed with the client's bytes unread, the socket would send a
        # reset, which can take the bytes just sent with it before the
        # client reads them: the client is sent the end of the data
        # instead, and the host reads until the client closes too.
        try:
            connection.shutdown(socket.SHUT_WR)
        except OSError:
            closed = True
        while not closed:
            read_some()
        break
    print("STEP %d" % index, flush=True)

while not closed:
    read_some()
connection.close()
print("RECEIVED " + received.hex(" "), flush=True)
print("DONE", flush=True)
