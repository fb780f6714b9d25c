#!/usr/bin/env python3
"""Records vttest screens as host byte streams for the replay tests.

Runs vttest (Debian package vttest) in a 24x80 pseudo-terminal, walks one
menu path, and writes the bytes of each screen (everything vttest sends until
it waits for Return) to NAME-NN.bin in this folder. Run from this folder:
    python3 record-vttest.py
The replies vttest waits for at start (device attributes, and the conformance
level of a VT420) are sent as the terminal would; the screens recorded here
need no other.
"""
import os
import pty
import select
import struct
import fcntl
import termios
import time

# Menu paths: name, keys typed before the first screen, screens to keep, and
# the terminal vttest is told it talks to.
PATHS = [
    ("cursor", "1\r", 6, "vt100"),
    ("screen", "2\r", 14, "vt100"),
    ("charsets", "3\r", 1, "vt100"),
    ("double", "4\r", 6, "vt100"),
    ("vt52", "7\r", 3, "vt100"),
    ("bugs-b", "9\r2\r", 2, "vt100"),
    ("bugs-wrap", "9\r7\r", 1, "vt100"),
    ("bugs-erase-half", "9\r8\r", 1, "vt100"),
    ("reset-ris", "10\r1\r", 2, "vt100"),
    # The 80-column half of the VT102 menu; the 132-column half comes later.
    ("vt102", "8\r", 7, "vt100"),
    ("deccra", "11\r3\r6\r8\r", 2, "vt420"),
    ("decera", "11\r3\r6\r9\r", 1, "vt420"),
    ("decfra", "11\r3\r6\r10\r", 1, "vt420"),
    ("decfra-origin", "11\r3\r6\r1\r10\r", 1, "vt420"),
]

# What vttest asks at start, answered as the terminal would: the device
# attributes, and for a VT420 also the conformance level (DECRQSS).
IDENTITIES = {
    "vt100": [b"\033[?1;2c"],
    "vt420": [b"\033[?64;1;2;6;8;9;15;18;21;22c", b"\033P1$r64;1\"p\033\\"],
}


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


def record(name, keys, screens, identity="vt100"):
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "vt100"
        os.execvp("vttest", ["vttest", "24x80"])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
    for reply in IDENTITIES[identity]:
        read_until_idle(fd)
        os.write(fd, reply)
    read_until_idle(fd)  # the main menu
    steps = keys.split("\r")[:-1]
    for step in steps[:-1]:
        os.write(fd, (step + "\r").encode())
        read_until_idle(fd, 0.3)
    os.write(fd, (steps[-1] + "\r").encode())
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
