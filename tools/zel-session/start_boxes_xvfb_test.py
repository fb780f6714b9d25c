#!/usr/bin/env python3
"""The boxes of a start, and of a settings save that fails, as the window
program shows them: zel on a virtual X server, each box found by its window
title with xdotool once the main window stands. (The boxes' texts are the
session core's tests' and zel-session --messages'.)

- Quillon-ZEL.conf that is a folder, a link, a named pipe or a file over
  1 MiB: "Settings file not used", beside the main window.
- settings.lock that is a folder, a link, or held by another program past
  the wait: File > New Emulator Window saves the window's place, and
  "Settings not saved" shows, once: the next saves show no box.
- Settings files the start cannot read (of mode 000, 17 MB, random bytes, a
  named pipe): after a default that was read, the box is titled for the
  skipped files; a default that cannot be read is called unread.

Run as root, the programs run as the user zeltest when there is one, so that
a file of mode 000 is refused as it is for a user.
Prints "start boxes xvfb ok"; exits 77 when Xvfb or xdotool is missing.
Usage: start_boxes_xvfb_test.py ZEL
"""
import fcntl
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

# The helpers beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xvfb_script import fail, read, wait_for, xdotool  # noqa: E402
import xvfb_script  # noqa: E402

program = sys.argv[1]
xvfb_script.require("Xvfb", "xdotool")
home = tempfile.mkdtemp()
os.chmod(home, 0o755)
started = []
# Root reads a file of mode 000: the program runs as a user where it can.
as_user = []
if os.geteuid() == 0 and shutil.which("runuser") and subprocess.run(["id", "zeltest"],
                                                                      stdout=subprocess.DEVNULL).returncode == 0:
    as_user = ["runuser", "-u", "zeltest", "--"]
    if subprocess.run(as_user + ["test", "-x", program]).returncode != 0:
        as_user = []


def own(path):
    """Hands what the test made to the user the program runs as."""
    if as_user:
        subprocess.run(["chown", "-R", "--no-dereference", "zeltest", path], check=True)


def windows(display, title):
    found = xdotool(display, "search", "--onlyvisible", "--name", title)
    return found.split() if found else []


class Start:
    """One start of zel with its own configuration folder."""

    def __init__(self, display, name, make):
        self.display, self.name = display, name
        self.user = os.path.join(home, name)
        self.config = os.path.join(self.user, "config", "Quillon-ZEL")
        os.makedirs(self.config)
        make(self)
        own(self.user)
        self.out = os.path.join(home, name + ".out")
        env = dict(os.environ, DISPLAY=":" + display, QT_QPA_PLATFORM="xcb", HOME=self.user,
                   XDG_CONFIG_HOME=os.path.join(self.user, "config"),
                   # libxkbcommon-x11 reads names without a terminating zero
                   # through strndup, which strict string checks report.
                   ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":strict_string_checks=0")
        env.pop("ZEL_RESOURCE_DIR", None)
        environment = ["env"] + ["%s=%s" % item for item in env.items()] if as_user else []
        self.process = subprocess.Popen(as_user + environment + [program], env=env, stdout=open(self.out, "w"),
                                        stderr=subprocess.STDOUT)
        started.append(self.process)

    def path(self, name):
        return os.path.join(self.config, name)

    def main_windows(self, count=1):
        found = wait_for(lambda: len(windows(self.display, MAIN)) >= count or self.process.poll() is not None)
        if not found or self.process.poll() is not None:
            fail("%s: %d main windows did not open" % (self.name, count), self.out)
        return windows(self.display, MAIN)

    def box(self, title):
        """Waits for the box of that title; fails when another start box
        shows instead or the program ends first."""
        def shown():
            if self.process.poll() is not None:
                return "ended"
            if windows(self.display, "^%s$" % re.escape(title)):
                return "shown"
            for other in BOX_TITLES:
                if other != title and windows(self.display, "^%s$" % re.escape(other)):
                    return "box " + other
            return None
        found = wait_for(shown)
        if found != "shown":
            fail("%s: no box titled %r (%s)" % (self.name, title, found or "none within the wait"), self.out)

    def close_box(self, title):
        for box in windows(self.display, "^%s$" % re.escape(title)):
            xdotool(self.display, "windowfocus", "--sync", box)
            xdotool(self.display, "key", "Return")
        if not wait_for(lambda: not windows(self.display, "^%s$" % re.escape(title)), 60):
            fail("%s: the box %r stayed" % (self.name, title), self.out)

    def new_window(self, count):
        """File > New Emulator Window from a main window, which first saves
        the window's place; then count main windows stand. The menu is
        opened with the mouse (the terminal view takes Ctrl+N as a key) and
        its second entry chosen with the keyboard once it shows."""
        window = self.main_windows(count - 1)[0]

        # A window just mapped may not take the click yet: the click is the
        # probe, made again until the menu shows.
        def menu():
            xdotool(self.display, "mousemove", "--window", window, "20", "8", "click", "1")
            return wait_for(self.menu_open, 2)
        if not wait_for(menu, 120):
            fail("%s: the File menu did not open" % self.name, self.out)
        xdotool(self.display, "key", "Down", "Down", "Return")
        return self.main_windows(count)

    def menu_open(self):
        """A menu is a window of the program's class without a WM_NAME (it
        carries the application's name only as _NET_WM_NAME)."""
        ours = set((xdotool(self.display, "search", "--onlyvisible", "--class", "Quillon-ZEL") or "").split())
        return ours - set(windows(self.display, "."))

    def end(self):
        self.process.terminate()
        self.process.wait(60)


# Main windows are titled "Quillon - " and their state.
MAIN = "^Quillon - "
BOX_TITLES = ["Settings file not used", "Settings not saved", "Default configuration not read",
              "Configuration file not read", "Configuration files not read", "Configuration not saved"]


try:
    display = xvfb_script.start_x(home, started)

    # Settings files that are left alone: each is named in a box once the
    # main window stands.
    def folder(start):
        os.makedirs(start.path("Quillon-ZEL.conf"))

    def link(start):
        open(os.path.join(start.user, "elsewhere.conf"), "w").write("[debug]\nmask=0\n")
        os.symlink(os.path.join(start.user, "elsewhere.conf"), start.path("Quillon-ZEL.conf"))

    def pipe(start):
        os.mkfifo(start.path("Quillon-ZEL.conf"))

    def large(start):
        with open(start.path("Quillon-ZEL.conf"), "w") as f:
            f.truncate(2 * 1024 * 1024)

    for name, make in [("folder", folder), ("link", link), ("pipe", pipe), ("large", large)]:
        start = Start(display, "conf-" + name, make)
        start.main_windows()
        start.box("Settings file not used")
        start.end()

    # Saves of the window's place that the lock file stops: one box, naming
    # the settings file and the lock. The start finds its default, so that
    # it writes nothing itself (a first start the lock stops says so in a
    # box of its own).
    holders = []

    def default(start):
        open(start.path("default.tpx"), "w").write("[Session]\ndefault=1\nConfigTitle=Mine\n")

    def lock_folder(start):
        default(start)
        os.makedirs(start.path("settings.lock"))

    def lock_link(start):
        default(start)
        open(os.path.join(start.user, "lock-target"), "w").close()
        os.symlink(os.path.join(start.user, "lock-target"), start.path("settings.lock"))

    def lock_held(start):
        default(start)
        lock = open(start.path("settings.lock"), "a")
        fcntl.flock(lock, fcntl.LOCK_EX)
        holders.append(lock)

    for name, make in [("folder", lock_folder), ("link", lock_link), ("held", lock_held)]:
        start = Start(display, "lock-" + name, make)
        start.main_windows()
        start.new_window(2)
        start.box("Settings not saved")
        start.close_box("Settings not saved")
        # Two more saves: a box for either would stand before the window
        # that follows it (a box holds the others' keys).
        start.new_window(3)
        start.new_window(4)
        if windows(display, "^Settings not saved$"):
            fail("%s: a second failed save showed a second box" % start.name, start.out)
        start.end()
    for lock in holders:
        lock.close()

    # Settings files the start skips.
    good = "[Session]\ndefault=1\nConfigTitle=Good\ncommtype=1\nemulate=12\n"
    noise = bytes(b if b != ord("[") else ord("x") for b in random.Random(133).randbytes(4096))

    def after_default(start):
        open(start.path("default.tpx"), "w").write(good)
        with open(start.path("z-big.tpx"), "w") as f:
            f.write("[Session]\nConfigTitle=Big\n")
            f.truncate(17 * 1024 * 1024)
        open(start.path("z-noise.tpx"), "wb").write(noise)
        os.mkfifo(start.path("z-pipe.tpx"))
        if as_user or os.geteuid() != 0:
            open(start.path("z-locked.tpx"), "w").write("[Session]\nConfigTitle=Locked\n")
            os.chmod(start.path("z-locked.tpx"), 0)

    def default_unread(start):
        with open(start.path("default.tpx"), "w") as f:
            f.write("[Session]\ndefault=1\n")
            f.truncate(17 * 1024 * 1024)

    for name, make, title in [("after-default", after_default, "Configuration files not read"),
                              ("default-unread", default_unread, "Default configuration not read")]:
        start = Start(display, name, make)
        start.main_windows()
        start.box(title)
        start.end()
    print("start boxes xvfb ok")
finally:
    xvfb_script.end_all(started, home)
