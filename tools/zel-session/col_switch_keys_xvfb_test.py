#!/usr/bin/env python3
"""Keys while a host switches between 80 and 132 columns: zel-session on a
virtual X server, a VT220 session to a host of this script's own that fills
the scrollback (12,000 lines, each longer than 80 columns), then sends one
chunk: a status request (CSI 5 n), 101 pairs of DECCOLM (CSI ? 3 h,
CSI ? 3 l) and a cursor position request (CSI 6 n). The lines wrap at 80
columns and not at 132, so each switch lays the full scrollback out again.

The moment the status report comes back the terminal has begun the chunk;
the host then types a key on the X server (XTest, from this process: no
program to start in between). The key reaches the host before the cursor
report: the window reads its input while the chunk is still going in, not
after it. Only the order is checked; the time the key took is printed.

With --zel the program is zel, the one a user starts, from a configuration
file that connects to the host at once.
Prints "col switch keys xvfb ok"; exits 77 when Xvfb, xdotool or libXtst is
missing.
Usage: col_switch_keys_xvfb_test.py ZEL-SESSION
       col_switch_keys_xvfb_test.py ZEL --zel
"""
import ctypes
import ctypes.util
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time

# The helpers beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from missing_peer import missing_peer  # noqa: E402
from xvfb_script import fail, read, wait_for, xdotool  # noqa: E402
import xvfb_script  # noqa: E402

program, zel = sys.argv[1], "--zel" in sys.argv[2:]
xvfb_script.require("Xvfb", "xdotool")
X11_LIBRARY, XTST_LIBRARY = ctypes.util.find_library("X11"), ctypes.util.find_library("Xtst")
if not X11_LIBRARY or not XTST_LIBRARY:
    missing_peer("libX11 or libXtst is not installed")

STATUS_REQUEST, STATUS_REPORT = b"\x1b[5n", b"\x1b[0n"
CURSOR_REQUEST = b"\x1b[6n"
SWITCHES = b"\x1b[?3h\x1b[?3l" * 101
IAC, SB, SE = 255, 250, 240
OPTION_VERBS = (251, 252, 253, 254)


class Keyboard:
    """Types keys on the X server from this process through XTest."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL(X11_LIBRARY)
        self.xtst = ctypes.CDLL(XTST_LIBRARY)
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay((":" + display).encode())
        if not self.display:
            fail("no connection to the X server for XTest")

    def type(self, name):
        code = self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(name.encode()))
        self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.x11.XFlush(self.display)

    def close(self):
        self.x11.XCloseDisplay(self.display)


class Host(threading.Thread):
    """The host: keeps what the session sends (Telnet commands taken out),
    and types the key once the chunk's status report has come."""

    def __init__(self):
        super().__init__(daemon=True)
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.connection = None
        self.received = bytearray()
        self.lock = threading.Lock()
        self.keyboard = None  # set when the chunk goes out
        self.key_typed_at = None
        self.key_came_at = None
        self.report_came_at = None
        self.state = "data"

    def run(self):
        self.connection, _ = self.listener.accept()
        while True:
            try:
                chunk = self.connection.recv(65536)
            except OSError:
                return
            if not chunk:
                return
            with self.lock:
                self.received += self.data_of(chunk)
                if self.keyboard and self.key_typed_at is None and STATUS_REPORT in self.received:
                    self.keyboard.type("k")
                    self.key_typed_at = time.monotonic()
                if self.key_typed_at is not None and self.report_came_at is None and b"R" in self.received:
                    self.report_came_at = time.monotonic()
                if self.key_typed_at is not None and self.key_came_at is None and b"k" in self.received:
                    self.key_came_at = time.monotonic()

    def data_of(self, chunk):
        data = bytearray()
        for byte in chunk:
            if self.state == "data":
                if byte == IAC:
                    self.state = "iac"
                else:
                    data.append(byte)
            elif self.state == "iac":
                if byte == IAC:
                    data.append(byte)
                    self.state = "data"
                elif byte == SB:
                    self.state = "sb"
                else:
                    self.state = "option" if byte in OPTION_VERBS else "data"
            elif self.state == "option":
                self.state = "data"
            elif self.state == "sb":
                if byte == IAC:
                    self.state = "sb-iac"
            elif self.state == "sb-iac":
                self.state = "data" if byte == SE else "sb"
        return bytes(data)

    def got(self):
        with self.lock:
            return bytes(self.received)

    def send(self, data, keyboard=None):
        with self.lock:
            self.received.clear()
            self.keyboard = keyboard
        self.connection.sendall(data)


home = tempfile.mkdtemp()
started = []
keyboard = None
try:
    display = xvfb_script.start_x(home, started)
    host = Host()
    host.start()
    if zel:
        session, _, errors = xvfb_script.start_zel(
            program, display, home, "configured=1\nnode=127.0.0.1\nport=%d\ncommtype=1\nemulate=12\nlines=24\n"
            "col=80\n" % host.port, started)
    else:
        steps = os.path.join(home, "edit.txt")
        with open(steps, "w") as script:
            script.write("row 0\npage 1\nset emulation VT220\npage 0\nset hostnameEdit 127.0.0.1\n"
                         "set portEdit %d\nend connect\n" % host.port)
        errors = os.path.join(home, "errors.txt")
        config = os.path.join(home, "config", "Quillon-ZEL")
        os.makedirs(config)
        env = dict(os.environ, DISPLAY=":" + display, QT_QPA_PLATFORM="xcb", HOME=home,
                   XDG_CONFIG_HOME=os.path.join(home, "config"),
                   # libxkbcommon-x11 reads names without a terminating zero
                   # through strndup, which strict string checks report.
                   ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":strict_string_checks=0")
        env.pop("ZEL_RESOURCE_DIR", None)
        session = subprocess.Popen([program, "--quit-after", "600", "--resize", "800x600", "--edit-script", steps],
                                   env=env, stdout=open(errors, "w"), stderr=subprocess.STDOUT)
        started.append(session)
    if not wait_for(lambda: host.connection is not None, 300):
        fail("the session did not connect to the host", errors)
    # The scrollback full: the status report comes once the lines are in.
    lines = b"".join(b"line %05d of a long listing, as ls -l shows one with its owner, group, size, date "
                     b"and name\r\n" % i for i in range(12000))
    assert all(len(line) > 80 for line in lines.split(b"\r\n")[:-1])
    host.send(lines + STATUS_REQUEST)
    if not wait_for(lambda: STATUS_REPORT in host.got(), 300):
        fail("the terminal did not report after the lines", errors)
    window = wait_for(lambda: (xdotool(display, "search", "--onlyvisible", "--name", "Quillon") or "").split()[:1])
    if not window:
        fail("no main window on the X server", errors)
    if xdotool(display, "windowfocus", "--sync", window[0]) is None or \
            xdotool(display, "mousemove", "--window", window[0], "200", "200", "click", "1") is None:
        fail("xdotool could not reach the main window", errors)
    keyboard = Keyboard(display)

    # The view has the keyboard once a typed key reaches the host.
    def probe():
        keyboard.type("p")
        return wait_for(lambda: b"p" in host.got(), 2)

    host.send(b"")
    if not wait_for(probe, 120):
        fail("no typed key reached the host", errors)
    chunk = STATUS_REQUEST + SWITCHES + CURSOR_REQUEST
    assert len(chunk) <= 1024, "the chunk must come in one read"
    host.send(chunk, keyboard)
    if not wait_for(lambda: b"R" in host.got() and b"k" in host.got(), 300):
        fail("the key or the cursor report did not come: %r" % host.got(), errors)
    got = host.got()
    with host.lock:
        key, report = host.key_came_at - host.key_typed_at, host.report_came_at - host.key_typed_at
    print("the key reached the host %.0f ms after it was typed, the cursor report %.0f ms after" % (key * 1000,
                                                                                                 report * 1000))
    if got.index(b"k") > got.index(b"R"):
        fail("the key reached the host after the whole chunk was done: %r" % got, errors)
    session.terminate()
    session.wait(60)
    print("col switch keys xvfb ok")
finally:
    if keyboard:
        keyboard.close()
    xvfb_script.end_all(started, home)
