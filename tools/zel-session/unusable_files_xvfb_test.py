#!/usr/bin/env python3
"""Files the user cannot use, in the window program on a virtual X server, run
as a user other than root (a mode stops no superuser): each is told in a box,
found by its window and grabbed, and the program goes on.

- trace-folder: "debug/trace_output" names debug.txt in a folder of mode
  0555; Communications and Errors to the file route only. "Trace file not
  used" shows, standard error says why, and the traces go on to standard
  error.
- trace-file: the same with a debug.txt of mode 0000.
- trace-full-disk: debug.txt on a full tmpfs, every category to the file
  route only: one "Trace file not used" box and one line on standard error
  say so, also while the window is drawn again and its text traced a
  character at a time.
- trace-question: Help > Debug > Select Output File with the folder of mode
  0555 typed in: "Trace folder not used" says why, the question is asked
  again, and Escape leaves the stored trace options as they were.
- keyboard-file: zel.qnkeyboard in the configuration folder of mode 0000:
  one "Fatal error" box (which names the file and why), and Edit > Show
  On-Screen Keyboard shows the program's own keys.

The grabs are PNG files, kept when ZEL_KEEP_GRABS names a folder. Prints
"unusable files xvfb ok"; exits 77 when Xvfb, xdotool or xwd is missing,
or when run as root without the user zeltest to run the program as.
Usage: unusable_files_xvfb_test.py ZEL CASE
"""
import os
import re
import subprocess
import sys
import tempfile

# The helpers beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from missing_peer import missing_peer  # noqa: E402
from xvfb_script import fail, read, wait_for, xdotool  # noqa: E402
import xvfb_script  # noqa: E402

program, case = os.path.abspath(sys.argv[1]), sys.argv[2]
xvfb_script.require("Xvfb", "xdotool", "xwd")
as_user = xvfb_script.zeltest_prefix(program)
if as_user is None:
    missing_peer("the user zeltest cannot run " + program)
home = tempfile.mkdtemp()
os.chmod(home, 0o755)
user = os.path.join(home, "user")
config = os.path.join(user, "config", "Quillon-ZEL")
errors = os.path.join(home, "zel.out")
started = []
mounted = []


def titled(display, title):
    found = xdotool(display, "search", "--onlyvisible", "--name", "^%s$" % re.escape(title))
    return found.split() if found else []


def start(display, conf=""):
    """zel as the user, from the home the case prepared; its main window."""
    with open(os.path.join(config, "default.tpx"), "w") as tpx:
        tpx.write("[Session]\ndefault=1\nnode=\n")
    if conf:
        with open(os.path.join(config, "Quillon-ZEL.conf"), "w") as settings:
            settings.write(conf)
    if as_user:
        subprocess.run(["chown", "-R", "--no-dereference", "zeltest:zeltest", user], check=True)
    env = dict(os.environ, DISPLAY=":" + display, QT_QPA_PLATFORM="xcb", HOME=user,
               XDG_CONFIG_HOME=os.path.dirname(config), XDG_DATA_HOME=os.path.join(user, "data"),
               # libxkbcommon-x11 reads names without a terminating zero
               # through strndup, which strict string checks report.
               ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":strict_string_checks=0")
    env.pop("ZEL_RESOURCE_DIR", None)
    prefix = as_user + ["env"] + ["%s=%s" % item for item in env.items()] if as_user else []
    zel = subprocess.Popen(prefix + ["sh", "-c", 'umask 022; exec "$0"', program], env=env, cwd=user,
                           stdout=open(errors, "w"), stderr=subprocess.STDOUT)
    started.append(zel)
    main = wait_for(lambda: (xdotool(display, "search", "--onlyvisible", "--name", "^Quillon") or "").split()
                    or zel.poll() is not None)
    if not main or zel.poll() is not None:
        fail("no main window", errors)
    return zel, main[0]


def box(display, zel, title):
    """The one box titled title, grabbed; its window."""
    found = wait_for(lambda: titled(display, title) or zel.poll() is not None)
    if not found or zel.poll() is not None:
        fail("no %r box" % title, errors)
    if len(found) != 1:
        fail("%d %r boxes" % (len(found), title), errors)
    # A box of the start may be mapped before the main window, which then
    # covers it where no window manager places them apart.
    xdotool(display, "windowraise", found[0])
    if not xvfb_script.window_png(display, found[0], os.path.join(home, case + "-box.png")):
        fail("the %r box was never drawn" % title, errors)
    return found[0]


def keys(display, window, *names):
    if xdotool(display, "windowfocus", "--sync", window) is None or \
            xdotool(display, "key", "--clearmodifiers", *names) is None:
        fail("xdotool could not type %s" % " ".join(names), errors)


def close(display, zel, title):
    keys(display, titled(display, title)[0], "Return")
    if not wait_for(lambda: not titled(display, title)):
        fail("the %r box stayed" % title, errors)
    if zel.poll() is not None:
        fail("the program ended", errors)


def unusable_trace(display, make):
    """debug.txt the user cannot open, named in the settings."""
    debug = make()
    zel, _ = start(display, "[debug]\nmask=%d\nroute=4\ntrace_output=%s\n" % (0x843, debug))
    box(display, zel, "Trace file not used")
    # The start's own lines go on to standard error after it.
    xvfb_script.trace_refusal_told(
        "The trace file %s was not written: it cannot be opened (Permission denied)." % debug, errors)
    close(display, zel, "Trace file not used")


def trace_full_disk(display):
    """debug.txt on a full disk, every category traced to the file alone."""
    if os.geteuid() != 0:
        missing_peer("a full disk is a tmpfs mount, which only root may make here")
    full = os.path.join(user, "full")
    os.makedirs(full)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", full], check=True)
    mounted.append(full)
    subprocess.run(["dd", "if=/dev/zero", "of=" + os.path.join(full, "fill"), "bs=1024", "count=128"],
                   stderr=subprocess.DEVNULL)
    debug = os.path.join(full, "debug.txt")
    zel, main = start(display, "[debug]\nmask=%d\nroute=4\ntrace_output=%s\n" % (0x7FFFFFFF, debug))
    box(display, zel, "Trace file not used")
    told = "The trace file %s could not be written: No space left on device." % debug
    xvfb_script.trace_refusal_told(told, errors)
    close(display, zel, "Trace file not used")
    # Drawn again at another size: the text of the window is traced anew.
    said = len(read(errors))
    xvfb_script.size_window(display, main, 900, 640, errors)
    if not wait_for(lambda: b"font_drawtext" in read(errors)[said:]):
        fail("no text drawn after the box", errors)
    if titled(display, "Trace file not used"):
        fail("the full disk was told in another box", errors)
    if read(errors).count(told.encode()) != 1:
        fail("the full disk was told more than once on standard error", errors)
    if zel.poll() is not None:
        fail("the program ended", errors)


def read_only_folder():
    folder = os.path.join(user, "read-only")
    os.makedirs(folder)
    os.chmod(folder, 0o555)
    return os.path.join(folder, "debug.txt")


def closed_file():
    debug = os.path.join(user, "debug.txt")
    open(debug, "w").close()
    os.chmod(debug, 0)
    return debug


def trace_question(display):
    folder = read_only_folder()
    conf = "[debug]\nmask=0\nroute=0\n"
    zel, main = start(display, conf)
    keys(display, main, "alt+h", "d", "Return")
    question = wait_for(lambda: titled(display, "Find Directory"))
    if not question:
        fail("Select Output File asked nothing", errors)
    xdotool(display, "windowfocus", "--sync", question[0])
    if not xvfb_script.type_path(display, os.path.dirname(folder)) or \
            xdotool(display, "key", "Return") is None:
        fail("xdotool could not type the folder", errors)
    box(display, zel, "Trace folder not used")
    close(display, zel, "Trace folder not used")
    # Asked again; Escape ends it with nothing stored.
    question = wait_for(lambda: titled(display, "Find Directory"))
    if not question:
        fail("the question was not asked again", errors)
    keys(display, question[0], "Escape")
    if not wait_for(lambda: not titled(display, "Find Directory")):
        fail("the question stayed", errors)
    if b"trace_output" in read(os.path.join(config, "Quillon-ZEL.conf")):
        fail("a refused folder was stored", os.path.join(config, "Quillon-ZEL.conf"))
    if zel.poll() is not None:
        fail("the program ended", errors)


def keyboard_file(display):
    keyboard = os.path.join(config, "zel.qnkeyboard")
    with open(keyboard, "w") as f:
        f.write("+Function Keys\n[Mine]\n")
    os.chmod(keyboard, 0)
    # Errors and the keyboard's traces to standard error: the file's reader
    # says it did not open it, and the program goes on.
    zel, main = start(display, "[debug]\nmask=%d\nroute=8\n" % 0x240)
    box(display, zel, "Fatal error")
    if not wait_for(lambda: ("parseFile: Could not open file [%s]" % keyboard).encode() in read(errors)):
        fail("the keyboard file's reader did not say it could not open it", errors)
    close(display, zel, "Fatal error")
    xvfb_script.size_window(display, main, 900, 600, errors)
    keys(display, main, "alt+e", "s")
    shot = os.path.join(home, case + "-window.png")

    def keys_shown():
        picture = xvfb_script.window_grab(display, main, shot + ".xwd")
        if not picture:
            return None
        width, height, rows = picture
        # At the window's foot: the strip's grey, and on it the keys'
        # outlines and labels; an empty strip is grey all through.
        foot = [p for line in rows[height - 60:] for p in line]
        grey = sum(1 for p in foot if p == b"\xcc\xcc\xcc")
        ink = sum(1 for p in foot if max(p) < 0x40)
        return picture if grey > width and ink > width else None
    if not wait_for(keys_shown):
        fail("Edit > Show On-Screen Keyboard showed no keys", errors)
    if not xvfb_script.window_png(display, main, shot):
        fail("the main window was never drawn", errors)
    if titled(display, "Fatal error"):
        fail("the file was told twice", errors)
    if zel.poll() is not None:
        fail("the program ended", errors)


try:
    display = xvfb_script.start_x(home, started)
    os.makedirs(config)
    {"trace-folder": lambda d: unusable_trace(d, read_only_folder),
     "trace-file": lambda d: unusable_trace(d, closed_file),
     "trace-full-disk": trace_full_disk,
     "trace-question": trace_question,
     "keyboard-file": keyboard_file}[case](display)
    print("unusable files xvfb ok")
finally:
    # The folders of mode 0555 go with the scratch folder.
    subprocess.run(["chmod", "-R", "u+rwx", home])
    for folder in mounted:
        subprocess.run(["umount", "-l", folder])
    xvfb_script.end_all(started, home)
