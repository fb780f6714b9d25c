#!/usr/bin/env python3
"""A host key or a certificate trusted with Yes that cannot be kept, as the
program shows it on a virtual X server, run as the user zeltest (a folder of
mode 0500 stops no superuser):

- ssh: the SSH folder ("sshConfigDir") of mode 0500 and the test's own sshd:
  Yes to "Unknown host key" brings one "Host key not saved" box, the session
  logs in all the same (sshd says so), and no known_hosts is made;
- login: the configuration folder of mode 0500: the user name typed with
  "Save Username" ticked brings one "Log-in not saved" box, and the session
  logs in;
- tls: the configuration folder of mode 0500 holding tls_trusted_hosts and
  openssl s_server with a certificate that signs itself: Yes to "Untrusted
  certificate" brings one "Trusted certificate not saved" box, the session
  carries what is typed to the server, and the file is as it was.

Each box is found by its window and grabbed (xwd -id) as a PNG file, kept
when ZEL_KEEP_GRABS names a folder to copy them to.
Prints "trust not saved xvfb ok"; exits 77 when a program is missing, when
not run as root (sshd logs in another user only as root), or when the user
zeltest cannot run the program (a tree below /root).
Usage: trust_not_saved_xvfb_test.py ZEL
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

program = os.path.abspath(sys.argv[1])
xvfb_script.require("Xvfb", "xdotool", "xwd", "openssl", "runuser", "/usr/sbin/sshd", "ssh-keygen")
USER, PASSWORD = "zeltest", "zel-test-Pw1"
if os.geteuid() != 0:
    missing_peer("sshd logs in another user only as root, and a folder's mode stops no superuser")
if subprocess.run(["id", USER], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
    missing_peer("the user %s does not exist (tools/install-deps.sh)" % USER)
if subprocess.run(["runuser", "-u", USER, "--", "test", "-x", program]).returncode != 0:
    missing_peer("the user %s cannot run %s" % (USER, program))
home = tempfile.mkdtemp()
os.chmod(home, 0o755)
started = []


def titled(display, title):
    return xvfb_script.windows(display, "^%s$" % re.escape(title))


def answer(display, zel, output, title, key):
    """Answers the box of that title with the key, once it shows; waits
    until it is gone."""
    box = wait_for(lambda: titled(display, title) or zel.poll() is not None)
    if not box or zel.poll() is not None:
        fail("no %r box" % title, output)
    if xdotool(display, "windowfocus", "--sync", box[0]) is None or xdotool(display, "key", key) is None:
        fail("xdotool could not answer the %r box" % title, output)
    if not wait_for(lambda: not titled(display, title)):
        fail("the %r box stayed" % title, output)


def told(display, zel, output, title, name):
    """The one box of that title, grabbed as name.png, then closed."""
    box = wait_for(lambda: titled(display, title) or zel.poll() is not None)
    if not box or zel.poll() is not None:
        fail("no %r box" % title, output)
    if len(box) != 1:
        fail("more than one %r box" % title, output)
    path = os.path.join(home, name + ".png")
    if not xvfb_script.window_png(display, box[0], path):
        fail("the %r box was not drawn" % title, output)
    answer(display, zel, output, title, "Return")


def narrow(path):
    """prepare for start_zel: path of mode 0500, once it is the user's."""
    return lambda config: os.chmod(path, 0o500)


def ssh_case(display):
    folder = os.path.join(home, "ssh")
    keys = os.path.join(folder, "sshkeys")
    os.makedirs(keys)
    port = xvfb_script.start_sshd(home, started)
    settings = ("configured=1\nnode=127.0.0.1\nsshport=%d\ncommtype=5\nuser=%s\npassword=%s\nemulate=12\n"
                "AcceptSSHFingerprints=0\nsshConfigDir=%s\n" % (port, USER, PASSWORD, keys))
    zel, _, output = xvfb_script.start_zel(program, display, folder, settings, started, USER, narrow(keys))
    answer(display, zel, output, "Unknown host key", "Return")
    told(display, zel, output, "Host key not saved", "ssh-box")
    log = os.path.join(home, "sshd", "sshd.log")
    if not wait_for(lambda: b"Accepted password for " + USER.encode() in read(log) or zel.poll() is not None) \
            or zel.poll() is not None:
        fail("the session did not log in after the box", log, output)
    if os.path.lexists(os.path.join(keys, "known_hosts")):
        fail("a known_hosts was made in a folder of mode 0500", output)
    xvfb_script.end_zel(zel)
    return port


def login_case(display, port):
    """The configuration folder of mode 0500: the user name typed with "Save
    Username" ticked cannot be kept in the configuration's file."""
    folder = os.path.join(home, "login")
    keys = os.path.join(folder, "sshkeys")
    os.makedirs(keys)
    settings = ("configured=1\nnode=127.0.0.1\nsshport=%d\ncommtype=5\nemulate=12\nAcceptSSHFingerprints=1\n"
                "sshConfigDir=%s\n" % (port, keys))
    zel, _, output = xvfb_script.start_zel(program, display, folder, settings, started, USER,
                                           lambda config: os.chmod(config, 0o500), main=False)
    xvfb_script.answer_login_box(display, zel, output, "Username required", USER, True)
    xvfb_script.answer_login_box(display, zel, output, "Password entry", PASSWORD, False)
    told(display, zel, output, "Log-in not saved", "login-box")
    log = os.path.join(home, "sshd", "sshd.log")
    if not wait_for(lambda: read(log).count(b"Accepted password for " + USER.encode()) >= 2 or zel.poll() is not None) \
            or zel.poll() is not None:
        fail("the session did not log in", log, output)
    if b"user=" in read(os.path.join(folder, "config", "Quillon-ZEL", "default.tpx")):
        fail("the user name was written after all", output)
    xvfb_script.end_zel(zel)


def tls_case(display):
    folder = os.path.join(home, "tls")
    certs = os.path.join(home, "certs")
    os.makedirs(certs)
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                    "-keyout", os.path.join(certs, "s.key"), "-out", os.path.join(certs, "s.crt"), "-subj",
                    "/CN=localhost", "-days", "2"], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    log = os.path.join(home, "s_server.txt")
    server = subprocess.Popen(["openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", os.path.join(certs, "s.crt"),
                               "-key", os.path.join(certs, "s.key")], stdin=subprocess.PIPE,
                              stdout=open(log, "w"), stderr=subprocess.STDOUT)
    started.append(server)
    accepted = wait_for(lambda: re.search(rb"ACCEPT 127\.0\.0\.1:(\d+)", read(log)) or server.poll() is not None)
    if not accepted or server.poll() is not None:
        fail("openssl s_server did not start", log)
    port = int(accepted.group(1))
    config = os.path.join(folder, "config", "Quillon-ZEL")
    os.makedirs(config)
    trusted = os.path.join(config, "tls_trusted_hosts")
    line = "other.example:992 " + ":".join(["AB"] * 32) + "\n"
    open(trusted, "w").write(line)
    os.chmod(trusted, 0o600)
    settings = "configured=1\nnode=127.0.0.1\nport=%d\ncommtype=8\nemulate=12\n" % port
    zel, window, output = xvfb_script.start_zel(program, display, folder, settings, started, USER, narrow(config))
    answer(display, zel, output, "Untrusted certificate", "Return")
    told(display, zel, output, "Trusted certificate not saved", "tls-box")
    # The session goes on: what is typed reaches the server.
    xdotool(display, "windowfocus", "--sync", window)
    xdotool(display, "type", "--delay", "20", "still-here")
    if not wait_for(lambda: b"still-here" in read(log) or zel.poll() is not None):
        fail("the session carried nothing after the box", log, output)
    if read(trusted).decode() != line:
        fail("tls_trusted_hosts changed", output)
    xvfb_script.end_zel(zel)


try:
    display = xvfb_script.start_x(home, started)
    ssh_port = ssh_case(display)
    login_case(display, ssh_port)
    tls_case(display)
    print("trust not saved xvfb ok")
finally:
    # The narrowed folders are the user's; the scratch folder goes whole.
    subprocess.run(["chmod", "-R", "u+rwx", home])
    xvfb_script.end_all(started, home)
