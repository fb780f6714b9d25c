#!/usr/bin/env python3
"""Runs telnetd on every connection accepted on a free port of 127.0.0.1.

Prints "PORT n" on standard output once listening; ends when its standard
input closes (the test that started it has gone) or on SIGTERM.
Usage: telnetd_acceptor.py [TELNETD]
"""
import os
import select
import signal
import socket
import sys

telnetd = sys.argv[1] if len(sys.argv) > 1 else "/usr/sbin/telnetd"
listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(8)
print("PORT %d" % listener.getsockname()[1], flush=True)
signal.signal(signal.SIGCHLD, signal.SIG_IGN)  # no zombies from finished logins
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))

while True:
    ready, _, _ = select.select([listener, sys.stdin], [], [])
    if sys.stdin in ready and not os.read(sys.stdin.fileno(), 4096):
        break
    if listener in ready:
        connection, _ = listener.accept()
        if os.fork() == 0:
            # telnetd in inetd style: the connection is its standard input,
            # output and error.
            listener.close()
            for target in (0, 1, 2):
                os.dup2(connection.fileno(), target)
            connection.close()
            os.setsid()
            os.execv(telnetd, [telnetd])
        connection.close()
