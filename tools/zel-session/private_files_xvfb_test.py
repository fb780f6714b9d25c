#!/usr/bin/env python3
"""Files that can hold what the user keeps to themselves, in the window
program on a virtual X server.

- export: the secret store cannot take the configuration's password (its
  `secrets` is a folder), so the password stays in the configuration; File >
  Export Settings then writes it into a new file outside the configuration
  folder, which must be readable by the user alone (0600) under umask 022.
  Run as root, the program runs as the user zeltest where there is one.
- full-trace: `debug.txt` on a full file system (a small tmpfs mounted in a
  mount namespace of the program's own): the "Trace file not used" box shows,
  found by its window and grabbed, standard error says why, and the traces go
  on to standard error.

Prints "private files xvfb ok"; exits 77 when Xvfb or xdotool is missing, or
no mount namespace can be made for the full file system.
Usage: private_files_xvfb_test.py ZEL CASE
"""
import os
import shutil
import stat
import subprocess
import sys
import tempfile

# The helpers beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xvfb_script import fail, read, wait_for, xdotool  # noqa: E402
import xvfb_script  # noqa: E402

program = os.path.abspath(sys.argv[1])
case = sys.argv[2]
xvfb_script.require("Xvfb", "xdotool")
home = tempfile.mkdtemp()
os.chmod(home, 0o755)
started = []
SECRET = "clear-secret-4711"


def windows(display, title):
    found = xdotool(display, "search", "--onlyvisible", "--name", title)
    return found.split() if found else []


def keys(display, errors, *names):
    for name in names:
        if xdotool(display, "key", "--clearmodifiers", name) is None:
            fail("xdotool could not type " + name, errors)


def focus(display, window, errors):
    if xdotool(display, "windowfocus", "--sync", window) is None:
        fail("xdotool could not focus a window", errors)


def close_box(display, title, errors):
    box = wait_for(lambda: windows(display, "^%s$" % title))
    if not box:
        fail("no %r box" % title, errors)
    focus(display, box[0], errors)
    keys(display, errors, "Return")
    if not wait_for(lambda: not windows(display, "^%s$" % title)):
        fail("the %r box stayed" % title, errors)


def environment(display, user):
    env = dict(os.environ, DISPLAY=":" + display, QT_QPA_PLATFORM="xcb", HOME=user,
               XDG_CONFIG_HOME=os.path.join(user, "config"), XDG_DATA_HOME=os.path.join(user, "data"),
               # libxkbcommon-x11 reads names without a terminating zero
               # through strndup, which strict string checks report.
               ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":strict_string_checks=0")
    env.pop("ZEL_RESOURCE_DIR", None)
    return env


def export(display):
    as_user = xvfb_script.zeltest_prefix(program, required=False) or []
    user = os.path.join(home, "user")
    config = os.path.join(user, "config", "Quillon-ZEL")
    os.makedirs(config)
    with open(os.path.join(config, "default.tpx"), "w") as tpx:
        tpx.write("[Session]\ndefault=1\nnode=\npassword=%s\n" % SECRET)
    # A secret store that is a folder takes nothing: the password stays in
    # the configuration, and so in what is exported from it.
    os.makedirs(os.path.join(user, "data", "Quillon-ZEL", "secrets"))
    exports = os.path.join(user, "exports")
    os.makedirs(exports)
    if as_user:
        subprocess.run(["chown", "-R", "--no-dereference", "zeltest", user], check=True)
    errors = os.path.join(home, "zel.out")
    env = environment(display, user)
    prefix = as_user + ["env"] + ["%s=%s" % item for item in env.items()] if as_user else []
    # The umask most users have: a plain create would make the file 0644.
    zel = subprocess.Popen(prefix + ["sh", "-c", 'umask 022; exec "$0"', program], env=env, cwd=exports,
                           stdout=open(errors, "w"), stderr=subprocess.STDOUT)
    started.append(zel)
    close_box(display, "Password left in the settings file", errors)
    main = wait_for(lambda: windows(display, "^Quillon"))
    if not main:
        fail("no main window", errors)
    focus(display, main[0], errors)
    if xdotool(display, "mousemove", "--window", main[0], "200", "200", "click", "1") is None:
        fail("xdotool could not reach the main window", errors)
    keys(display, errors, "ctrl+shift+e")
    dialog = wait_for(lambda: windows(display, "^Save As$"))
    if not dialog:
        fail("no Save As dialog", errors)
    focus(display, dialog[0], errors)
    target = os.path.join(exports, "host.tpx")
    if not xvfb_script.type_path(display, target):
        fail("xdotool could not type the path", errors)
    keys(display, errors, "Return")
    if not wait_for(lambda: os.path.exists(target) and SECRET.encode() in read(target)):
        fail("no export holding the password at " + target, errors)
    mode = stat.S_IMODE(os.stat(target).st_mode)
    if mode != 0o600:
        fail("the export holding a password in clear is of mode %o, not 600" % mode, errors)
    if zel.poll() is not None:
        fail("the program ended", errors)


def full_trace(display):
    user = os.path.join(home, "user")
    config = os.path.join(user, "config", "Quillon-ZEL")
    os.makedirs(config)
    full = os.path.join(home, "full")
    os.makedirs(full)
    if subprocess.run(["unshare", "-rm", "sh", "-c", "mount -t tmpfs -o size=16k tmpfs " + full],
                      stderr=subprocess.DEVNULL).returncode != 0:
        print("SKIP: no mount namespace for a small file system here")
        sys.exit(77)
    debug = os.path.join(full, "debug.txt")
    with open(os.path.join(config, "default.tpx"), "w") as tpx:
        tpx.write("[Session]\ndefault=1\nnode=\n")
    # Every category to the file: the start traces at once.
    with open(os.path.join(config, "Quillon-ZEL.conf"), "w") as conf:
        conf.write("[debug]\nmask=2147483647\nroute=4\ntrace_output=%s\n" % debug)
    errors = os.path.join(home, "zel.out")
    script = 'mount -t tmpfs -o size=16k tmpfs "$1" && dd if=/dev/zero of="$1/fill" bs=1024 count=64 ' \
             '2>/dev/null; shift; exec "$@"'
    zel = subprocess.Popen(["unshare", "-rm", "sh", "-c", script, "sh", full, program],
                           env=environment(display, user), cwd=user, stdout=open(errors, "w"),
                           stderr=subprocess.STDOUT)
    started.append(zel)
    box = wait_for(lambda: windows(display, "^Trace file not used$") or zel.poll() is not None)
    if not box or zel.poll() is not None:
        fail("no 'Trace file not used' box", errors)
    # The box as the X server holds it: drawn, with its text on it.
    grab = os.path.join(home, "box.xwd")
    picture = wait_for(lambda: (lambda p: p if p and len({px for row in p[2] for px in row}) > 2 else None)(
        xvfb_script.window_grab(display, box[0], grab)))
    if not picture:
        fail("the 'Trace file not used' box was never drawn", errors)
    if os.environ.get("ZEL_KEEP_GRAB"):
        shutil.copy(grab, os.environ["ZEL_KEEP_GRAB"])
    xvfb_script.trace_refusal_told("The trace file %s could not be written: No space left on device." % debug, errors)
    close_box(display, "Trace file not used", errors)
    if zel.poll() is not None:
        fail("the program ended", errors)

try:
    display = xvfb_script.start_x(home, started)
    {"export": export, "full-trace": full_trace}[case](display)
    print("private files xvfb ok")
finally:
    xvfb_script.end_all(started, home)
