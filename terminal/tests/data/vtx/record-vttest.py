#!/usr/bin/env python3
"""Records vttest screens as host byte streams for the replay tests.

Runs vttest (Debian package vttest) in a 24x80 pseudo-terminal, walks one
menu path, and writes the bytes of each screen (everything vttest sends until
it waits for Return) to NAME-NN.bin in this folder. Run from this folder:
    python3 record-vttest.py
The one reply vttest waits for, the device attributes at start, is sent as a
VT100 sends it; the screens recorded here need no other.
"""
import os
import pty
import select
import struct
import fcntl
import termios
import time

# Menu paths: name, keys typed before the first screen, screens to keep.
PATHS = [
    ("cursor", "1\r", 6),
    ("screen", "2\r", 14),
    ("charsets", "3\r", 1),
    ("vt52", "7\r", 3),
]


def read_until_idle(fd, idle=0.6, limit=8.0):
    data = b""
    start = time.time()
    while time.time() - start < limit:
        ready, _, _ = select.select([fd], [], [], idle)
        if not ready:
            break
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        data += chunk
    return data


def record(name, keys, screens):
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "vt100"
        os.execvp("vttest", ["vttest", "24x80"])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
    read_until_idle(fd)  # vttest asks for the device attributes first
    os.write(fd, b"\033[?1;2c")
    read_until_idle(fd)  # the main menu
    for key in keys[:-1]:
        os.write(fd, key.encode())
        time.sleep(0.2)
    read_until_idle(fd, 0.3)
    os.write(fd, keys[-1].encode())
    for n in range(screens):
        data = read_until_idle(fd)
        with open("%s-%02d.bin" % (name, n), "wb") as out:
            out.write(data)
        os.write(fd, b"\r")
    os.kill(pid, 9)
    os.waitpid(pid, 0)


if __name__ == "__main__":
    for path in PATHS:
        record(*path)
