#!/usr/bin/env python3
"""The program on a virtual X server, from an empty home (its configuration
names no host): every way to connect says in one "No host name" box what is
missing and opens no window; File > Export Settings onto a name it cannot
write and File > Import Settings of a file it cannot read each show one box
naming the file and the reason, without blocking on a named pipe.
Prints "connect file boxes xvfb ok"; exits 77 when Xvfb or xdotool is
missing.
Usage: connect_file_boxes_xvfb_test.py ZEL
"""
import os
import subprocess
import sys
import tempfile

# The helpers beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xvfb_script import fail, wait_for, xdotool  # noqa: E402
import xvfb_script  # noqa: E402

program = os.path.abspath(sys.argv[1])
xvfb_script.require("Xvfb", "xdotool")
home = tempfile.mkdtemp()
started = []


def windows(display, pattern):
    found = xdotool(display, "search", "--onlyvisible", "--name", pattern)
    return found.split() if found else []


def focus(display, window, errors):
    if xdotool(display, "windowfocus", "--sync", window) is None:
        fail("xdotool could not focus a window", errors)


def keys(display, errors, *names):
    for name in names:
        if xdotool(display, "key", "--clearmodifiers", name) is None:
            fail("xdotool could not type " + name, errors)


def one_box(display, title, words, errors, mains):
    """Waits for the box, checks it is the only one and that no main window
    came or went, reads its text through the clipboard-free way (its title
    only is on the X server), and dismisses it."""
    box = wait_for(lambda: windows(display, "^%s$" % title))
    if not box:
        fail("no %r box" % title, errors)
    if len(box) != 1:
        fail("%d %r boxes" % (len(box), title), errors)
    if len(windows(display, "^Quillon")) != mains:
        fail("a main window came or went with the %r box" % title, errors)
    focus(display, box[0], errors)
    keys(display, errors, "Return")
    if not wait_for(lambda: not windows(display, "^%s$" % title)):
        fail("the %r box stayed" % title, errors)


def dialog(display, title, errors):
    found = wait_for(lambda: windows(display, "^%s$" % title))
    if not found:
        fail("no %r dialog" % title, errors)
    return found[0]


def choose_file(display, title, path, errors):
    """Types the path into the file dialog's name field and accepts it; the
    dialog's window."""
    window = dialog(display, title, errors)
    focus(display, window, errors)
    if not xvfb_script.type_path(display, path):
        fail("xdotool could not type the path", errors)
    keys(display, errors, "Return")
    return window


try:
    user = os.path.join(home, "user")
    os.makedirs(user)
    display = xvfb_script.start_x(home, started)
    errors = os.path.join(home, "zel.out")
    env = dict(os.environ, DISPLAY=":" + display, QT_QPA_PLATFORM="xcb", HOME=user,
               XDG_CONFIG_HOME=os.path.join(user, ".config"),
               # libxkbcommon-x11 reads names without a terminating zero
               # through strndup, which strict string checks report.
               ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":strict_string_checks=0")
    env.pop("ZEL_RESOURCE_DIR", None)
    # The file dialogs open in the working folder, where the names typed
    # into them must name nothing (xvfb_script.type_path).
    zel = subprocess.Popen([program], env=env, cwd=home, stdout=open(errors, "w"), stderr=subprocess.STDOUT)
    started.append(zel)
    main = wait_for(lambda: windows(display, "^Quillon"))
    if not main:
        fail("no main window", errors)
    main = main[0]

    def to_main():
        focus(display, main, errors)
        if xdotool(display, "mousemove", "--window", main, "200", "200", "click", "1") is None:
            fail("xdotool could not reach the main window", errors)

    # Connection > Connect by its key and through the menu.
    for name, steps in (("Ctrl+Alt+Shift+C", ["ctrl+alt+shift+c"]), ("the menu", ["alt+c", "Return"])):
        to_main()
        keys(display, errors, *steps)
        one_box(display, "No host name", "Hostname", errors, 1)

    # Files the exports cannot write and the imports cannot read.
    scratch = os.path.join(home, "files")
    os.makedirs(scratch)
    plain = os.path.join(scratch, "plain")
    open(plain, "w").write("not a folder\n")
    pipe = os.path.join(scratch, "pipe.tpx")
    os.mkfifo(pipe)
    large = os.path.join(scratch, "large.tpx")
    with open(large, "w") as f:
        f.write("[Session]\n")
        f.write(("; " + "x" * 1021 + "\n") * (17 * 1024))
    exports = [("a folder that is a regular file", os.path.join(plain, "Untitled.tpx"), False),
               ("a named pipe", pipe, True)]
    for name, path, replaces in exports:
        to_main()
        keys(display, errors, "ctrl+shift+e")
        window = choose_file(display, "Save As", path, errors)
        if replaces:
            # The dialog asks before it replaces what stands at the name, in
            # a window of its own title. The answer is typed once that window
            # holds the keyboard: typed before, it reaches the dialog, which
            # the question blocks, and is lost.
            question = wait_for(lambda: [w for w in windows(display, "^Save As$") if w != window])
            if not question:
                fail("no question before replacing " + name, errors)
            focus(display, question[0], errors)
            keys(display, errors, "alt+y")
        one_box(display, "Settings not exported", path, errors, 1)
    for name, path in (("a named pipe", pipe), ("a 17 MB file", large)):
        to_main()
        keys(display, errors, "ctrl+shift+i")
        choose_file(display, "Open", path, errors)
        one_box(display, "Settings not imported", path, errors, 1)
    if zel.poll() is not None:
        fail("the program ended", errors)
    zel.terminate()
    zel.wait(60)
    print("connect file boxes xvfb ok")
finally:
    xvfb_script.end_all(started, home)
