#!/usr/bin/env python3
"""Plays a Telnet host that draws two lines of text and logs what it receives.

Listens on a free port of 127.0.0.1 and prints "PORT n" once listening. To the
first connection it sends --lines numbered lines ("line 1" ...) if asked, then
"hello world" and "second line", each ended by CR LF. Every data byte it then
receives goes to the --log file at once, Telnet commands taken out (a doubled
255 is one data byte). Ends when the connection closes or on SIGTERM; it sets
no time of its own for the client to come, which on a loaded machine may
start after any such time while the test that started the peer still waits
for it.
--text TEXT sends TEXT (its bytes as given, UTF-8 or not) and CR LF in place of
the two lines.
Usage: text_host_peer.py --log FILE [--lines N] [--clear] [--text TEXT]
"""
import argparse
import os
import socket

parser = argparse.ArgumentParser()
parser.add_argument("--log", required=True)
parser.add_argument("--lines", type=int, default=0)
parser.add_argument("--clear", action="store_true", help="home and clear the screen first")
parser.add_argument("--text", help="sent with CR LF in place of the two lines")
args = parser.parse_args()

IAC, SB, SE = 255, 250, 240
OPTION_VERBS = (251, 252, 253, 254)  # WILL WONT DO DONT

listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(1)
print("PORT %d" % listener.getsockname()[1], flush=True)
connection, _ = listener.accept()
listener.close()

text = b"\x1b[H\x1b[2J" if args.clear else b""
for number in range(1, args.lines + 1):
    text += b"line %d\r\n" % number
# The text's bytes as the command line gave them: UTF-8 text, or bytes of a
# single-byte code page.
text += os.fsencode(args.text) + b"\r\n" if args.text is not None else b"hello world\r\nsecond line\r\n"
connection.sendall(text)

log = open(args.log, "wb", buffering=0)
state = "data"
while True:
    try:
        chunk = connection.recv(65536)
    except OSError:
        break
    if not chunk:
        break
    data = bytearray()
    for byte in chunk:
        if state == "data":
            if byte == IAC:
                state = "iac"
            else:
                data.append(byte)
        elif state == "iac":
            if byte == IAC:
                data.append(byte)
                state = "data"
            elif byte == SB:
                state = "sb"
            elif byte in OPTION_VERBS:
                state = "option"
            else:
                state = "data"
        elif state == "option":
            state = "data"
        elif state == "sb":
            if byte == IAC:
                state = "sb-iac"
        elif state == "sb-iac":
            state = "data" if byte == SE else "sb"
    if data:
        log.write(bytes(data))
log.close()
connection.close()
