"""What the tool tests that drive the program under a virtual X server share:
skipping where a program is not installed, reporting a failure with the
files that explain it, polling, reading a file that may not be there yet,
starting Xvfb on a free display, a text host peer and the loopback TN3270
host on a free port, xdotool on the display (the windows of a name, an open
menu), and ending what was started; and for zel, the
program a user starts, which has no test steps of its own: starting it
from a configuration file, sizing its main window and grabbing its view
from outside once it shows a state, and a grab of any window written as a
PNG file for a person to look at.

Each script keeps its own scratch folder and its own list of started
processes; start_x adds the X server to that list, and end_all ends them.
"""
import json
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import threading
import time
import zlib
from collections import Counter

from missing_peer import missing_peer


def require(*programs):
    """Skips the test (exit 77) when one of the programs is not installed."""
    for program in programs:
        if not shutil.which(program):
            missing_peer("%s is not installed (tools/install-deps.sh)" % program)


def zeltest_prefix(program, required=True):
    """The command prefix that runs a program as the user zeltest (whom
    tools/install-deps.sh makes) when the test runs as root, whom a file's
    mode does not stop; [] when it does not. None when zeltest cannot reach
    the program (a tree in a folder only root may enter, /root). Run as root
    without runuser or zeltest, the test is skipped (exit 77) when the user
    is required, else the prefix is []."""
    if os.geteuid() != 0:
        return []
    if not shutil.which("runuser") or subprocess.run(["id", "zeltest"], stdout=subprocess.DEVNULL,
                                                     stderr=subprocess.DEVNULL).returncode != 0:
        if required:
            missing_peer("run as root without the user zeltest to run the program as")
        return []
    prefix = ["runuser", "-u", "zeltest", "--"]
    return prefix if subprocess.run(prefix + ["test", "-x", program]).returncode == 0 else None


def trace_refusal_told(told, errors):
    """Standard error, the file errors, says told (why the trace file is not
    used) once, and the traces go on there after it, stamped as in the
    file; fails otherwise."""
    if not wait_for(lambda: told.encode() in read(errors)):
        fail("standard error does not say why the trace file is not used", errors)
    if read(errors).count(told.encode()) != 1:
        fail("the failure was told more than once", errors)
    if not wait_for(lambda: re.search(rb"\n\d{4}-\d\d-\d\d \d\d:\d\d:\d\d ",
                                      read(errors).split(told.encode(), 1)[-1])):
        fail("no traces on standard error after the failure was told", errors)


def fail(message, *files):
    print("FAIL: " + message)
    for path in files:
        print("--- " + path)
        try:
            print(open(path, "rb").read().decode("utf-8", "replace")[-4000:])
        except OSError as error:
            print(error)
    sys.exit(1)


def wait_for(condition, seconds=120):
    """Polls condition until it gives a true value or the time is up."""
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(0.05)


def read(path):
    try:
        return open(path, "rb").read()
    except OSError:
        return b""


def start_x(home, started, screen="1280x1024"):
    """A virtual X server on a free display with a screen of that size, its
    output in home and its process added to started; the display's number.
    The server never resets: a reset, when its last client leaves (an
    xdotool poll), drops the clients still in their connection setup, such
    as the program starting."""
    out = open(os.path.join(home, "xvfb.txt"), "w+")
    r, w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-noreset", "-screen", "0", screen + "x24",
                             "-nolisten", "tcp"],
                            pass_fds=(w,), stdout=out, stderr=out)
    os.close(w)
    started.append(xvfb)
    number = b""
    with os.fdopen(r, "rb") as pipe:
        while not number.endswith(b"\n"):
            byte = pipe.read(1)
            if not byte:
                break
            number += byte
    if not number.strip():
        fail("Xvfb did not start", out.name)
    return number.strip().decode()


def start_peer(peer_script, log, started, *arguments):
    """The text host peer, logging what it receives to log, with its
    arguments; its process added to started; the port it listens on."""
    peer = subprocess.Popen([sys.executable, peer_script, "--log", log, "--clear"] + list(arguments),
                            stdout=subprocess.PIPE)
    started.append(peer)
    announced = peer.stdout.readline().decode()
    if not announced.startswith("PORT "):
        fail("the host peer did not start: " + announced)
    return announced.split()[1]


def start_sshd(home, started, extra=""):
    """sshd of the test's own on a free 127.0.0.1 port, its host key,
    configuration and log in home/sshd, its process added to started; its
    port. It takes passwords (tools/install-deps.sh gives the user zeltest
    one); it logs in another user only when the test runs as root. extra:
    more configuration lines, which win over those above."""
    folder = os.path.join(home, "sshd")
    os.makedirs(folder)
    os.makedirs("/run/sshd", exist_ok=True)
    key = os.path.join(folder, "host_ed25519")
    subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key], check=True)
    config = os.path.join(folder, "sshd_config")
    # sshd takes the first value of a keyword: the extra lines go first.
    open(config, "w").write(extra + "HostKey %s\nListenAddress 127.0.0.1\nPidFile none\nUsePAM yes\n"
                            "PasswordAuthentication yes\nStrictModes no\n" % key)
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    sshd = subprocess.Popen(["/usr/sbin/sshd", "-D", "-f", config, "-p", str(port), "-E",
                             os.path.join(folder, "sshd.log")])
    started.append(sshd)

    def answers():
        try:
            socket.create_connection(("127.0.0.1", port), 1).close()
            return True
        except OSError:
            return sshd.poll() is not None and None
    if not wait_for(answers, 120) or sshd.poll() is not None:
        fail("sshd did not start", os.path.join(folder, "sshd.log"))
    return port


def xdotool(display, *arguments):
    """xdotool's output on the display, or None when it failed."""
    run = subprocess.run(["xdotool"] + list(arguments), env=dict(os.environ, DISPLAY=":" + display),
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60)
    return run.stdout.decode().strip() if run.returncode == 0 else None


def windows(display, pattern):
    """The ids of the display's visible windows whose name matches the
    pattern."""
    found = xdotool(display, "search", "--onlyvisible", "--name", pattern)
    return found.split() if found else []


def answer_login_box(display, zel, output, title, text, save):
    """Types text into the log-in box of that title, ticks its "Save" box
    when save, and clicks OK (the places of the box's own layout)."""
    box = wait_for(lambda: windows(display, "^%s$" % re.escape(title)) or zel.poll() is not None)
    if not box or zel.poll() is not None:
        fail("no %r box" % title, output)
    steps = [("windowfocus", "--sync", box[0]), ("type", "--delay", "20", text)]
    if save:
        steps.append(("mousemove", "--window", box[0], "40", "99", "click", "1"))
    steps.append(("mousemove", "--window", box[0], "297", "136", "click", "1"))
    for step in steps:
        if xdotool(display, *step) is None:
            fail("xdotool could not answer the %r box" % title, output)
    if not wait_for(lambda: not windows(display, "^%s$" % re.escape(title))):
        fail("the %r box stayed" % title, output)


def menu_open(display):
    """The program's visible windows without a name: an open menu or a
    list popped up from a box."""
    ours = set((xdotool(display, "search", "--onlyvisible", "--class", "Quillon-ZEL") or "").split())
    return ours - set(windows(display, "."))


def open_file_menu(display, window, output):
    """Opens the main window's File menu with the mouse, as a user does (the
    terminal view takes keys as the host's); fails when it does not open."""
    def opened():
        xdotool(display, "mousemove", "--window", window, "20", "8", "click", "1")
        return wait_for(lambda: menu_open(display), 2)
    if not wait_for(opened, 120):
        fail("the File menu did not open", output)


def type_path(display, path):
    """Types path into the focused name field of Qt's file dialog, in place
    of what the field holds; False when xdotool failed. As the text grows the
    dialog selects the entry it names so far, and drops that selection again
    only while the field has the keyboard focus: on a loaded machine a folder
    on the way to the name can stay selected, and Return then opens that
    folder instead of taking the typed name (an Open dialog even empties the
    field). So the name is typed first and the folders before it: no text on
    the way names another entry than the one meant, as long as the name alone
    names nothing else in the dialog's own folder, which the caller sees to."""
    folder, name = os.path.split(path)
    return xdotool(display, "key", "--clearmodifiers", "ctrl+a", "BackSpace") is not None and \
        xdotool(display, "type", "--delay", "0", name) is not None and \
        xdotool(display, "key", "--clearmodifiers", "Home") is not None and \
        xdotool(display, "type", "--delay", "0", os.path.join(folder, "")) is not None


def end_all(started, home):
    """Ends the started processes, last first (killing one that does not end
    within 30 s), and removes the scratch folder."""
    for process in reversed(started):
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(30)
            except subprocess.TimeoutExpired:
                process.kill()
    shutil.rmtree(home, ignore_errors=True)


# The program a user starts ("zel") has none of zel-session's test steps: it
# opens the session of its configuration folder's default file, connecting
# at once when the file says so, and the script sizes, grabs and ends its
# main window from outside.

def program_env(display, folder):
    """The environment zel or zel-session runs in on the display, as a user's
    from an empty home in folder, its configuration folder folder/config."""
    env = dict(os.environ, DISPLAY=":" + display, QT_QPA_PLATFORM="xcb", HOME=folder,
               XDG_CONFIG_HOME=os.path.join(folder, "config"),
               # libxkbcommon-x11 reads names without a terminating zero
               # through strndup, which strict string checks report.
               ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":strict_string_checks=0")
    env.pop("ZEL_RESOURCE_DIR", None)
    return env


def start_zel(program, display, folder, settings, started, user=None, prepare=None, main=True):
    """zel from an empty home in folder, its configuration folder holding one
    file, "default.tpx", of the settings (key=value lines under [Session],
    "default=1" added); its process is added to started. (the process, its
    main window's id, the file its output goes to). With user (the test runs
    as root), folder is handed to that user and zel runs as it; prepare, when
    given, gets the configuration folder just before the start (to narrow a
    folder's mode, say). With main False the start does not wait for the main
    window (a log-in box of a session that connects at once comes first),
    and its id is None."""
    config = os.path.join(folder, "config", "Quillon-ZEL")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "default.tpx"), "w") as tpx:
        tpx.write("[Session]\ndefault=1\n" + settings)
    output = os.path.join(folder, "zel.out")
    env = program_env(display, folder)
    command = [os.path.abspath(program)]
    if user:
        subprocess.run(["chown", "-R", user + ":", folder], check=True)
        # runuser sets HOME and the like anew: the environment goes by env.
        command = ["runuser", "-u", user, "--", "env"] + ["%s=%s" % item for item in env.items()] + command
    if prepare:
        prepare(config)
    zel = subprocess.Popen(command, env=env, cwd=folder, stdout=open(output, "w"), stderr=subprocess.STDOUT)
    started.append(zel)
    return zel, main_window(display, zel, output) if main else None, output


def start_zel_on_host(program, display, folder, settings, started, size=None):
    """A RecordingHost and zel connected to it by Telnet, its other settings
    the key=value lines of settings (see start_zel); the window sized to
    size (width, height) when given. (host, process, main window, output
    file) once the host has the connection."""
    host = RecordingHost()
    host.start()
    zel, window, output = start_zel(program, display, folder, "configured=1\nnode=127.0.0.1\nport=%d\ncommtype=1\n"
                                    % host.port + settings, started)
    if size:
        size_window(display, window, size[0], size[1], output)
    if not wait_for(lambda: host.connection is not None, 300):
        fail("zel did not connect to the host", output)
    return host, zel, window, output


def start_zel_reconnecting(program, display, folder, settings, started, hosts, *arguments):
    """zel from folder (see start_zel) with F7 bound to the connect
    procedure by the key map (a user's way to connect again in the same
    tab), connecting by Telnet at once to a listener on 127.0.0.1 that
    hosts(listener, arguments...) serves on a thread of its own; its other
    settings the key=value lines of settings. (listener, process, main
    window, output file)."""
    macros = os.path.join(folder, "config", "Quillon-ZEL", "macros")
    os.makedirs(macros)
    with open(os.path.join(macros, "keymap.json"), "w") as keymap:
        json.dump({"<F7>": {"proc": "TAV_PROC_CONNECT"}}, keymap)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    threading.Thread(target=hosts, args=(listener,) + arguments, daemon=True).start()
    zel, window, output = start_zel(program, display, folder, "configured=1\nnode=127.0.0.1\nport=%d\ncommtype=1\n"
                                    % listener.getsockname()[1] + settings, started)
    return listener, zel, window, output


def focus_and_press(display, window, key, name, output):
    """Gives the window the keyboard focus and presses key there; fails
    naming name when xdotool cannot."""
    if xdotool(display, "windowfocus", "--sync", window) is None:
        fail("%s: xdotool could not focus the main window" % name, output)
    if xdotool(display, "key", "--clearmodifiers", key) is None:
        fail("%s: xdotool could not press %s" % (name, key), output)


def await_title(display, window, word, name, output):
    """Waits until the window's title holds word; fails naming name when it
    does not come."""
    def title():
        return xdotool(display, "getwindowname", window) or ""
    if not wait_for(lambda: word in title(), 300):
        fail("%s: the window's title never said %s: %s" % (name, word, title()), output)


def connect_again(display, window, said, name, output):
    """F7 (start_zel_reconnecting's key) in the main window: the host's next
    connection made the file said, and the window's title says Connected."""
    focus_and_press(display, window, "F7", name, output)
    if not wait_for(lambda: os.path.exists(said), 300):
        fail("%s: the second host was not reached" % name, output)
    await_title(display, window, "Connected", name, output)


def main_window(display, process, output):
    """The id of the program's main window once it shows; fails when the
    program ends first or none shows."""
    found = wait_for(lambda: (xdotool(display, "search", "--onlyvisible", "--name", "^Quillon") or "").split()
                     or process.poll() is not None, 300)
    if not found or process.poll() is not None:
        fail("the program showed no main window", output)
    return found[0]


def end_zel(zel):
    zel.terminate()
    try:
        zel.wait(60)
    except subprocess.TimeoutExpired:
        zel.kill()


def size_window(display, window, width, height, output):
    """Sizes the window and waits until the X server holds that size."""
    if xdotool(display, "windowsize", "--sync", window, str(width), str(height)) is None:
        fail("xdotool could not size the main window", output)
    wanted = "Geometry: %dx%d" % (width, height)
    if not wait_for(lambda: wanted in (xdotool(display, "getwindowgeometry", window) or "")):
        fail("the main window did not take the size %dx%d" % (width, height), output)


def window_grab(display, window, path):
    """The window's pixels from the X server (xwd), (width, height, rows of
    3-byte pixels in the server's own order, which compare alike); None when
    xwd could not grab it."""
    if subprocess.run(["xwd", "-silent", "-display", ":" + display, "-id", window, "-out", path],
                      stderr=subprocess.DEVNULL, timeout=60).returncode != 0:
        return None
    data = read(path)
    if len(data) < 100:
        return None
    header = struct.unpack(">25I", data[:100])
    size, width, height, bits, line, colours = header[0], header[4], header[5], header[11], header[12], header[19]
    if bits != 32:
        fail("xwd wrote %d-bit pixels" % bits)
    at = size + 12 * colours
    if len(data) < at + line * height:
        return None
    return width, height, [[data[at + y * line + 4 * x:at + y * line + 4 * x + 3] for x in range(width)]
                           for y in range(height)]


def window_png(display, window, path):
    """A grab of the window (xwd -id), once it shows more than one colour (a
    window just mapped may not be drawn yet), written as a PNG file at path
    for a person to look at; copied into the folder ZEL_KEEP_GRABS names,
    when it is set. False when no drawn grab came."""
    def drawn():
        picture = window_grab(display, window, path + ".xwd")
        if not picture or len(set(p for line in picture[2] for p in line)) < 2:
            return None
        return picture
    picture = wait_for(drawn)
    if not picture:
        return False
    width, height, rows = picture
    # The server's pixels are blue, green, red.
    raw = b"".join(b"\0" + b"".join(p[::-1] for p in line) for line in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
    keep = os.environ.get("ZEL_KEEP_GRABS")
    if keep:
        shutil.copy(path, keep)
    return True


def view_of(picture):
    """The terminal's view in a grab of zel's main window of one tab: all
    below the menu bar, which ends in a pixel row of a shade of its own. As
    zel-session's --grab takes it, scroll bar included. None for a window
    not drawn yet (after a resize it may be of one colour all through)."""
    width, height, rows = picture
    middle = width // 2
    bar = rows[0][middle]
    y = 0
    while y < height and rows[y][middle] == bar:
        y += 1
    if height - (y + 1) < height // 2:
        return None
    return width, height - (y + 1), rows[y + 1:]


def drawn_grab(display, window, path, output):
    """A grab of the window (kept at path) with its view drawn (not of one
    colour all through, as before its first paint at this size); fails when
    none comes."""
    def drawn():
        picture = window_grab(display, window, path)
        return picture if picture and view_of(picture) else None

    picture = wait_for(drawn)
    if not picture:
        fail("no grab of the main window with its view drawn", output)
    return picture


def wheel_back(display, window, notches, path, output):
    """Turns the mouse wheel back notches over the middle of the view, once a
    grab (kept at path) shows the view drawn. (the window's width and
    height, the view's width and top) as that grab shows them."""
    picture = drawn_grab(display, window, path, output)
    width, height, _ = picture
    view_width, view_height, _ = view_of(picture)
    top = height - view_height
    if xdotool(display, "mousemove", "--window", window, str(width // 2), str(top + view_height // 2),
               "click", "--repeat", str(notches), "--delay", "20", "4") is None:
        fail("xdotool could not turn the wheel", output)
    return width, height, view_width, top


def ground(rows, left=0, right=None):
    """The colour most pixels of the pixel rows have between the pixel
    columns left and right."""
    return Counter(p for row in rows for p in row[left:right]).most_common(1)[0][0]


def run_cases(cases, case, done):
    """Runs case(arguments..., problems) for each (name, arguments...) of
    cases, case adding what it finds wrong to problems. Each problem is
    printed as "FAIL: name: problem" as soon as its case ends (a later case
    may end the script); exits 1 after the last case when any came, else
    prints done."""
    problems = []
    for name, *arguments in cases:
        found = []
        case(*arguments, found)
        for problem in found:
            print("FAIL: %s: %s" % (name, problem))
        problems += found
    if problems:
        sys.exit(1)
    print(done)


def bar_left(view):
    """Where the scroll bar begins in the view of a blank screen (the caret
    hidden): the first pixel of its middle pixel row that is not the ground.
    What lies left of it is the terminal's, whatever the scroll bar's slider
    shows."""
    width, height, rows = view
    middle = rows[height // 2]
    return next((x for x in range(width) if middle[x] != middle[0]), width)


def settled_view(display, window, path, drawn, output, seconds=300):
    """The view of the window once a grab shows the state drawn() looks for
    and a later grab is one taken before since that state came (a paint the
    program had begun is over; the caret's blinking alone makes it change
    back and forth, and a grab may take longer than a blink on a loaded
    machine); fails when that does not come. The last grab stays at path."""
    seen = set()

    def settled():
        picture = window_grab(display, window, path)
        if picture is None:
            return None
        view = view_of(picture)
        if not view or not drawn(view):
            seen.clear()
            return None
        key = hash(tuple(b"".join(line) for line in view[2]))
        if key not in seen:
            seen.add(key)
            return None
        return view

    view = wait_for(settled, seconds)
    if not view:
        fail("the window did not come to show what was awaited (last grab %s)" % path, output)
    return view


def ink_bands(view):
    """The runs of pixel rows of a view that hold ink left of its last
    tenth (the scroll bar), top to bottom, as (top, bottom, first ink x,
    last ink x)."""
    width, height, rows = view
    found, top = [], None
    for y in range(height + 1):
        ink = ink_x(rows, y, y + 1, width * 9 // 10) if y < height else []
        if ink and top is None:
            top, columns = y, set()
        if ink:
            columns.update(ink)
        elif top is not None:
            found.append((top, y - 1, min(columns), max(columns)))
            top = None
    return found


def ink_x(rows, top, bottom, right):
    """The pixel columns, left of right, where the pixel rows top to bottom
    hold a pixel other than the colour most of them have."""
    counts = Counter(p for line in rows[top:bottom] for p in line[:right])
    if not counts:
        return []
    ground = counts.most_common(1)[0][0]
    return sorted({x for line in rows[top:bottom] for x, p in enumerate(line[:right]) if p != ground})


class RecordingHost(threading.Thread):
    """A host on 127.0.0.1 for one session: answers nothing of Telnet's and
    keeps what the session sends (got()); connection is the session's once
    it has connected."""

    def __init__(self):
        super().__init__(daemon=True)
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.connection = None
        self.received = bytearray()
        self.lock = threading.Lock()

    def run(self):
        self.connection, _ = self.listener.accept()
        while True:
            try:
                chunk = self.connection.recv(65536)
            except OSError:
                return
            if not chunk:
                return
            with self.lock:
                self.received += chunk

    def got(self):
        with self.lock:
            return bytes(self.received)

    def writes(self, data, output):
        """Sends the host's bytes and returns once the terminal has taken
        them all: the status report it sends for the request that follows
        them has come."""
        request, report = b"\x1b[5n", b"\x1b[0n"
        before = self.got().count(report)
        self.connection.sendall(data + request)
        if not wait_for(lambda: self.got().count(report) > before, 300):
            fail("the terminal did not report after the host's output", output)

    def cursor(self, output):
        """The cursor (row, column, 1-based) the terminal reports now
        (CSI 6 n); fails when no report comes."""
        start = len(self.got())
        self.connection.sendall(b"\x1b[6n")
        found = wait_for(lambda: re.search(rb"\x1b\[(\d+);(\d+)R", self.got()[start:]), 300)
        if not found:
            fail("the terminal did not report its cursor", output)
        return int(found.group(1)), int(found.group(2))

    def screen_size(self, output):
        """The screen's rows and columns: where a cursor sent past the
        bottom right corner stops; the cursor is saved and restored around."""
        self.connection.sendall(b"\x1b7\x1b[999;999H")
        size = self.cursor(output)
        self.connection.sendall(b"\x1b8")
        return size


def drag_and_copy(display, window, start, end, output):
    """Drags the window system's pointer over zel's view from start to end
    (window pixels), past the point halfway, and copies with Ctrl+Shift+C."""
    middle = ((start[0] + end[0]) // 2, (start[1] + end[1]) // 2)
    if xdotool(display, "mousemove", "--window", window, str(start[0]), str(start[1]), "mousedown", "1") is None \
            or xdotool(display, "mousemove", "--window", window, str(middle[0]), str(middle[1])) is None \
            or xdotool(display, "mousemove", "--window", window, str(end[0]), str(end[1]), "mouseup", "1") is None \
            or xdotool(display, "windowfocus", "--sync", window) is None \
            or xdotool(display, "key", "--clearmodifiers", "ctrl+shift+c") is None:
        fail("xdotool could not drag over the view and copy", output)


def set_clipboard(display, text):
    """Puts text on the display's clipboard (xclip) and waits until it is there."""
    subprocess.run(["xclip", "-i", "-selection", "clipboard"], input=text.encode(),
                   env=dict(os.environ, DISPLAY=":" + display), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60)
    if not wait_for(lambda: clipboard(display) == text, 60):
        fail("xclip could not set the clipboard")


class LoopbackHost:
    """The 3270 loopback host (ibm/tests/data/3270/loopback_host.py) playing
    the records (the text of its records file, written into home), its
    process added to started, with the host's further arguments (such as
    "--clients", "2"); lines holds what it prints, read as it comes. It
    keeps its client until its standard input closes, when end_all ends
    it, or until next_client()."""

    def __init__(self, script, records, home, started, *arguments):
        path = os.path.join(home, "records.txt")
        with open(path, "w") as f:
            f.write(records)
        self.process = subprocess.Popen([sys.executable, script, path] + list(arguments), stdout=subprocess.PIPE,
                                        stdin=subprocess.PIPE)
        started.append(self.process)
        self.lines = []
        announced = self.process.stdout.readline().decode()
        if not announced.startswith("port "):
            fail("the loopback host did not start: " + announced)
        self.port = int(announced.split()[1])
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        for line in self.process.stdout:
            self.lines.append(line.decode().strip())

    def next_client(self):
        """Ends the client's session as a host does, its connection closed;
        the host waits for its next client (with --clients)."""
        self.process.stdin.write(b"next\n")
        self.process.stdin.flush()

    def records(self):
        """The records the client sent, as hex."""
        return [line[2:] for line in self.lines if line.startswith("< ")]

    def log(self):
        return "host: %s" % self.lines


def clipboard(display):
    """The text on the display's clipboard (xclip), empty when there is none."""
    run = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=dict(os.environ, DISPLAY=":" + display),
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60)
    return run.stdout.decode("utf-8", "replace") if run.returncode == 0 else ""


def cell_geometry(display, window, path, host_writes, output):
    """Where a character screen's cells stand in zel's window: host_writes(bytes)
    sends the host's bytes and returns once the terminal has taken them. Three
    X's on a blank screen (row 1 columns 1 and 71, row 21 column 1; the cursor
    left beside the last one) tell the cells' size and place. A dictionary:
    width (the window's), cell_w, cell_h, x1 and y1 (the first cell's centre
    in the view), view_top (the view's top in the window)."""
    host_writes(b"\x1b[H\x1b[2J\x1b[1;1HX\x1b[21;1HX\x1b[1;71HX")
    ink = []

    def marks(view):
        """The three X's are drawn: the ink left of the scroll bar's place
        splits into the two X's of column 1 and the one of column 71."""
        width, height, rows = view
        text = width * 19 // 20
        blank = ground(rows, 0, text)
        ink[:] = [(x, y) for y, row in enumerate(rows) for x, p in enumerate(row[:text]) if p != blank]
        right = [(x, y) for x, y in ink if x >= width // 2]
        left = [(x, y) for x, y in ink if x < width // 2]
        if not right or not left:
            return False
        bottom = max(y for _, y in right)
        return any(y > bottom + 2 for _, y in left)

    width, view_height, _ = settled_view(display, window, path, marks, output, 120)
    # The view ends at the window's bottom.
    window_height = window_grab(display, window, path)[1]
    right = [(x, y) for x, y in ink if x >= width // 2]
    top_row = [(x, y) for x, y in ink if x < width // 2 and y <= max(y for _, y in right)]
    low_row = [(x, y) for x, y in ink if x < width // 2 and y > max(y for _, y in right) + 2]
    cell_w = (min(x for x, _ in right) - min(x for x, _ in top_row)) / 70.0
    return {"width": width, "cell_w": cell_w,
            "cell_h": (min(y for _, y in low_row) - min(y for _, y in top_row)) / 20.0,
            # The centre of the first X, as the centre of the first cell.
            "x1": (min(x for x, _ in top_row) + max(x for x, _ in top_row)) / 2.0,
            "y1": (min(y for _, y in top_row) + max(y for _, y in top_row)) / 2.0,
            "view_top": window_height - view_height}


def resize_screen(display, window, host, name, width, height, output):
    """Sizes the window to width by height (with Extend Lines/Columns on
    Resize on) and waits until the host's screen has another number of
    columns than before; its (rows, columns) then. Fails naming name when
    the columns stay."""
    old = host.screen_size(output)
    size_window(display, window, width, height, output)
    size = wait_for(lambda: (lambda size: size if size[1] != old[1] else None)(host.screen_size(output)), 300)
    if not size:
        fail("%s: the screen kept its %d columns" % (name, old[1]), output)
    return size


def grown_screen(host, columns, output):
    """The host's screen's (rows, columns) once it has at least columns
    columns (it takes the window's width with Extend Lines/Columns on
    Resize on); None when that does not come."""
    return wait_for(lambda: (lambda size: size if size[1] >= columns else None)(host.screen_size(output)), 300)


def start_zel_on_cells(program, display, folder, settings, started):
    """zel connected to a RecordingHost (start_zel_on_host, the window 1240
    by 760) and where its character screen's cells stand (cell_geometry),
    the grab it took kept at folder/view.xwd. (host, process, main window,
    output file, grab, geometry)."""
    host, zel, window, output = start_zel_on_host(program, display, folder, settings, started, (1240, 760))
    grab = os.path.join(folder, "view.xwd")
    geometry = cell_geometry(display, window, grab, lambda data: host.writes(data, output), output)
    return host, zel, window, output, grab, geometry


def copy_cells(display, window, geometry, first, last, wide, output):
    """Drags over the cells from first to last ((column, row), from 1; on a
    double-width row when wide) and copies: the text the clipboard then
    holds (it is set to another text first)."""
    set_clipboard(display, "kept")
    drag_and_copy(display, window, cell_centre(geometry, first[0], first[1], wide),
                  cell_centre(geometry, last[0], last[1], wide), output)
    return wait_for(lambda: (lambda text: text if text != "kept" else "")(clipboard(display)), 120)


def cell_centre(geometry, column, row, wide):
    """Window pixels of the centre of a cell (from 1) as the window draws it:
    a double-width row's cells are two of the others wide."""
    cell_w = geometry["cell_w"]
    if wide:
        x = geometry["x1"] - cell_w / 2 + (2 * (column - 1) + 1) * cell_w
    else:
        x = geometry["x1"] + (column - 1) * cell_w
    return int(round(x)), int(round(geometry["view_top"] + geometry["y1"] + (row - 1) * geometry["cell_h"]))
