#!/usr/bin/env python3
"""A tab whose last connection never came shows no screen of an older one:
zel-session on a virtual X server, a Telnet tab at inetutils telnetd's log-in
prompt, then a 3270 configuration connected into it through the editor (a
loopback TN3270 host that writes "XYZ"), then an SSH configuration connected
into it (the test's own sshd on 127.0.0.1) whose "Unknown host key" question
is answered No with xdotool. The tab then shows neither the telnet screen
nor anything but a blank terminal: on the window grab, the rows where
telnetd's prompt stood are blank.
Prints "refused host key xvfb ok"; exits 77 when a peer is missing.
Usage: refused_host_key_xvfb_test.py ZEL-SESSION TELNETD-ACCEPTOR TN3270-HOST
"""
import os
import re
import struct
import subprocess
import sys
import tempfile
from collections import Counter

# The helpers beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from missing_peer import missing_peer  # noqa: E402
from png_read import pixels  # noqa: E402
from xvfb_script import fail, read, wait_for, xdotool  # noqa: E402
import xvfb_script  # noqa: E402

program, acceptor, tn3270_host = sys.argv[1], sys.argv[2], sys.argv[3]
xvfb_script.require("Xvfb", "xdotool", "/usr/sbin/sshd", "/usr/sbin/telnetd", "ssh-keygen")
if os.geteuid() != 0:
    missing_peer("sshd serves another user's log-in only as root")
home = tempfile.mkdtemp()
started = []


def start_peer(command, prefix):
    peer = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    started.append(peer)
    line = peer.stdout.readline().decode()
    if not line.lower().startswith(prefix):
        fail("%s did not start: %r" % (command[1], line))
    return int(line.split()[1])


def xwd_pixels(path):
    """(width, height, rows of pixels as byte triples) of an xwd file of
    32-bit pixels (the X server's own order, which compares alike)."""
    data = read(path)
    header = struct.unpack(">25I", data[:100])
    size, width, height, bits, line, colours = header[0], header[4], header[5], header[11], header[12], header[19]
    if bits != 32:
        fail("xwd wrote %d-bit pixels" % bits)
    at = size + 12 * colours
    return width, height, [[data[at + y * line + 4 * x:at + y * line + 4 * x + 3] for x in range(width)]
                           for y in range(height)]


def ink_rows(picture):
    """Pixel rows of the left three quarters (clear of the scroll bar) that
    are not all the background, the colour most of the picture has."""
    width, height, rows = picture
    back = Counter(p for line in rows for p in line).most_common(1)[0][0]
    return [y for y in range(height) if any(p != back for p in rows[y][:width * 3 // 4])]


try:
    display = xvfb_script.start_x(home, started)
    telnet_port = start_peer([sys.executable, acceptor], "port ")
    records = os.path.join(home, "records.txt")
    # Erase/Write: a protected field of "XYZ" from the first cell.
    open(records, "w").write("f5 c3 11 40 40 1d 60 e7 e8 e9\n")
    tn3270_port = start_peer([sys.executable, tn3270_host, records], "port ")
    ssh_port = xvfb_script.start_sshd(home, started)

    config = os.path.join(home, "config", "Quillon-ZEL")
    os.makedirs(config)
    files = {
        "a.tpx": "ConfigTitle=Shell\ndefault=1\nconfigured=1\nnode=127.0.0.1\nport=%d\ncommtype=1\nemulate=12\n"
                 "lines=24\ncol=80\nMBMode=1\n" % telnet_port,
        "b.tpx": "ConfigTitle=Mainframe\nnode=127.0.0.1\nport=%d\ncommtype=1\nemulate=24\n" % tn3270_port,
        "c.tpx": "ConfigTitle=Secure\nnode=127.0.0.1\nsshport=%d\ncommtype=5\nuser=zeltest\nemulate=12\n"
                 % ssh_port,
    }
    # The shell's and the SSH configuration's colours are the same, as in
    # rows the editor's "+" made: a change of colour would clear the screen
    # by itself.
    colours = "colorbg0=10\ncolorfg0=15\ncolorfg4=15\nCursorColor=11\n"
    for name, text in files.items():
        open(os.path.join(config, name), "w").write("[Session]\n" + text + colours)
    scripts = {"mainframe.txt": "row 1\nend connect\n", "secure.txt": "row 2\nend connect\n"}
    for name, text in scripts.items():
        open(os.path.join(home, name), "w").write(text)
    dump, errors = os.path.join(home, "dump.txt"), os.path.join(home, "errors.txt")
    telnet_grab = os.path.join(home, "telnet.png")
    env = dict(os.environ, DISPLAY=":" + display, QT_QPA_PLATFORM="xcb", XDG_CONFIG_HOME=os.path.dirname(config),
               HOME=home,
               # libxkbcommon-x11 reads names without a terminating zero
               # through strndup, which strict string checks report.
               ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":strict_string_checks=0")
    session = subprocess.Popen([program, "--dump", dump, "--quit-after", "300", "--wait-for", "login:",
                                "--grab", telnet_grab, "--edit-script", os.path.join(home, "mainframe.txt"),
                                "--wait-for", "XYZ", "--edit-script", os.path.join(home, "secure.txt")], env=env,
                               stdout=open(errors, "w"), stderr=subprocess.STDOUT)
    started.append(session)

    # No to the host-key question, as a user presses Escape on the box.
    box = wait_for(lambda: xdotool(display, "search", "--onlyvisible", "--name", "Unknown host key"), 120)
    if not box:
        fail("no host-key question", dump, errors)
    box = box.split()[0]
    if xdotool(display, "windowfocus", "--sync", box) is None or xdotool(display, "key", "Escape") is None:
        fail("xdotool could not answer the question", errors)
    if not wait_for(lambda: not xdotool(display, "search", "--onlyvisible", "--name", "Unknown host key"), 60):
        fail("the host-key question stayed", errors)

    # The tab is the character terminal again (no block-mode hash) and the
    # connection gave up (its title no longer says connected).
    def settled():
        text = read(dump).decode("utf-8", "replace")
        return "\nhash " not in text and re.search(r"^title ", text, re.M) and "Connected" not in text and text
    text = wait_for(settled, 60)
    if not text:
        fail("the tab never left the 3270 screen", dump, errors)

    # As the X server shows it: the telnet screen's rows hold no ink now.
    main = None
    for window in (xdotool(display, "search", "--onlyvisible", "--name", "Quillon") or "").split():
        main = window
    if not main:
        fail("no main window", errors)
    shot = os.path.join(home, "after.xwd")
    grab = subprocess.run(["xwd", "-silent", "-display", ":" + display, "-id", main, "-out", shot])
    if grab.returncode != 0 or not os.path.exists(shot):
        fail("xwd could not grab the main window")
    window = xwd_pixels(shot)
    if not wait_for(lambda: os.path.exists(telnet_grab), 60):
        fail("no grab of the telnet screen", errors)
    view = pixels(telnet_grab)
    # The telnet grab is the view alone; the view is the window's bottom-left
    # part, below the menu and tab bars.
    width, height, rows = window
    view_width, view_height = view[0], view[1]
    top = height - view_height + 4
    region = (view_width - 4, view_height - 4, [line[:view_width - 4] for line in rows[top:]])
    cell = view_height // 25
    before, after = ink_rows(view), ink_rows(region)
    if not before or before[-1] - before[0] < 2 * cell:
        fail("the telnet screen's rows were not drawn (ink rows %s)" % (before[:1] + before[-1:]))
    # Only the caret may be left: ink within one row.
    if after and after[-1] - after[0] >= cell:
        fail("the tab still shows rows of text: ink from %d to %d below the view's top (rows %d pixels)"
             % (after[0], after[-1], cell), dump)
    if "login:" in text:
        fail("the tab shows the telnet screen of two connections ago", dump)
    print("refused host key xvfb ok")
finally:
    xvfb_script.end_all(started, home)
