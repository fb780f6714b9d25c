#!/usr/bin/env python3
"""A host's title as a user sees it: zel-session on a virtual X server, from
the program's first configuration switched to VT220 with UTF-8 host text
("MBMode" 1), to a host whose prompt sets the window title to a folder with
accents (ESC ] 0 ; ... BEL, then the prompt).

The window's title holds the folder's accents, the screen's rows hold the
prompt once, and on the grab of the view the prompt's row is drawn exactly
as a row of the same text that came without a title: nothing of the title
is drawn on the screen.

text-host PEER: the text host peer sends the prompt that sets the title,
then the same text alone, then a mark.
telnetd ACCEPTOR USER PASSWORD: a log-in to inetutils telnetd on 127.0.0.1
as USER; a command typed at the shell goes into a folder
"Téléchargements" of the test's own, sets the shell's prompt to one that
sets the title (user@host: folder) and prints the same text as the prompt
above it. Exits 77 without telnetd or root (telnetd starts a log-in only
as root).
eight-bit PEER: sessions of single bytes ("MBMode" 0, no parity mask) in
two code pages, VT220 in Windows Latin 1 and ANSI in MS-DOS Latin US; the
text host peer sends a title and a row with the byte 0xE9. The window's
title, as the X server holds it, and its dump show the letter the screen
shows for that byte (e acute, Theta), never U+FFFD.
eight-bit PEER --zel: the same with zel, the one program a user starts,
from a configuration file that connects at once; it has no dump, so only
the title as the X server holds it is read.
Prints "host title xvfb ok"; exits 77 when Xvfb (or, for eight-bit,
xdotool) is missing.
Usage: host_title_xvfb_test.py ZEL-SESSION text-host PEER
       host_title_xvfb_test.py ZEL-SESSION telnetd ACCEPTOR USER PASSWORD
       host_title_xvfb_test.py ZEL-SESSION eight-bit PEER
       host_title_xvfb_test.py ZEL eight-bit PEER --zel
"""
import os
import socket
import subprocess
import sys
import tempfile

# The helpers beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from missing_peer import missing_peer  # noqa: E402
from png_read import pixels, background, ink_bands  # noqa: E402
from xvfb_script import fail, read, wait_for, xdotool  # noqa: E402
import xvfb_script  # noqa: E402

zel = "--zel" in sys.argv
if zel:
    sys.argv.remove("--zel")
program, mode = sys.argv[1], sys.argv[2]
xvfb_script.require("Xvfb")
if mode == "eight-bit":
    xvfb_script.require("xdotool")
TELNETD = "/usr/sbin/telnetd"
if mode == "telnetd":
    if not os.access(TELNETD, os.X_OK):
        missing_peer("%s is not installed (package inetutils-telnetd)" % TELNETD)
    if os.geteuid() != 0:
        missing_peer("telnetd can start a log-in only as root")

FOLDER = "T\u00e9l\u00e9chargements"
MARK = "zel-title-end"
home = tempfile.mkdtemp()


def left_part(width):
    """The part of a grab's width that the text is read in."""
    return width * 3 // 4

started = []


def dump_of(path):
    """The dump's title and screen rows (after its header lines)."""
    lines = read(path).decode("utf-8", "replace").split("\n")
    title = lines[0][len("title "):] if lines and lines[0].startswith("title ") else None
    header = ("title ", "windows ", "tabs ", "size ", "cursor ", "timers ", "hash ", "mqtt.", "key ")
    at = 0
    while at < len(lines) and lines[at].startswith(header):
        at += 1
    return title, lines[at:]


def first_configuration_script(port):
    """Edit steps: the first configuration, VT220 with UTF-8 host text, to the
    host at port."""
    path = os.path.join(home, "edit.txt")
    with open(path, "w") as steps:
        steps.write("row 0\npage 1\nset emulation VT220\nset mbmode 1\npage 0\nset hostnameEdit 127.0.0.1\n"
                    "set portEdit %s\nend connect\n" % port)
    return path


def start_session(display, arguments, folder=home):
    errors = os.path.join(folder, "errors.txt")
    config = os.path.join(folder, "config", "Quillon-ZEL")
    os.makedirs(config, exist_ok=True)
    env = dict(os.environ, DISPLAY=":" + display, QT_QPA_PLATFORM="xcb", HOME=folder,
               XDG_CONFIG_HOME=os.path.join(folder, "config"),
               # libxkbcommon-x11 reads names without a terminating zero
               # through strndup, which strict string checks report.
               ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":strict_string_checks=0")
    env.pop("ZEL_RESOURCE_DIR", None)
    session = subprocess.Popen([program, "--quit-after", "600", "--resize", "800x600"] + arguments, env=env,
                               stdout=open(errors, "w"), stderr=subprocess.STDOUT)
    started.append(session)
    return session, errors


def drawn_failure(grab, prompt_band, plain_band):
    """What shows the prompt's row of the grab drawn other than the row of
    the same text without a title; None when it is drawn the same."""
    picture = pixels(grab)
    bands = ink_bands(picture, left_part(picture[0]))
    if len(bands) <= max(prompt_band, plain_band):
        return "the grab's rows of text are %r" % bands
    # Only as far right as the top row's text reaches: the caret may stand
    # after the prompt.
    top, bottom = bands[0]
    back = background(picture)
    right = 1 + max(x for y in range(top, bottom + 1) for x, p in enumerate(picture[2][y][:left_part(picture[0])])
                    if p != back)
    bands = ink_bands(picture, right)
    if len(bands) <= max(prompt_band, plain_band):
        return "the grab's rows of text are %r" % bands
    (top, bottom), (plain_top, plain_bottom) = bands[prompt_band], bands[plain_band]
    if bottom - top != plain_bottom - plain_top:
        return ("the prompt's row of ink is %d pixels high, the same text without a title %d"
                % (bottom - top + 1, plain_bottom - plain_top + 1))
    rows = picture[2]
    for y in range(bottom - top + 1):
        if rows[top + y][:right] != rows[plain_top + y][:right]:
            return "the prompt's row is drawn other than the same text without a title (pixel row %d of it)" % y
    return None


def check(grab, dump, errors, prompt, title, prompt_band, plain_band):
    """The title and rows of the dump, and the prompt's row of the grab drawn
    as the row of the same text without a title."""
    if not wait_for(lambda: os.path.exists(grab), 300):
        fail("no grab", errors, dump)
    failures = []
    shown_title, rows = dump_of(dump)
    if shown_title != "Quillon - " + title:
        failures.append("the window's title is %r, not %r" % (shown_title, "Quillon - " + title))
    if rows.count(prompt) != 2 or sum(prompt in row for row in rows) != 2:
        failures.append("the rows do not hold the prompt and its plain copy once each, clean: %r" % rows)
    drawn = drawn_failure(grab, prompt_band, plain_band)
    if drawn:
        failures.append(drawn)
    if failures:
        fail("\n".join(failures), errors, dump)


def text_host():
    peer_script = sys.argv[3]
    display = xvfb_script.start_x(home, started)
    title = "zeltest@deb: ~/" + FOLDER
    prompt = "zeltest@deb:~/" + FOLDER + "$"
    text = ("\x1b]0;" + title + "\x07" + prompt + " \r\n\r\n" + prompt + " \r\n\r\n" + MARK)
    port = xvfb_script.start_peer(peer_script, os.path.join(home, "received"), started, "--text", text)
    grab, dump = os.path.join(home, "screen.png"), os.path.join(home, "dump.txt")
    _, errors = start_session(display, ["--dump", dump, "--edit-script", first_configuration_script(port),
                                        "--wait-for", MARK, "--timeout", "120", "--grab", grab])
    # The dump follows the screen within 100 ms; the mark came last.
    if not wait_for(lambda: MARK in dump_of(dump)[1], 180):
        fail("the mark did not come", errors, dump)
    check(grab, dump, errors, prompt, title, 0, 1)


def telnetd():
    acceptor, user, password = sys.argv[3], sys.argv[4], sys.argv[5]
    # The shell's user reaches the folder through the test's own.
    os.chmod(home, 0o755)
    folder = os.path.join(home, FOLDER)
    os.mkdir(folder)
    os.chmod(folder, 0o755)
    peer = subprocess.Popen([sys.executable, acceptor, TELNETD], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    started.append(peer)
    announced = peer.stdout.readline().decode()
    if not announced.startswith("PORT "):
        fail("the telnetd acceptor did not start: " + announced)
    port = announced.split()[1]
    display = xvfb_script.start_x(home, started)
    host = socket.gethostname().split(".")[0]
    title = "%s@%s: %s" % (user, host, folder)
    prompt = "%s@%s:%s$" % (user, host, folder)
    # Typed at the shell: UTF-8 text (in the C locale the shell writes the
    # folder's accents in its prompt as M- escapes), into the folder (by a
    # pattern, typed as plain keys), the prompt that sets the title, a clear
    # screen, then the prompt's text printed above the prompt,
    # a row apart.
    command = ("export LC_ALL=C.UTF-8 && cd %s/T*chargements && PS1='\\[\\e]0;\\u@\\h: \\w\\a\\]\\u@\\h:\\w\\$ ' && "
               "printf '\\033[H\\033[2J%%s\\n\\n' \"$USER@${HOSTNAME%%%%.*}:$PWD\\$\"" % home)
    go = os.path.join(home, "go")
    grab, dump = os.path.join(home, "screen.png"), os.path.join(home, "dump.txt")
    _, errors = start_session(display, ["--dump", dump, "--edit-script", first_configuration_script(port),
                                        "--wait-for", "login:", "--timeout", "120", "--type", user + "\\r",
                                        "--wait-for", "assword", "--timeout", "120", "--type", password + "\\r",
                                        "--wait-for", "$", "--timeout", "120",
                                        "--type", command.replace("\\", "\\\\") + "\\r",
                                        "--wait-file", go, "--timeout", "120", "--grab", grab])

    # The go-ahead for the grab once the prompt stands below its copy; the
    # prompt comes after the copy, in its own write of the shell.
    def prompt_shown():
        texts = [row for row in dump_of(dump)[1] if row]
        return len(texts) >= 2 and texts[-2] == prompt and texts[-1].endswith(prompt)

    if not wait_for(prompt_shown, 180):
        fail("the prompt did not come below its copy", errors, dump)
    open(go, "w").close()
    check(grab, dump, errors, prompt, title, 0, 1)


def eight_bit():
    peer_script = sys.argv[3]
    display = xvfb_script.start_x(home, started)
    # name, number in a configuration file, code page, the letter of 0xE9
    sessions = [("VT220", 12, "STD 1252 Windows Latin 1", "\u00e9"), ("ANSI", 1, "STD 437 MS-DOS Latin US", "\u0398")]
    for emulation, number, code_page, letter in sessions:
        folder = os.path.join(home, emulation)
        os.mkdir(folder)
        port = xvfb_script.start_peer(peer_script, os.path.join(folder, "received"), started, "--text",
                                      b"\x1b]0;T1 A\xe9B\x07plain: A\xe9B\r\n\r\n" + MARK.encode())
        if zel:
            session, _, errors = xvfb_script.start_zel(
                program, display, folder, "configured=1\nnode=127.0.0.1\nport=%s\ncommtype=1\nemulate=%d\n"
                "MBMode=0\nmaskpar=0\ncptrxin=%s\n" % (port, number, code_page), started)
            dump = errors
        else:
            steps = os.path.join(folder, "edit.txt")
            with open(steps, "w") as script:
                script.write("row 0\npage 1\nset emulation %s\nset mbmode 0\nset maskpar 0\nset codepage %s\n"
                             "page 0\nset hostnameEdit 127.0.0.1\nset portEdit %s\nend connect\n"
                             % (emulation, code_page, port))
            dump = os.path.join(folder, "dump.txt")
            session, errors = start_session(display, ["--dump", dump, "--edit-script", steps], folder)
            if not wait_for(lambda: MARK in dump_of(dump)[1], 180):
                fail("%s: the mark did not come" % emulation, errors, dump)
        title = "Quillon - T1 A%sB" % letter
        row = "plain: A%sB" % letter
        failures = []
        if not zel:
            shown_title, rows = dump_of(dump)
            if row not in rows:
                failures.append("the screen's rows are %r, not %r" % (rows, row))
            if shown_title != title:
                failures.append("the dump's title is %r, not %r" % (shown_title, title))

        # The title the window manager is given, read from the X server.
        def window_title():
            found = xdotool(display, "search", "--onlyvisible", "--name", "Quillon") or ""
            names = [xdotool(display, "getwindowname", window) or "" for window in found.split()]
            return next((name for name in names if name.startswith("Quillon - T1")), None)

        if not wait_for(window_title, 180 if zel else 60):
            failures.append("no window is titled \"Quillon - T1...\"")
        elif window_title() != title:
            failures.append("the window's title is %r, not %r" % (window_title(), title))
        if failures:
            fail("%s in %s:\n%s" % (emulation, code_page, "\n".join(failures)), errors, dump)
        session.terminate()
        session.wait(60)


try:
    if zel and mode != "eight-bit":
        fail("--zel is for eight-bit only")
    if mode == "text-host":
        text_host()
    elif mode == "eight-bit":
        eight_bit()
    elif mode == "telnetd":
        telnetd()
    else:
        fail("unknown mode %s" % mode)
    print("host title xvfb ok")
finally:
    xvfb_script.end_all(started, home)
