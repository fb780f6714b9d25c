"""What the tool tests that drive the program under a virtual X server share:
skipping where a program is not installed, reporting a failure with the
files that explain it, polling, reading a file that may not be there yet,
starting Xvfb on a free display and a text host peer on a free port,
xdotool on the display, and ending what was started.

Each script keeps its own scratch folder and its own list of started
processes; start_x adds the X server to that list, and end_all ends them.
"""
import os
import shutil
import subprocess
import sys
import time

from missing_peer import missing_peer


def require(*programs):
    """Skips the test (exit 77) when one of the programs is not installed."""
    for program in programs:
        if not shutil.which(program):
            missing_peer("%s is not installed (tools/install-deps.sh)" % program)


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


def xdotool(display, *arguments):
    """xdotool's output on the display, or None when it failed."""
    run = subprocess.run(["xdotool"] + list(arguments), env=dict(os.environ, DISPLAY=":" + display),
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60)
    return run.stdout.decode().strip() if run.returncode == 0 else None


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
