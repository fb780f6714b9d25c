#!/usr/bin/env python3
"""Secrets the program moves into its secret store, and the keys it offers,
as a user meets them in the window program on a virtual X server (the user
zeltest where a case needs a user who is not root):

- mqtt-full-store: a broker password written into the default configuration
  while the data folder is a full 64 KiB tmpfs (mounted in a mount namespace
  of the program's own): one "Password left in the settings file" box, found
  by its window and grabbed; the line stays as written. The next start, with
  room, moves it into the store and writes the handle in its place.
- mqtt-unwritable-config: the same with the configuration folder of mode
  0500 (the store writable), three starts: a box at each, the line as
  written, and nothing of it in the store.
- login-not-kept: the configuration folder of mode 0500 and the test's own
  sshd: the password typed with "Save Password" ticked brings one "Log-in
  not saved" box, the session logs in, and nothing of it is in the store.
- ssh-ed25519: a configuration as a fresh one holds it ("usePub" 1, no
  automatic key) and the user's ~/.ssh/id_ed25519, which sshd (no passwords)
  accepts: the session logs in with the key, and no log-in or error box
  shows.

Each box is grabbed (xwd -id) as a PNG file, kept when ZEL_KEEP_GRABS names a
folder to copy them to.
Prints "secrets moved xvfb ok"; exits 77 when a program is missing, when a
case needs root (a folder's mode stops no superuser; sshd logs in another
user only as root) and the test is not, or when no mount namespace can be
made.
Usage: secrets_moved_xvfb_test.py ZEL CASE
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
case = sys.argv[2]
xvfb_script.require("Xvfb", "xdotool", "xwd")
USER, PASSWORD = "zeltest", "zel-test-Pw1"
BROKER_SETTINGS = "node=127.0.0.1\nemulate=12\nmqttbroker=mqtt://127.0.0.1:1\nmqttuser=bob\nmqttpasswd=brokerPw1\n"
LEFT = "Password left in the settings file"
home = tempfile.mkdtemp()
os.chmod(home, 0o755)
started = []


def need_user():
    """The cases of a folder the user cannot write, or of sshd's log-in, run
    as zeltest."""
    xvfb_script.require("runuser")
    if os.geteuid() != 0:
        missing_peer("a folder's mode stops no superuser, and sshd logs in another user only as root")
    if subprocess.run(["id", USER], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
        missing_peer("the user %s does not exist (tools/install-deps.sh)" % USER)
    if subprocess.run(["runuser", "-u", USER, "--", "test", "-x", program]).returncode != 0:
        missing_peer("the user %s cannot run %s" % (USER, program))


def titled(display, title):
    return xvfb_script.windows(display, "^%s$" % re.escape(title))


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
    if xdotool(display, "windowfocus", "--sync", box[0]) is None or xdotool(display, "key", "Return") is None:
        fail("xdotool could not close the %r box" % title, output)
    if not wait_for(lambda: not titled(display, title)):
        fail("the %r box stayed" % title, output)


def store_items(folder):
    """The items of the store of the home folder (none without a store)."""
    return read(os.path.join(folder, ".local", "share", "Quillon-ZEL", "secrets")).count(b"Quillon ")


def default_file(folder):
    return os.path.join(folder, "config", "Quillon-ZEL", "default.tpx")


def mqtt_full_store(display):
    folder = os.path.join(home, "full")
    data = os.path.join(folder, ".local", "share")
    os.makedirs(data)
    if subprocess.run(["unshare", "-rm", "sh", "-c", "mount -t tmpfs -o size=64k tmpfs " + data],
                      stderr=subprocess.DEVNULL).returncode != 0:
        missing_peer("no mount namespace for a small file system here")
    fill = 'mount -t tmpfs -o size=64k tmpfs "$1" && dd if=/dev/zero of="$1/fill" bs=1024 count=128 ' \
           '2>/dev/null; shift; exec "$@"'
    # The file as start_zel writes it; the program starts inside the namespace,
    # where the data folder is full.
    config = os.path.join(folder, "config", "Quillon-ZEL")
    os.makedirs(config)
    written = "[Session]\ndefault=1\n" + BROKER_SETTINGS
    open(os.path.join(config, "default.tpx"), "w").write(written)
    output = os.path.join(folder, "zel.out")
    env = xvfb_script.program_env(display, folder)
    zel = subprocess.Popen(["unshare", "-rm", "sh", "-c", fill, "sh", data, program], env=env, cwd=folder,
                           stdout=open(output, "w"), stderr=subprocess.STDOUT)
    started.append(zel)
    told(display, zel, output, LEFT, "full-store-box")
    if read(default_file(folder)).decode() != written:
        fail("the configuration changed while the store could take nothing", output)
    xvfb_script.end_zel(zel)
    # Room made (no namespace, no full disk): the next start moves it.
    zel = subprocess.Popen([program], env=env, cwd=folder, stdout=open(output, "w"), stderr=subprocess.STDOUT)
    started.append(zel)
    xvfb_script.main_window(display, zel, output)
    if not wait_for(lambda: b"mqttpasswdHash=" in read(default_file(folder)) or zel.poll() is not None) \
            or zel.poll() is not None:
        fail("the password was not moved once there was room", output)
    if b"brokerPw1" in read(default_file(folder)) or store_items(folder) != 1:
        fail("the password did not move into the store whole", output)
    xvfb_script.end_zel(zel)


def mqtt_unwritable_config(display):
    need_user()
    folder = os.path.join(home, "narrow")
    # The first start writes the file and narrows its folder; the later ones
    # start the program again as it is.
    zel, _, output = xvfb_script.start_zel(program, display, folder, BROKER_SETTINGS, started, USER,
                                           lambda config: os.chmod(config, 0o500), main=False)
    written = ("[Session]\ndefault=1\n" + BROKER_SETTINGS).encode()
    for start in range(1, 4):
        if start > 1:
            env = xvfb_script.program_env(display, folder)
            command = ["runuser", "-u", USER, "--", "env"] + ["%s=%s" % item for item in env.items()] + [program]
            zel = subprocess.Popen(command, env=env, cwd=folder, stdout=open(output, "w"), stderr=subprocess.STDOUT)
            started.append(zel)
        told(display, zel, output, LEFT, "unwritable-box-%d" % start)
        if read(default_file(folder)) != written:
            fail("the configuration changed at start %d" % start, output)
        if store_items(folder) != 0:
            fail("start %d left a copy of the password in the store" % start, output)
        xvfb_script.end_zel(zel)


def login_not_kept(display):
    need_user()
    xvfb_script.require("/usr/sbin/sshd", "ssh-keygen")
    port = xvfb_script.start_sshd(home, started)
    folder = os.path.join(home, "login")
    keys = os.path.join(folder, "sshkeys")
    os.makedirs(keys)
    settings = ("configured=1\nnode=127.0.0.1\nsshport=%d\ncommtype=5\nemulate=12\nAcceptSSHFingerprints=1\n"
                "user=%s\nsshConfigDir=%s\n" % (port, USER, keys))
    zel, _, output = xvfb_script.start_zel(program, display, folder, settings, started, USER,
                                           lambda config: os.chmod(config, 0o500), main=False)
    xvfb_script.answer_login_box(display, zel, output, "Password entry", PASSWORD, True)
    told(display, zel, output, "Log-in not saved", "login-box")
    log = os.path.join(home, "sshd", "sshd.log")
    if not wait_for(lambda: b"Accepted password for " + USER.encode() in read(log) or zel.poll() is not None) \
            or zel.poll() is not None:
        fail("the session did not log in", log, output)
    if store_items(folder) != 0:
        fail("the password is in the store under a handle no file names", output)
    xvfb_script.end_zel(zel)


def ssh_ed25519(display):
    need_user()
    xvfb_script.require("/usr/sbin/sshd", "ssh-keygen")
    folder = os.path.join(home, "keys")
    ssh = os.path.join(folder, ".ssh")
    os.makedirs(ssh)
    key = os.path.join(ssh, "id_ed25519")
    subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key], check=True)
    authorized = os.path.join(home, "authorized_keys")
    open(authorized, "wb").write(read(key + ".pub"))
    os.chmod(authorized, 0o644)
    port = xvfb_script.start_sshd(home, started, "AuthorizedKeysFile %s\nPasswordAuthentication no\n"
                                  "KbdInteractiveAuthentication no\n" % authorized)
    # What a configuration made with "+" holds for SSH: the public-key method
    # on, no automatic key, the SSH folder left to the default (~/.ssh).
    settings = ("configured=1\nnode=127.0.0.1\nsshport=%d\ncommtype=5\nemulate=12\nAcceptSSHFingerprints=1\n"
                "user=%s\nusePub=1\nuseAuth=0\nsshAutoKey=0\n" % (port, USER))
    zel, window, output = xvfb_script.start_zel(program, display, folder, settings, started, USER, main=False)
    log = os.path.join(home, "sshd", "sshd.log")
    boxes = ("Password entry", "Private key passphrase", "Fatal error")
    seen = wait_for(lambda: b"Accepted publickey for " + USER.encode() in read(log) or zel.poll() is not None
                    or any(titled(display, title) for title in boxes))
    shown = [title for title in boxes if titled(display, title)]
    if shown:
        xvfb_script.window_png(display, titled(display, shown[0])[0], os.path.join(home, "ssh-key-box.png"))
        fail("the %r box showed instead of a log-in with the key" % shown[0], log, output)
    if not seen or zel.poll() is not None:
        fail("the session did not log in with the key", log, output)
    window = xvfb_script.main_window(display, zel, output)
    if not xvfb_script.window_png(display, window, os.path.join(home, "ssh-key-window.png")):
        fail("the main window was not drawn", output)
    xvfb_script.end_zel(zel)


try:
    display = xvfb_script.start_x(home, started)
    {"mqtt-full-store": mqtt_full_store, "mqtt-unwritable-config": mqtt_unwritable_config,
     "login-not-kept": login_not_kept, "ssh-ed25519": ssh_ed25519}[case](display)
    print("secrets moved xvfb ok")
finally:
    # The narrowed folders are the user's; the scratch folder goes whole.
    subprocess.run(["chmod", "-R", "u+rwx", home])
    xvfb_script.end_all(started, home)
