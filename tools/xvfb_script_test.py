#!/usr/bin/env python3
"""The X server of start_x serves a client that is still in its connection
setup while another client leaves: a program starting while a test polls
with xdotool gets its display. (An X server that resets when its last
client leaves drops such a client, and the program then says "could not
connect to display".)

A raw connection is made and holds back its setup request; xdotool connects,
asks and leaves; the setup request then gets the server's answer. Prints
"xvfb script ok"; exits 77 when Xvfb or xdotool is missing.
"""
import os
import socket
import struct
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_script import fail  # noqa: E402
import xvfb_script  # noqa: E402

xvfb_script.require("Xvfb", "xdotool")
home = tempfile.mkdtemp()
started = []
try:
    display = xvfb_script.start_x(home, started)
    client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    # The server's own address; clients of the X library try this one first.
    client.connect("\0/tmp/.X11-unix/X" + display)
    if xvfb_script.xdotool(display, "getdisplaygeometry") is None:
        fail("xdotool could not reach the server", os.path.join(home, "xvfb.txt"))
    # Setup request: little-endian, protocol 11.0, no authorisation.
    try:
        client.sendall(b"l\0" + struct.pack("<HHHH", 11, 0, 0, 0) + b"\0\0")
        client.settimeout(60)
        answer = client.recv(8)
    except OSError as error:
        answer = b""
        print("the connection: %s" % error)
    if not answer:
        fail("the server dropped a client in its connection setup when xdotool left",
             os.path.join(home, "xvfb.txt"))
    if answer[0] != 1:
        fail("the server refused the connection: status %d" % answer[0], os.path.join(home, "xvfb.txt"))
    client.close()
    print("xvfb script ok")
finally:
    xvfb_script.end_all(started, home)
