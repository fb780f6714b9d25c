#!/usr/bin/env python3
"""A host print cut by the connection's end, as a user meets it in zel (the
program a user starts) on a virtual X server: a VT220 session whose printer
is a file that each job replaces ("prnopt=2", "prnftype=1"), to a Telnet
host on 127.0.0.1 that this script plays.

The first host starts printer-controller mode (CSI 5 i) and sends 3,000
lines, more than the file's buffer holds, and never ends the mode (no
CSI 4 i). Then either it closes the connection, or the user chooses
Connection > Disconnect by its key once the session has taken every line
(the host knows: it asks two Telnet questions one after the other, and the
session reads the second only after it has handled all that came before).
Once the window's title says "Disconnected" the print file holds all 3,000
lines on disk. The user connects again in the same tab (F7, bound to the
connect procedure by the key map); the second host sends NEW-HOST-HELLO,
which the window then shows in its first row, and the print file is as it
was. What each host received is kept in the case's folder ("host1.log",
"host2.log").
The same with the printer a print job ("prnopt=0"): the "Print Setup"
dialog is answered with Return, which prints to Qt's own PDF file,
"print.pdf" in the home folder; once disconnected that file holds the
printed lines (pdftotext, package poppler-utils), and after the next
connection still those alone.
Prints "print reconnect xvfb ok"; exits 77 when Xvfb, xdotool, xwd or
pdftotext is missing.
Usage: print_reconnect_xvfb_test.py ZEL
"""
import os
import subprocess
import sys
import tempfile
import threading

# The helpers beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xvfb_script import fail, read, wait_for, xdotool  # noqa: E402
import xvfb_script  # noqa: E402

program = sys.argv[1]
xvfb_script.require("Xvfb", "xdotool", "xwd", "pdftotext")

ROWS, COLUMNS = 24, 80
IAC, DO, WONT = 255, 253, 252
# Options the session does not take: it answers each with WONT.
QUESTIONS = (99, 98)
LINES = [b"line %06d" % i for i in range(1, 3001)]
PRINT = b"\x1b[H\x1b[2J\x1b[5i" + b"".join(line + b"\r\n" for line in LINES)
PRINTED = b"".join(line + b"\n" for line in LINES)
HELLO = b"\x1b[H\x1b[2JNEW-HOST-HELLO\r\n"
# A job of a few lines for the print dialog's PDF.
JOB_LINES = LINES[:5]
JOB_PRINT = b"\x1b[H\x1b[2J\x1b[5i" + b"".join(line + b"\r\n" for line in JOB_LINES)
home = tempfile.mkdtemp()
started = []
# No print server (a socket nothing serves): the dialog offers Qt's PDF file
# alone, whatever the machine serves.
os.environ["CUPS_SERVER"] = os.path.join(home, "no-print-server")


class Host:
    """One connection: what the session sent is logged as it comes."""

    def __init__(self, connection, log):
        self.connection = connection
        self.connection.settimeout(300)
        self.log = open(log, "wb", buffering=0)
        self.received = b""

    def wait_for(self, wanted):
        while wanted not in self.received:
            got = self.connection.recv(4096)
            if not got:
                return False
            self.log.write(got)
            self.received += got
        return True

    def keep_reading(self):
        try:
            while self.wait_for(b"\0never\0"):
                pass
        except OSError:
            pass


def hosts(listener, folder, host_closes, job):
    listener.settimeout(300)
    try:
        connection, _ = listener.accept()
        first = Host(connection, os.path.join(folder, "host1.log"))
        connection.sendall(JOB_PRINT if job else PRINT)
        if host_closes:
            connection.close()
        else:
            for option in QUESTIONS:
                connection.sendall(bytes([IAC, DO, option]))
                if not first.wait_for(bytes([IAC, WONT, option])):
                    return
            open(os.path.join(folder, "printed"), "w").close()
            threading.Thread(target=first.keep_reading, daemon=True).start()
        connection, _ = listener.accept()
        second = Host(connection, os.path.join(folder, "host2.log"))
        connection.sendall(HELLO)
        open(os.path.join(folder, "said"), "w").close()
        # Kept open until the script ends: a closed connection changes the
        # window's title and may repaint it.
        second.keep_reading()
    except OSError:
        return


def hello_alone(view):
    """The first row holds NEW-HOST-HELLO from the first column, and the
    rows below the cursor's, the second, hold no ink."""
    width, height, rows = view
    right = width * 9 // 10  # the scroll bar left out
    cell_height = height // ROWS
    hello = xvfb_script.ink_x(rows, 0, cell_height, right)
    if not hello or hello[0] > width // COLUMNS or hello[-1] > len("NEW-HOST-HELLO") * width // COLUMNS:
        return False
    return not xvfb_script.ink_x(rows, 2 * cell_height + 2, height, right)


def pdf_text(path):
    """The PDF file's lines of text, blank ones left out; None without a
    file pdftotext reads."""
    if not os.path.exists(path):
        return None
    run = subprocess.run(["pdftotext", "-layout", path, "-"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         timeout=60)
    if run.returncode != 0:
        return None
    return [line.strip() for line in run.stdout.splitlines() if line.strip()]


def printed(job, print_file):
    """Whether what was printed is all there, and nothing else."""
    if job:
        return pdf_text(print_file) == JOB_LINES
    return read(print_file) == PRINTED


def told(job, print_file):
    if job:
        return "the PDF file holds %s" % pdf_text(print_file)
    return "the print file holds %d of %d bytes" % (len(read(print_file)), len(PRINTED))


def case(name, host_closes, job=False):
    folder = os.path.join(home, name)
    # Qt's print dialog names the PDF file in the home folder, here the
    # case's folder.
    print_file = os.path.join(folder, "print.pdf" if job else "print.txt")
    settings = "emulate=12\nlines=%d\ncol=%d\nvextend=0\n" % (ROWS, COLUMNS)
    settings += "prnopt=0\n" if job else "prnopt=2\nprnftype=1\nprnfllst=%s\n" % print_file
    listener, zel, window, output = xvfb_script.start_zel_reconnecting(program, display, folder, settings, started,
                                                                       hosts, folder, host_closes, job)
    if job:
        dialog = wait_for(lambda: (xdotool(display, "search", "--onlyvisible", "--name", "^Print Setup$") or "").split(),
                          300)
        if not dialog:
            fail("%s: no Print Setup dialog" % name, output)
        if xdotool(display, "windowfocus", "--sync", dialog[0]) is None or \
                xdotool(display, "key", "--clearmodifiers", "Return") is None:
            fail("%s: xdotool could not answer the Print Setup dialog" % name, output)
        if not wait_for(lambda: not (xdotool(display, "search", "--onlyvisible", "--name", "^Print Setup$") or ""),
                        300):
            fail("%s: the Print Setup dialog stayed open" % name, output)
    xvfb_script.size_window(display, window, 800, 600, output)
    if not host_closes:
        if not wait_for(lambda: os.path.exists(os.path.join(folder, "printed")), 300):
            fail("%s: the session did not take the print" % name, output)
        # Connection > Disconnect by its key.
        xvfb_script.focus_and_press(display, window, "ctrl+alt+shift+d", name, output)
    xvfb_script.await_title(display, window, "Disconnected", name, output)
    # Nothing more can come for the print: it is whole on disk.
    if not wait_for(lambda: printed(job, print_file), 60):
        fail("%s: once disconnected, %s" % (name, told(job, print_file)), output)
    xvfb_script.connect_again(display, window, os.path.join(folder, "said"), name, output)
    xvfb_script.settled_view(display, window, os.path.join(folder, "view.xwd"), hello_alone, output, 120)
    xvfb_script.window_png(display, window, os.path.join(folder, "view.png"))
    xvfb_script.end_zel(zel)
    listener.close()
    if not printed(job, print_file):
        fail("%s: after the next connection, %s" % (name, told(job, print_file)), output)


try:
    display = xvfb_script.start_x(home, started)
    case("host-closes", True)
    case("user-disconnects", False)
    case("pdf-host-closes", True, job=True)
    print("print reconnect xvfb ok")
finally:
    xvfb_script.end_all(started, home)
