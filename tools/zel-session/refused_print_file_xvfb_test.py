#!/usr/bin/env python3
"""What a VT220 host sends for the printer alone, as a user sees the window:
zel-session on a virtual X server, connected to a Telnet host on 127.0.0.1
that sends "a", printer-controller text (CSI 5 i ... CSI 4 i), "b" and a mark
further down. The session's print file is refused (a folder, a named pipe, a
link, another user's file where the test runs as root) or one that opens, or
(as root) one on a full disk, which the job that replaces it leaves whole
with a box "Printing stopped".

Each view is grabbed once the mark shows and must be drawn pixel for pixel as
the view of a host that sent "ab" and the mark alone: the printer's text is
never on the screen. A refused file is named in its box and left as it was;
the file that opens holds the printer's text.
With --zel the program is zel, the one a user starts: the script grabs its
main window from outside (xwd) once the mark's row holds ink and, for a
refused file, once the box "Printing not started" shows; a box's text is
not on the X server, so there its title stands for it.
Prints "refused print file xvfb ok"; exits 77 when Xvfb (or, with --zel,
xdotool or xwd) is missing.
Usage: refused_print_file_xvfb_test.py ZEL-SESSION TEXT-HOST-PEER
       refused_print_file_xvfb_test.py ZEL TEXT-HOST-PEER --zel
"""
import os
import stat
import subprocess
import sys
import tempfile

# The helpers beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from png_read import load  # noqa: E402
from xvfb_script import fail, wait_for  # noqa: E402
import xvfb_script  # noqa: E402

program, peer_script, zel = sys.argv[1], sys.argv[2], "--zel" in sys.argv[3:]
xvfb_script.require("Xvfb", *(["xdotool", "xwd"] if zel else []))

MARK = "zel-print-mark"
# The pixel rows of the view's first four text rows at 800x600 (cells of at
# most 24 pixels): the rows "ab" and the printer text would stand in.
TEXT_ROWS = 96
MARK_ROW = 10
BOX = "Printing not started"
AFTER = "b\r\n\x1b[%d;1H" % MARK_ROW + MARK
PRINTED = "a\x1b[5iPRINTED-SECRET\r\n\x1b[4i" + AFTER
home = tempfile.mkdtemp()
started = []


def make_folder(path):
    os.mkdir(path)


def make_pipe(path):
    os.mkfifo(path)


def make_link(path):
    with open(path + ".target", "w") as target:
        target.write("KEEP\n")
    os.symlink(path + ".target", path)


def make_full(path):
    """A file of the user's on a disk with no room for the job: a job that
    replaces it leaves it whole."""
    folder = os.path.dirname(path)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16k", "tmpfs", folder], check=True)
    mounted.append(folder)
    with open(path, "w") as old:
        old.write("KEEP\n")
    subprocess.run(["dd", "if=/dev/zero", "of=" + os.path.join(folder, "fill"), "bs=1024", "count=64"],
                   stderr=subprocess.DEVNULL)


def make_foreign(path):
    with open(path, "w") as foreign:
        foreign.write("KEEP\n")
    os.chown(path, 65534, 65534)


# name, host text, how the print file is made (None: a new file that opens)
CASES = [
    ("reference", "a" + AFTER, None),
    ("a file that opens", PRINTED, None),
    ("a folder", PRINTED, make_folder),
    ("a named pipe", PRINTED, make_pipe),
    ("a link", PRINTED, make_link),
]
if os.geteuid() == 0:
    # Only root can give a file away, or mount a small disk.
    CASES.append(("another user's file", PRINTED, make_foreign))
    CASES.append(("a file on a full disk", PRINTED, make_full))
mounted = []


def box_of(make):
    """The title of the box that tells of the print file."""
    return "Printing stopped" if make is make_full else BOX


def settings(port, print_file):
    return "configured=1\nnode=127.0.0.1\nport=%s\ncommtype=1\nemulate=12\nlines=24\ncol=80\nprnopt=2\n" \
        "prnfllst=%s\nprnftype=1\n" % (port, print_file)


def boxes(display, title=BOX):
    return (xvfb_script.xdotool(display, "search", "--onlyvisible", "--name", "^%s$" % title) or "").split()


def zel_grab(display, index, name, text, make):
    """zel's view as rows of pixels, once the mark's row holds ink (and, for a
    refused file, the box shows); the program's output, the print file, and
    whether one box told of the refused file (its title: the box's text is
    not on the X server)."""
    folder = os.path.join(home, str(index))
    os.makedirs(os.path.join(folder, "disk"))
    print_file = os.path.join(folder, "disk", "printed.txt")
    if make:
        make(print_file)
    port = xvfb_script.start_peer(peer_script, os.path.join(folder, "received"), started, "--text", text)
    zel_, window, output = xvfb_script.start_zel(program, display, folder, settings(port, print_file), started)
    xvfb_script.size_window(display, window, 800, 600, output)
    if make and not wait_for(lambda: boxes(display, box_of(make)), 300):
        fail("%s: no %r box" % (name, box_of(make)), output)

    def drawn(view):
        width, height, rows = view
        cell_height = height // 24
        return xvfb_script.ink_x(rows, (MARK_ROW - 1) * cell_height, MARK_ROW * cell_height, width * 3 // 4)
    width, height, rows = xvfb_script.settled_view(display, window, os.path.join(folder, "view.xwd"), drawn, output)
    told = len(boxes(display, box_of(make))) == 1
    xvfb_script.end_zel(zel_)
    return rows, output, print_file, told


def grab(display, index, name, text, make):
    """The view's rows of pixels, what the program printed, the print file,
    and whether a box named the file and why."""
    folder = os.path.join(home, str(index))
    config = os.path.join(folder, "config", "Quillon-ZEL")
    os.makedirs(config)
    os.makedirs(os.path.join(folder, "disk"))
    print_file = os.path.join(folder, "disk", "printed.txt")
    if make:
        make(print_file)
    port = xvfb_script.start_peer(peer_script, os.path.join(folder, "received"), started, "--text", text)
    with open(os.path.join(config, "print.tpx"), "w") as tpx:
        tpx.write("[Session]\ndefault=1\n" + settings(port, print_file))
    errors = os.path.join(folder, "errors.txt")
    picture = os.path.join(folder, "view.png")
    env = dict(os.environ, DISPLAY=":" + display, QT_QPA_PLATFORM="xcb",
               XDG_CONFIG_HOME=os.path.join(folder, "config"),
               # libxkbcommon-x11 reads names without a terminating zero
               # through strndup, which strict string checks report.
               ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":strict_string_checks=0")
    env.pop("ZEL_RESOURCE_DIR", None)
    session = subprocess.Popen([program, "--quit-after", "600", "--resize", "800x600", "--messages",
                                "--wait-for", MARK, "--grab", picture],
                               env=env, stdout=open(errors, "w"), stderr=subprocess.STDOUT)
    started.append(session)
    if not wait_for(lambda: os.path.exists(picture) or session.poll() is not None, 300) \
            or not os.path.exists(picture):
        fail("%s: no grab of the view" % name, errors)
    # The grab is written whole before the next step; the program then ends.
    session.terminate()
    session.wait(60)
    width, height, step, rows = load(picture)
    said = xvfb_script.read(errors).decode("utf-8", "replace")
    told = ("message: Printing stopped: The print file %s could not be written: " % print_file
            if make is make_full else
            "message: Printing not started: The print file %s was not written: " % print_file) in said
    return [[bytes(line[x:x + 3]) for x in range(0, width * step, step)] for line in rows], errors, print_file, told


def row_differs(line, other):
    """Whether a pixel of the row differs by more than antialiasing's last bits."""
    return line != other and any(abs(a - b) > 8 for p, q in zip(line, other) for a, b in zip(p, q))


try:
    display = xvfb_script.start_x(home, started)
    reference = None
    failures = []
    for index, (name, text, make) in enumerate(CASES):
        picture, errors, print_file, told = (zel_grab if zel else grab)(display, index, name, text, make)
        if reference is None:
            reference = picture
            continue
        if len(picture) != len(reference) or len(picture[0]) != len(reference[0]):
            failures.append("%s: the view is %dx%d, the reference's %dx%d" % (
                name, len(picture[0]), len(picture), len(reference[0]), len(reference)))
            continue
        # The rows the host wrote to: the box that names a refused file
        # stands over the middle of the view, and whether the grab comes
        # before it or after depends on the machine's speed.
        differing = [y for y in range(min(len(picture), TEXT_ROWS)) if row_differs(picture[y], reference[y])]
        if differing:
            failures.append("%s: the view differs from the one of a host that sent \"ab\" in pixel rows %d to %d"
                            " (%s)" % (name, differing[0], differing[-1], os.path.join(os.path.dirname(errors),
                                                                                    "view.xwd" if zel else "view.png")))
        if make is None:
            if xvfb_script.read(print_file) != b"PRINTED-SECRET\n":
                failures.append("%s: the print file holds %r" % (name, xvfb_script.read(print_file)))
            continue
        if not told:
            failures.append("%s: no box names the print file and why" % name)
        info = os.lstat(print_file)
        kept = {make_folder: stat.S_ISDIR, make_pipe: stat.S_ISFIFO, make_link: stat.S_ISLNK,
                make_foreign: stat.S_ISREG, make_full: stat.S_ISREG}[make](info.st_mode)
        if not kept or (make in (make_link, make_foreign, make_full) and
                        xvfb_script.read(print_file + (".target" if make is make_link else "")) != b"KEEP\n"):
            failures.append("%s: the refused file was changed" % name)
    if failures:
        fail("\n".join(failures))
    print("refused print file xvfb ok")
finally:
    for disk in mounted:
        subprocess.run(["umount", "-l", disk])
    xvfb_script.end_all(started, home)
