#!/usr/bin/env python3
"""A first start that cannot write its configuration, as the program shows it
on a virtual X server, run as a user other than root (a folder of mode 0500
stops no superuser): one "Configuration not saved" box, found by its window,
beside the main window, and File > Preferences lists nothing and says why.

- the configuration folder exists with mode 0500;
- the home is read-only, so the folder cannot be made;
- settings.lock in the folder is a folder.

The box and the editor are grabbed by their windows (xwd -id) as PNG files,
kept when ZEL_KEEP_GRABS names a folder to copy them to.
Prints "first start unsaved xvfb ok"; exits 77 when Xvfb or xdotool is
missing, or when run as root without the user zeltest to run the program as.
Where zeltest cannot reach the program (a tree below /root), it runs as root
and only the lock case, which stops root too, is run.
Usage: first_start_unsaved_xvfb_test.py ZEL
"""
import os
import re
import subprocess
import sys
import tempfile

# The helpers beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xvfb_script import fail, wait_for, xdotool  # noqa: E402
import xvfb_script  # noqa: E402

program = os.path.abspath(sys.argv[1])
xvfb_script.require("Xvfb", "xdotool", "xwd")
# The folder modes below stop a user, not the superuser: the program runs as
# zeltest when the test runs as root.
as_user = xvfb_script.zeltest_prefix(program)
if as_user is None:
    # The program runs as root, and only the case that stops root too is run.
    print("the user zeltest cannot run %s: the lock case alone, as root" % program, file=sys.stderr)
    as_user = []
home = tempfile.mkdtemp()
os.chmod(home, 0o755)
started = []

MAIN = "^Quillon - "
BOX = "Configuration not saved"
EDITOR = "Connection Settings"


def windows(display, title):
    found = xdotool(display, "search", "--onlyvisible", "--name", title)
    return found.split() if found else []


def titled(display, title):
    return windows(display, "^%s$" % re.escape(title))


def own(path):
    """Hands what the test made to the user the program runs as."""
    if as_user:
        subprocess.run(["chown", "-R", "--no-dereference", "zeltest:zeltest", path], check=True)


def grab(display, window, name):
    """The window as the X server shows it, as a PNG file; its path."""
    path = os.path.join(home, name + ".png")
    if not xvfb_script.window_png(display, window, path):
        fail("the window for %s was not drawn" % name)
    return path


class Start:
    """One start of zel as the user, from a home the case prepares."""

    def __init__(self, display, name, make):
        self.display, self.name = display, name
        self.user = os.path.join(home, name)
        self.config = os.path.join(self.user, ".config", "Quillon-ZEL")
        os.makedirs(self.user)
        own(self.user)
        # Made as the user, so that the folder modes are the user's own.
        make(self)
        self.out = os.path.join(home, name + ".out")
        env = dict(os.environ, DISPLAY=":" + display, QT_QPA_PLATFORM="xcb", HOME=self.user,
                   XDG_CONFIG_HOME=os.path.join(self.user, ".config"),
                   XDG_DATA_HOME=os.path.join(self.user, ".local", "share"),
                   XDG_RUNTIME_DIR=os.path.join(home, name + "-runtime"),
                   # libxkbcommon-x11 reads names without a terminating zero
                   # through strndup, which strict string checks report.
                   ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":strict_string_checks=0")
        os.makedirs(env["XDG_RUNTIME_DIR"], 0o700)
        own(env["XDG_RUNTIME_DIR"])
        env.pop("ZEL_RESOURCE_DIR", None)
        environment = ["env"] + ["%s=%s" % item for item in env.items()] if as_user else []
        self.process = subprocess.Popen(as_user + environment + [program], env=env, cwd=home,
                                        stdout=open(self.out, "w"), stderr=subprocess.STDOUT)
        started.append(self.process)

    def run(self, *command):
        """A command as the user the program runs as."""
        subprocess.run(as_user + list(command), check=True)

    def wait(self, what, condition):
        found = wait_for(lambda: condition() or self.process.poll() is not None)
        if not found or self.process.poll() is not None:
            fail("%s: %s" % (self.name, what), self.out)
        return found

    def close(self, title):
        for window in titled(self.display, title):
            xdotool(self.display, "windowfocus", "--sync", window)
            xdotool(self.display, "key", "--clearmodifiers", "Escape")
        self.wait("the %r window stayed" % title, lambda: not titled(self.display, title))

    def preferences(self):
        """File > Preferences from the main window's menu: the editor's
        window. The menu opens with the mouse (the terminal view takes keys
        as the host's), and Preferences is the third entry from its end."""
        main = self.wait("no main window", lambda: windows(self.display, MAIN))[0]

        def menu():
            xdotool(self.display, "mousemove", "--window", main, "20", "8", "click", "1")
            return wait_for(self.menu_open, 2)
        if not wait_for(menu, 120):
            fail("%s: the File menu did not open" % self.name, self.out)
        xdotool(self.display, "key", "End", "Up", "Up", "Return")
        return self.wait("no settings editor", lambda: titled(self.display, EDITOR))[0]

    def menu_open(self):
        """A menu is a window of the program's class without a WM_NAME."""
        ours = set((xdotool(self.display, "search", "--onlyvisible", "--class", "Quillon-ZEL") or "").split())
        return ours - set(windows(self.display, "."))

    def end(self):
        self.process.terminate()
        self.process.wait(60)


def read_only_folder(start):
    start.run("mkdir", "-p", "-m", "0500", start.config)


def read_only_home(start):
    start.run("chmod", "0500", start.user)


def lock_folder(start):
    start.run("mkdir", "-p", "-m", "0700", os.path.join(start.config, "settings.lock"))


try:
    display = xvfb_script.start_x(home, started)
    cases = [("folder-0500", read_only_folder, "cannot be written (Permission denied)"),
             ("home-read-only", read_only_home, "could not be made (Permission denied)"),
             ("lock-folder", lock_folder, "settings.lock cannot be used: Is a directory")]
    if os.geteuid() == 0 and not as_user:
        cases = cases[2:]
    for name, make, named in cases:
        start = Start(display, name, make)
        start.wait("no main window", lambda: windows(display, MAIN))
        box = start.wait("no %r box" % BOX, lambda: titled(display, BOX))
        if len(box) != 1:
            fail("%s: more than one %r box" % (name, BOX), start.out)
        grab(display, box[0], name + "-box")
        # The terminal the program was started from is told the same.
        told = xvfb_script.read(start.out).decode("utf-8", "replace")
        if named not in told:
            fail("%s: standard error does not say %r" % (name, named), start.out)
        start.close(BOX)
        grab(display, start.preferences(), name + "-editor")
        start.close(EDITOR)
        # Once per run: neither the editor nor a second look said it again.
        if titled(display, BOX):
            fail("%s: a second %r box" % (name, BOX), start.out)
        if os.path.exists(start.config) and [f for f in os.listdir(start.config) if f.endswith(".tpx")]:
            fail("%s: a configuration was written" % name, start.out)
        start.end()
    print("first start unsaved xvfb ok")
finally:
    # The read-only homes are the user's; the scratch folder goes whole.
    subprocess.run(["chmod", "-R", "u+rwx", home])
    xvfb_script.end_all(started, home)
