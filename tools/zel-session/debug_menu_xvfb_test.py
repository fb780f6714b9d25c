#!/usr/bin/env python3
"""Help > Debug in two running programs that share one settings file: the
program itself twice on a virtual X server, each connected to a Telnet host,
its menus driven with xdotool's keys.

shared-ticks: A ticks Macros, B ticks Keyboard, A unticks Macros: each tick
changes only its own bits of the stored "debug/mask", so the file holds both
programs' choices.
cancelled-folder: A ticks Output File and the folder question is cancelled
(Escape): the file route stays off, in the file and in A's menu, and with
Communications, Errors and Debugger ticked a key typed to the host is traced
to standard error and to no trace file. The next tick of Output File asks
again (the menu shows the route off); with a folder chosen, the next key is
traced to debug.txt there.
Prints "debug menu xvfb ok"; exits 77 when Xvfb or xdotool is missing.
Usage: debug_menu_xvfb_test.py ZEL TEXT-HOST-PEER shared-ticks|cancelled-folder
"""
import os
import re
import stat
import subprocess
import sys
import tempfile

# The helpers beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xvfb_script import fail, read, wait_for, xdotool  # noqa: E402
import xvfb_script  # noqa: E402

program, peer_script, case = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
xvfb_script.require("Xvfb", "xdotool")

# The Debug menu's entries, counted from its first, "Select Output File".
OUTPUT_FILE, DEBUGGER, COMMUNICATIONS, ERRORS, MACROS, KEYBOARD = 1, 2, 3, 4, 5, 6
MACROS_BITS, KEYBOARD_BITS = 0x200000, 0x300

home = tempfile.mkdtemp()
config = os.path.join(home, "config", "Quillon-ZEL")
conf = os.path.join(config, "Quillon-ZEL.conf")
started = []
programs = []


class Program:
    """One running program, connected to a host of its own."""

    def __init__(self, display, name):
        self.display, self.name = display, name
        self.received = os.path.join(home, name + "-received")
        port = xvfb_script.start_peer(peer_script, self.received, started, "--text", "login: ")
        with open(os.path.join(config, "default.tpx"), "w") as tpx:
            tpx.write("[Session]\ndefault=1\nconfigured=1\nnode=127.0.0.1\nport=%s\ncommtype=1\nemulate=12\n"
                      "lines=24\ncol=80\n" % port)
        self.errors = os.path.join(home, name + "-errors.txt")
        env = dict(os.environ, DISPLAY=":" + display, QT_QPA_PLATFORM="xcb",
                   XDG_CONFIG_HOME=os.path.dirname(config),
                   # libxkbcommon-x11 reads names without a terminating zero
                   # through strndup, which strict string checks report.
                   ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":strict_string_checks=0")
        # The folder question opens in the working folder, where the name
        # typed into it must name nothing but the folder meant
        # (xvfb_script.type_path).
        self.process = subprocess.Popen([program], env=env, cwd=home, stdout=open(self.errors, "w"),
                                        stderr=subprocess.STDOUT)
        started.append(self.process)
        programs.append(self)
        self.window = wait_for(lambda: self.titled("Connected"))
        if not self.window:
            fail("%s never connected to its host" % name, self.errors)

    def titled(self, text):
        """The shown window of this program whose title holds text."""
        found = xdotool(self.display, "search", "--all", "--onlyvisible", "--pid", str(self.process.pid), "--name",
                        "") or ""
        for window in found.split():
            if text in (xdotool(self.display, "getwindowname", window) or ""):
                return window
        return None

    def menus(self):
        """This program's open menus: windows titled with the program's name."""
        found = xdotool(self.display, "search", "--all", "--onlyvisible", "--pid", str(self.process.pid), "--name",
                        "Quillon-ZEL") or ""
        return [window for window in found.split() if xdotool(self.display, "getwindowname", window) == "Quillon-ZEL"]

    def keys(self, *keys):
        # An open menu holds the keyboard: keys for one program would reach
        # the other while the other's last menu is still closing.
        if not wait_for(lambda: not any(program.menus() for program in programs)):
            fail("a menu stayed open", self.errors)
        # Without a window manager both windows open at the same place: the
        # click that gives the terminal the keys lands on the one on top.
        if xdotool(self.display, "windowraise", self.window) is None or \
                xdotool(self.display, "windowfocus", "--sync", self.window) is None or \
                xdotool(self.display, "mousemove", "--window", self.window, "200", "200", "click", "1") is None or \
                xdotool(self.display, "key", *keys) is None:
            fail("xdotool could not type into %s's window" % self.name, self.errors)

    def answer(self, title, *keys):
        """Keys typed into this program's window titled title."""
        window = wait_for(lambda: self.titled(title))
        if not window:
            fail("%s did not ask: no window %s" % (self.name, title), self.errors, conf)
        if xdotool(self.display, "windowfocus", "--sync", window) is None or \
                xdotool(self.display, "key", *keys) is None:
            fail("xdotool could not type into %s's window %s" % (self.name, title), self.errors)

    def choose(self, title, path):
        """The path typed into this program's file dialog titled title, and
        accepted."""
        window = wait_for(lambda: self.titled(title))
        if not window:
            fail("%s did not ask: no window %s" % (self.name, title), self.errors, conf)
        if xdotool(self.display, "windowfocus", "--sync", window) is None or \
                not xvfb_script.type_path(self.display, path) or \
                xdotool(self.display, "key", "Return") is None:
            fail("xdotool could not type into %s's window %s" % (self.name, title), self.errors)

    def tick(self, entry):
        """Help > Debug and the entry, from the keyboard."""
        self.keys("alt+h", "d", *(["Down"] * entry + ["Return"]))

    def type_to_host(self, text):
        before = read(self.received)
        self.keys(*text)
        if not wait_for(lambda: read(self.received) != before):
            fail("%s's key never reached its host" % self.name, self.errors)


def stored(key):
    """debug/KEY as the settings file holds it, or None."""
    found = re.search(rb"^\[debug\]\n(?:[^[].*\n)*?%s=(.*)$" % key.encode(), read(conf), re.M)
    return found.group(1).decode() if found else None


def stored_number(key):
    value = stored(key)
    return int(value) if value is not None else None


def changed_from(key, old):
    return wait_for(lambda: stored_number(key) != old and stored_number(key))


def trace_files():
    return [os.path.join(folder, name) for folder, _, names in os.walk(home) for name in names
            if name == "debug.txt"]


def shared_ticks(display):
    """Two programs, one settings file: each tick keeps the other's."""
    a = Program(display, "A")
    b = Program(display, "B")
    a.tick(MACROS)
    if changed_from("mask", None) != MACROS_BITS:
        fail("A's tick of Macros stored mask=%s, not %d" % (stored("mask"), MACROS_BITS), conf)
    b.tick(KEYBOARD)
    mask = changed_from("mask", MACROS_BITS)
    if mask != MACROS_BITS | KEYBOARD_BITS:
        fail("after A ticked Macros and B Keyboard the file holds mask=%s, not %d" %
             (mask, MACROS_BITS | KEYBOARD_BITS), conf)
    a.tick(MACROS)
    mask = changed_from("mask", MACROS_BITS | KEYBOARD_BITS)
    if mask != KEYBOARD_BITS:
        fail("after A unticked Macros the file holds mask=%s, not B's Keyboard (%d)" % (mask, KEYBOARD_BITS), conf)


def cancelled_folder(display):
    """The folder question cancelled: no file route, and the traces go where
    the menu says."""
    a = Program(display, "A")
    a.tick(OUTPUT_FILE)
    a.answer("Find Directory", "Escape")
    if not wait_for(lambda: not a.titled("Find Directory")):
        fail("the folder question did not end with Escape", a.errors)
    for entry in (COMMUNICATIONS, ERRORS):
        a.tick(entry)
    if wait_for(lambda: stored_number("mask") == 0x843) is None:
        fail("Communications and Errors were not stored", conf)
    a.tick(DEBUGGER)
    route = changed_from("route", None)
    if route != 8:
        fail("with the folder question cancelled and Debugger ticked the file holds route=%s, not 8" % route, conf)
    a.type_to_host("x")
    if not wait_for(lambda: b"ComoutRaw" in read(a.errors)):
        fail("a key sent to the host was not traced to standard error", a.errors)
    if trace_files():
        fail("a trace file was made with the file route off: %s" % trace_files())

    # The menu shows the route off: the next tick asks again.
    folder = os.path.join(home, "traces")
    os.mkdir(folder)
    a.tick(OUTPUT_FILE)
    a.choose("Find Directory", folder)
    if changed_from("route", 8) != 12 or stored("trace_output") != folder + "/debug.txt":
        fail("the chosen folder did not turn the file route on", conf)
    a.type_to_host("y")
    trace = os.path.join(folder, "debug.txt")
    if not wait_for(lambda: b"ComoutRaw" in read(trace)):
        fail("a key sent to the host was not traced to the chosen folder's debug.txt", trace, a.errors)
    if stat.S_IMODE(os.stat(trace).st_mode) != 0o600:
        fail("the trace file's mode is %o, not 600" % stat.S_IMODE(os.stat(trace).st_mode))


try:
    display = xvfb_script.start_x(home, started)
    os.makedirs(config)
    {"shared-ticks": shared_ticks, "cancelled-folder": cancelled_folder}[case](display)
    print("debug menu xvfb ok")
finally:
    xvfb_script.end_all(started, home)
