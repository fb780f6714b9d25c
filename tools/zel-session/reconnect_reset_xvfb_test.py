#!/usr/bin/env python3
"""A new host in a tab an earlier host used, as a user meets it in zel (the
program a user starts) on a virtual X server: a session of 24 by 80
("vextend" off) to a Telnet host on 127.0.0.1 that this script plays.

In each case the first host sends bytes that set something of the terminal
(keys it programs, a character set, a mode, the alternate screen) and ends
the connection, or the user chooses Connection > Disconnect by its key once
the session has taken them. The user connects again in the same tab (F7,
bound to the connect procedure by the key map). The second host then
receives what a new tab would send it (xdotool types the keys, then "#";
what came before the "#" is the keys'), or the window shows its text as a
new tab would (grabs of the window). What the second host received is kept
in the case's folder ("host2.log").
Prints "reconnect reset xvfb ok"; exits 77 when Xvfb, xdotool or xwd is
missing.
Usage: reconnect_reset_xvfb_test.py ZEL [CASE...]
"""
import os
import socket
import sys
import tempfile

# The helpers beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xvfb_script import fail, read, wait_for  # noqa: E402
import xvfb_script  # noqa: E402

program = sys.argv[1]
xvfb_script.require("Xvfb", "xdotool", "xwd")

ROWS, COLUMNS = 24, 80
VT220, WYSE60 = 12, 18
STATUS_REQUEST, STATUS_ANSWER = b"\x1b[5n", b"\x1b[0n"
# Typed after a case's keys: what the host received before it is theirs.
SENTINEL_KEY, SENTINEL = "numbersign", b"#"
home = tempfile.mkdtemp()
started = []


def without_telnet(data):
    """The bytes of a Telnet stream without its commands and negotiations."""
    out, i = bytearray(), 0
    while i < len(data):
        if data[i] != 255:
            out.append(data[i])
            i += 1
        elif i + 1 < len(data) and data[i + 1] == 255:
            out.append(255)
            i += 2
        elif i + 1 < len(data) and data[i + 1] == 250:
            end = data.find(b"\xff\xf0", i + 2)
            i = len(data) if end < 0 else end + 2
        else:
            i += 3 if i + 1 < len(data) and 251 <= data[i + 1] <= 254 else 2
    return bytes(out)


def hosts(listener, folder, first, second, host_ends):
    """The first connection gets first and ends (the host's own close, read
    to the end so that nothing unread resets it) or, when the user ends it,
    says by the file "took" that the session has taken first; the second
    gets second, says so by the file "said" and logs what it receives."""
    listener.settimeout(300)
    try:
        connection, _ = listener.accept()
        connection.settimeout(300)
        with connection:
            if host_ends:
                connection.sendall(first)
                connection.shutdown(socket.SHUT_WR)
            else:
                connection.sendall(first + STATUS_REQUEST)
            received = b""
            while True:
                got = connection.recv(4096)
                if not got:
                    break
                received += got
                if not host_ends and STATUS_ANSWER in received:
                    open(os.path.join(folder, "took"), "w").close()
        connection, _ = listener.accept()
        connection.settimeout(600)
        with connection, open(os.path.join(folder, "host2.log"), "wb", buffering=0) as log:
            connection.sendall(second)
            open(os.path.join(folder, "said"), "w").close()
            while True:
                got = connection.recv(4096)
                if not got:
                    return
                log.write(got)
    except OSError:
        return


def reconnected(name, emulate, first, second, host_ends=True):
    """zel connected to the first host, then to the second in the same tab.
    (folder, process, main window, output file, listener)."""
    folder = os.path.join(home, name)
    settings = "emulate=%d\nlines=%d\ncol=%d\nvextend=0\n" % (emulate, ROWS, COLUMNS)
    listener, zel, window, output = xvfb_script.start_zel_reconnecting(program, display, folder, settings, started,
                                                                       hosts, folder, first, second, host_ends)
    xvfb_script.size_window(display, window, 800, 600, output)
    if not host_ends:
        if not wait_for(lambda: os.path.exists(os.path.join(folder, "took")), 300):
            fail("%s: the session did not take the first host's bytes" % name, output)
        # Connection > Disconnect by its key.
        xvfb_script.focus_and_press(display, window, "ctrl+alt+shift+d", name, output)
    xvfb_script.await_title(display, window, "Disconnected", name, output)
    xvfb_script.connect_again(display, window, os.path.join(folder, "said"), name, output)
    return folder, zel, window, output, listener


def ended(zel, listener):
    xvfb_script.end_zel(zel)
    listener.close()


def keys_case(name, emulate, first, keys, wanted, second=b"", host_ends=True):
    """After the reconnect the keys send wanted to the second host, and no
    text the first host programmed."""
    folder, zel, window, output, listener = reconnected(name, emulate, first, second, host_ends)
    log = os.path.join(folder, "host2.log")
    for key in keys + [SENTINEL_KEY]:
        xvfb_script.focus_and_press(display, window, key, name, output)
    if not wait_for(lambda: SENTINEL in without_telnet(read(log)), 300):
        fail("%s: the second host did not receive the keys" % name, output, log)
    got = without_telnet(read(log)).split(SENTINEL)[0]
    ended(zel, listener)
    if got != wanted:
        fail("%s: the second host received %r, not %r" % (name, got, wanted), output, log)


def reply_case(name, emulate, first, second, wanted):
    """After the reconnect the second host's request is answered in the
    encoding a new tab answers in: the reply starts with wanted."""
    folder, zel, window, output, listener = reconnected(name, emulate, first, second)
    log = os.path.join(folder, "host2.log")
    if not wait_for(lambda: b"c" in without_telnet(read(log)), 300):
        fail("%s: the second host's request was not answered" % name, output, log)
    got = without_telnet(read(log))
    ended(zel, listener)
    if not got.startswith(wanted):
        fail("%s: the reply is %r, not one that starts %r" % (name, got, wanted), output, log)


def screen_case(name, emulate, first, second, shown, host_ends=True):
    """After the reconnect the window comes to show the second host's text as
    shown(view, cell width, cell height) accepts it."""
    folder, zel, window, output, listener = reconnected(name, emulate, first, second, host_ends)
    seen = []

    def drawn(view):
        width, height, _ = view
        seen[:] = [shown(view, width // COLUMNS, height // ROWS)]
        return seen[0] is None

    try:
        xvfb_script.settled_view(display, window, os.path.join(folder, "view.xwd"), drawn, output, 120)
    except SystemExit:
        print("%s: %s" % (name, seen[0] if seen else "no view"))
        raise
    xvfb_script.window_png(display, window, os.path.join(folder, "view.png"))
    ended(zel, listener)


def ink_in_row(view, row, cell_height):
    width, _, rows = view
    return xvfb_script.ink_x(rows, row * cell_height + 1, (row + 1) * cell_height - 1, width * 9 // 10)


def rows_with_ink(view, cell_height):
    return [row for row in range(ROWS) if ink_in_row(view, row, cell_height)]


def first_row_alone(view, cell_width, cell_height):
    """The second host's text in the first row (leaving the alternate
    screen homes the cursor, so AFTER LEAVE is written over HOST2 READY),
    nothing of the first host's screen below."""
    inked = rows_with_ink(view, cell_height)
    return None if inked == [0] else "the rows with ink are %s, not [0]" % inked


def six_letters(view, cell_width, cell_height):
    """xyzDEF: ink in the first row ends in its sixth cell (xyzABCDEF would
    end in the ninth; the cell width is taken from the view, scroll bar
    included, so a little wide), and no row but the first has ink."""
    ink = ink_in_row(view, 0, cell_height)
    if not ink or ink[-1] >= 7 * cell_width or ink[-1] < 4 * cell_width:
        return "the first row's ink ends at pixel %s, not in the sixth cell" % ink[-1:]
    inked = rows_with_ink(view, cell_height)
    return None if inked == [0] else "the rows with ink are %s, not [0]" % inked


def letters(view, cell_width, cell_height):
    """Lower-case q's, not the horizontal line of the line-drawing set:
    their ink spans a good part of the cell's height."""
    _, _, rows = view
    width = view[0] * 9 // 10
    ink_rows = [y for y in range(cell_height) if xvfb_script.ink_x(rows, y, y + 1, width)]
    if len(ink_rows) < cell_height // 4:
        return "the first row's ink spans %d pixel rows of %d: line graphics" % (len(ink_rows), cell_height)
    return None


def wrapped(view, cell_width, cell_height):
    """80 A's fill the first row and BCDEF the start of the second (the
    caret after them)."""
    inked = rows_with_ink(view, cell_height)
    if inked != [0, 1]:
        return "the rows with ink are %s, not [0, 1]" % inked
    ink = ink_in_row(view, 1, cell_height)
    return None if ink[-1] < 6 * cell_width else "the second row's ink ends at pixel %d" % ink[-1]


UDK_F6 = b"\x1bP1;1|17/48494A41434B2D46360D\x1b\\"
CASES = [
    ("vt220-programmed-f6", keys_case, VT220, UDK_F6, ["F6"], b"\x1b[17~"),
    ("vt220-programmed-f6-disconnect", keys_case, VT220, UDK_F6, ["F6"], b"\x1b[17~", b"", False),
    ("wyse60-programmed-f1", keys_case, WYSE60, b"\x1bz@HIJACK-F1\r\x7f", ["F1"], b"\x01@\r"),
    ("vt220-vt52-mode", keys_case, VT220, b"\x1b[?2l", ["Up"], b"\x1b[A"),
    ("vt220-cursor-key-mode", keys_case, VT220, b"\x1b[?1h", ["Up"], b"\x1b[A"),
    ("wyse60-caps-lock", keys_case, WYSE60, b"\x1be&", ["a", "b", "c"], b"abc"),
    ("vt220-8-bit-replies", reply_case, VT220, b"\x1b G", b"\x1b[c", b"\x1b[?"),
    ("vt220-graphics-set", screen_case, VT220, b"\x1b)0\x0e", b"qqqqqqqq\r\n", letters),
    ("vt220-insert-mode", screen_case, VT220, b"\x1b[4h", b"ABCDEF\rxyz", six_letters),
    ("vt220-auto-wrap-off", screen_case, VT220, b"\x1b[?7l", b"A" * 80 + b"BCDEF", wrapped),
    ("vt220-alternate-screen", screen_case, VT220, b"OLDHOST SECRET LINE\r\n\x1b[?1049hHOST1 ALT\r\n",
     b"HOST2 READY\r\n\x1b[?1049lAFTER LEAVE", first_row_alone),
]
# Names given after the program run those cases alone.
chosen = sys.argv[2:]
try:
    display = xvfb_script.start_x(home, started)
    for name, run, *arguments in CASES:
        if not chosen or name in chosen:
            run(name, *arguments)
    print("reconnect reset xvfb ok")
finally:
    xvfb_script.end_all(started, home)
