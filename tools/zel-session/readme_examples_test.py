#!/usr/bin/env python3
"""Runs the examples of the top README.md as a user would copy them.

Every fenced block of the README has an info string that says what it is;
this test takes each block from the file and runs it with zel-session:

  ini tpx            a configuration: written as "default.tpx", the session
                     reaches the log-in prompt of inetutils telnetd, also
                     when the file begins with a UTF-8 byte-order mark;
  ini tpx-autologin  a configuration whose automatic log-in plays the
  text macro         macro: written with the name its "autologinMacroHash"
                     gives, the macro logs the test user in to telnetd and
                     types its last command (the README's ends with pwd:
                     the user's home folder then shows);
  json keymap        a key map: "macros/keymap.json" against a Telnet host
                     that logs what it receives; each bound key is pressed
                     and the host must receive what the block binds it to;
  json rules         a rule document: "macros/matching-login.json" against
                     telnetd; its destination types the user name (telnetd
                     then asks for the password) and its rewrite items show
                     in the "Quillon - Rewrite" window;
  ini tpx-mqtt       a configuration that names a broker and a topic,
  json rules-mqtt    a rule document that connects the session to the
  sh mqtt-publish    broker, and the command that publishes a message:
                     after a first start in an empty folder, the
                     configuration is saved under the name the text before
                     it gives, its row (by its "ConfigTitle") chosen in the
                     settings editor and Connect pressed; the session, with
                     telnetd as its host and a mosquitto this test starts as
                     its broker, subscribes; then the command runs and the
                     message it publishes is typed into the host (the
                     README's types the user name at the log-in prompt:
                     telnetd then asks for the password);
  sh not-run         command lines that are not run here, since they install
                     packages, build the tree or start the desktop program:
                     each must parse (bash -n) and every tool, bench or
                     source folder it names must exist.

The one change made to a block is the port it names: a "port=" line gets the
port of the host the test starts (telnetd cannot take port 23 here), and the
broker's port (":1883" in "mqttbroker", "-p 1883" in the command) that of the
test's mosquitto, never this machine's own. A block with another info string,
or none, fails the test: every example is run or named here. Exits 77 when
telnetd or mosquitto cannot run (no telnetd, not root, no user zeltest, no
mosquitto) after running what it can. Prints "readme examples ok".
Usage: readme_examples_test.py ZEL-SESSION README.md TELNETD-ACCEPTOR TEXT-HOST-PEER
"""
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

# The helper beside tools/, imported without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from missing_peer import missing_peer  # noqa: E402
from xvfb_script import fail  # noqa: E402

program, readme, acceptor, text_peer = sys.argv[1:5]
# The tree the README describes: this script is in its tools/zel-session.
source = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
home = tempfile.mkdtemp()
started = []
USER = "zeltest"
KNOWN = {"ini tpx", "ini tpx-autologin", "text macro", "json keymap", "json rules", "ini tpx-mqtt", "json rules-mqtt",
         "sh mqtt-publish", "sh not-run"}
BROKER_PORT = 1883


def blocks():
    """The fenced blocks of the README as (info string, text, line)."""
    found = []
    info, lines, start = None, [], 0
    for number, line in enumerate(open(readme, encoding="utf-8"), 1):
        fence = re.match(r"^```(.*)$", line.rstrip("\n"))
        if info is None:
            if fence:
                info, lines, start = fence.group(1).strip(), [], number
        elif fence and not fence.group(1).strip():
            found.append((info, "".join(lines), start))
            info = None
        else:
            lines.append(line)
    if info is not None:
        fail("README.md:%d: a fenced block is not closed" % start)
    return found


def with_port(text, port, line):
    """The configuration with its port line naming the test's host."""
    if not re.search(r"^port=", text, re.M):
        fail("README.md:%d: the configuration names no port" % line)
    return re.sub(r"^port=.*$", "port=%d" % port, text, flags=re.M)


def fresh_config(name):
    """An empty configuration folder of its own; its path."""
    folder = os.path.join(home, name, "Quillon-ZEL")
    os.makedirs(os.path.join(folder, "macros"))
    return folder


def run_session(folder, args, name, timeout=120):
    """Runs zel-session on the configuration folder; its status and the
    paths of its standard output and error."""
    out, err = os.path.join(home, name + ".out"), os.path.join(home, name + ".err")
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.dirname(folder), XDG_DATA_HOME=os.path.join(home, name + "-data"),
               QT_QPA_PLATFORM="offscreen")
    with open(out, "wb") as o, open(err, "wb") as e:
        status = subprocess.run([program, "--messages"] + args, stdout=o, stderr=e, env=env, timeout=timeout).returncode
    return status, out, err


def messages(path):
    return [line for line in open(path, encoding="utf-8", errors="replace") if line.startswith("message: ")]


def start_peer(command):
    """Starts a host that prints "PORT n"; its process and port."""
    peer = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    started.append(peer)
    line = peer.stdout.readline().decode()
    if not line.startswith("PORT "):
        fail("the host %s did not start" % command[1])
    return peer, int(line.split()[1])


def check_commands(text, line):
    """A block of command lines: it parses, and what it names is there."""
    if subprocess.run(["bash", "-n"], input=text.encode()).returncode != 0:
        fail("README.md:%d: the command lines do not parse" % line)
    for path in re.findall(r"\b((?:tools|bench)/[\w./-]+)", text):
        if not os.path.exists(os.path.join(source, path)):
            fail("README.md:%d: %s is not in the tree" % (line, path))
    for path in re.findall(r"\bbuild/([\w./-]+)/[\w.-]+\b", text):
        if not os.path.isdir(os.path.join(source, path)):
            fail("README.md:%d: build/%s has no source folder %s" % (line, path, path))


def check_tpx(text, line, port, mark=""):
    """The configuration reaches telnetd's log-in prompt; with mark, the file
    begins with that byte-order mark, as editors on some systems write it."""
    name = "tpx%d%s" % (line, "-marked" if mark else "")
    folder = fresh_config(name)
    open(os.path.join(folder, "default.tpx"), "w", encoding="utf-8").write(mark + with_port(text, port, line))
    status, _, err = run_session(folder, ["--wait-for", "login:", "--timeout", "20"], name)
    if status != 0 or messages(err):
        fail("README.md:%d: the configuration%s did not reach telnetd's log-in prompt (exit %d)" %
             (line, " with a byte-order mark in front" if mark else "", status), err)


def check_autologin(text, line, macro, port):
    folder = fresh_config("autologin")
    name = re.search(r"^autologinMacroHash=(.*)$", text, re.M)
    if not name:
        fail("README.md:%d: the configuration names no macro" % line)
    open(os.path.join(folder, "default.tpx"), "w").write(with_port(text, port, line))
    open(os.path.join(folder, "macros", name.group(1).strip()), "w").write(macro)
    status, _, err = run_session(folder, ["--wait-for", os.path.expanduser("~" + USER), "--timeout", "25"], "autologin")
    if status != 0 or messages(err):
        fail("README.md:%d: the macro did not log %s in and type its command (exit %d)" % (line, USER, status), err)


def check_rules(text, line, tpx, port):
    folder = fresh_config("rules")
    try:
        document = json.loads(text)
    except ValueError as error:
        fail("README.md:%d: the rule document does not parse: %s" % (line, error))
    shown = [item["text"] for screen in document.get("screens", []) for destination in screen.get("destinations", [])
             for item in destination.get("rewrite", []) if "text" in item]
    if not shown:
        fail("README.md:%d: the rule document shows no rewrite item" % line)
    open(os.path.join(folder, "default.tpx"), "w").write(with_port(tpx, port, line))
    open(os.path.join(folder, "macros", "matching-login.json"), "w").write(text)
    mirror = os.path.join(home, "mirror.txt")
    args = ["--wait-for", "Password", "--timeout", "20", "--mirror"]
    for item in shown:
        args += ["--wait-for", item, "--timeout", "20"]
    status, _, err = run_session(folder, args + ["--dump-mirror", mirror], "rules")
    if status != 0 or messages(err):
        fail("README.md:%d: the rule document did not type the name and show its items (exit %d)" % (line, status),
             err, mirror)


def start_broker():
    """A mosquitto on a free port of 127.0.0.1; its port and log file."""
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    log = os.path.join(home, "broker.log")
    conf = os.path.join(home, "broker.conf")
    open(conf, "w").write("listener %d 127.0.0.1\nallow_anonymous true\nuser root\nlog_type all\nlog_dest file %s\n" %
                          (port, log))
    broker = subprocess.Popen(["mosquitto", "-c", conf], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.STDOUT)
    started.append(broker)
    if not wait_for_text(log, "Opening ipv4 listen socket on port %d" % port, broker):
        fail("mosquitto did not start on port %d" % port, log)
    return port, log


def wait_for_text(path, text, process, seconds=60):
    """Polls the file until it holds text, while process runs."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and process.poll() is None:
        if os.path.exists(path) and text in open(path, encoding="utf-8", errors="replace").read():
            return True
        time.sleep(0.05)
    return False


def with_broker_port(text, port, line, pattern):
    """The block with the broker's port it names replaced by the test's."""
    named = re.compile(pattern % BROKER_PORT, re.M)
    if not named.search(text):
        fail("README.md:%d: the block names no broker on port %d" % (line, BROKER_PORT))
    return named.sub(lambda match: match.group(0).replace(str(BROKER_PORT), str(port)), text)


def saved_name(line):
    """The file name the text right before the block at line says to save it
    under (`~/.config/Quillon-ZEL/NAME`)."""
    before = open(readme, encoding="utf-8").read().split("\n")[max(0, line - 8):line - 1]
    named = re.findall(r"`~/\.config/Quillon-ZEL/([\w.-]+\.tpx)`", "\n".join(before))
    if len(named) != 1:
        fail("README.md:%d: the text before the configuration does not name one file to save it as" % line)
    return named[0]


def check_mqtt(tpx, tpx_line, rules, rules_line, publish, publish_line, port):
    """After a first start, the configuration saved where the README says and
    chosen in the settings editor with Connect: the session connects to the
    broker as the rule document says, and the message the command publishes
    is typed into telnetd."""
    folder = fresh_config("mqtt")
    status, _, err = run_session(folder, [], "mqtt-first-start")
    if status != 0 or messages(err) or not os.path.exists(os.path.join(folder, "default.tpx")):
        fail("the first start did not write default.tpx (exit %d)" % status, err)
    title = re.search(r"^ConfigTitle=(.+)$", tpx, re.M)
    if not title:
        fail("README.md:%d: the configuration has no ConfigTitle to find its row by" % tpx_line)
    broker_port, log = start_broker()
    topic = re.search(r"^mqtttopic=(.+)$", tpx, re.M)
    if not topic:
        fail("README.md:%d: the configuration names no topic" % tpx_line)
    text = with_broker_port(with_port(tpx, port, tpx_line), broker_port, tpx_line, r"^mqttbroker=mqtt://[^:\n]*:%d$")
    command = with_broker_port(publish, broker_port, publish_line, r"-p %d\b")
    if topic.group(1).strip() not in command:
        fail("README.md:%d: the command does not publish to the topic %s" % (publish_line, topic.group(1)))
    message = re.search(r"-m (\S+)", command)
    if not message:
        fail("README.md:%d: the command publishes no one-word message (-m WORD)" % publish_line)
    try:
        json.loads(rules)
    except ValueError as error:
        fail("README.md:%d: the rule document does not parse: %s" % (rules_line, error))
    open(os.path.join(folder, saved_name(tpx_line)), "w").write(text)
    open(os.path.join(folder, "macros", "matching-mqtt.json"), "w").write(rules)
    # Its row in File > Preferences, by the title it shows.
    listing = os.path.join(home, "mqtt-rows.txt")
    open(listing, "w").write("rows\nend cancel\n")
    status, out, err = run_session(folder, ["--edit-script", listing], "mqtt-rows")
    rows = [row for row in re.findall(r"^row (\d+) (.*)$", open(out, encoding="utf-8").read(), re.M)
            if "&nbsp;%s<br>" % title.group(1).strip() in row[1]]
    if status != 0 or len(rows) != 1:
        fail("README.md:%d: the editor lists no one row titled %s (exit %d)" % (tpx_line, title.group(1), status),
             out, err)
    connect = os.path.join(home, "mqtt-connect.txt")
    open(connect, "w").write("row %s\nend connect\n" % rows[0][0])
    out, err, dump = os.path.join(home, "mqtt.out"), os.path.join(home, "mqtt.err"), os.path.join(home, "mqtt.dump")
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.dirname(folder), XDG_DATA_HOME=os.path.join(home, "mqtt-data"),
               QT_QPA_PLATFORM="offscreen")
    with open(out, "wb") as o, open(err, "wb") as e:
        # The message shows where it was typed, then the host answers it.
        session = subprocess.Popen([program, "--messages", "--dump", dump, "--edit-script", connect,
                                    "--wait-for", "login: " + message.group(1),
                                    "--timeout", "60", "--wait-for", "Password", "--timeout", "60"], stdout=o,
                                   stderr=e, env=env)
    started.append(session)
    # A message published before the session subscribed is not delivered,
    # and one typed before the log-in prompt shows stands in front of it.
    if not wait_for_text(log, "Received SUBSCRIBE from", session):
        fail("README.md:%d: the session did not subscribe to the broker (README.md:%d)" % (rules_line, tpx_line), err,
             log)
    if not wait_for_text(dump, "login:", session):
        fail("README.md:%d: the session did not show telnetd's log-in prompt" % tpx_line, err, dump)
    if subprocess.run(["bash", "-c", command], timeout=60).returncode != 0:
        fail("README.md:%d: the command did not publish" % publish_line, log)
    status = session.wait(timeout=120)
    if status != 0 or messages(err):
        fail("README.md:%d: the published message did not reach telnetd's log-in (exit %d)" % (publish_line, status),
             err, log)


def check_keymap(text, line, tpx, tpx_line):
    folder = fresh_config("keymap")
    try:
        bindings = json.loads(text)
    except ValueError as error:
        fail("README.md:%d: the key map does not parse: %s" % (line, error))
    log = os.path.join(home, "received")
    peer, port = start_peer(["python3", text_peer, "--log", log])
    open(os.path.join(folder, "default.tpx"), "w").write(with_port(tpx, port, line))
    open(os.path.join(folder, "macros", "keymap.json"), "w").write(text)
    args, want = ["--wait-for", "second line", "--timeout", "20"], ""
    for key, value in bindings.items():
        named = re.match(r"^<(F\d+)>$", key)
        if not named:
            fail("README.md:%d: this test presses only <Fn> keys, not %s" % (line, key))
        args += ["--key", named.group(1)]
        if isinstance(value, str):
            want += value
        elif isinstance(value, dict) and value.get("proc") == "SendUTF8String":
            want += value["args"]
        else:
            fail("README.md:%d: this test knows no binding like %s" % (line, json.dumps(value)))
    # An unbound key last: once it arrives, everything before it has.
    args += ["--type", "z"]
    want += "z"
    status, _, err = run_session(folder, args, "keymap")
    if status != 0:
        fail("README.md:%d: the key map's session with the configuration of README.md:%d did not run its keys "
             "(exit %d)" % (line, tpx_line, status), err)
    # The host ends with the connection; then its log is complete.
    peer.wait(timeout=20)
    # A Telnet client ends a Return with NUL or LF.
    got = open(log, "rb").read().replace(b"\r\0", b"\r").replace(b"\r\n", b"\r").decode("utf-8", "replace")
    if got != want:
        fail("README.md:%d: the keys sent %r, not %r" % (line, got, want), err)


try:
    found = blocks()
    kinds = {}
    for info, text, line in found:
        if info not in KNOWN:
            fail("README.md:%d: a fenced block tagged %r, which this test does not run" % (line, info))
        kinds.setdefault(info, []).append((text, line))
    for info in KNOWN:
        if info not in kinds:
            fail("README.md has no block tagged %r" % info)
    if len(kinds["text macro"]) != len(kinds["ini tpx-autologin"]):
        fail("README.md: each automatic log-in configuration comes with one macro")
    for text, line in kinds["sh not-run"]:
        check_commands(text, line)
    tpx, tpx_line = kinds["ini tpx"][0]
    for text, line in kinds["json keymap"]:
        check_keymap(text, line, tpx, tpx_line)

    telnetd = "/usr/sbin/telnetd"
    if not os.access(telnetd, os.X_OK) or os.getuid() != 0 or subprocess.run(["id", USER], capture_output=True).returncode:
        missing_peer("no %s, not root or no user %s: the examples that log in were not run" % (telnetd, USER))
    _, port = start_peer(["python3", acceptor, telnetd])
    for text, line in kinds["ini tpx"]:
        check_tpx(text, line, port)
        check_tpx(text, line, port, "\ufeff")
    for (text, line), (macro, _) in zip(kinds["ini tpx-autologin"], kinds["text macro"]):
        check_autologin(text, line, macro, port)
    for text, line in kinds["json rules"]:
        check_rules(text, line, tpx, port)
    if len(kinds["ini tpx-mqtt"]) != 1 or len(kinds["json rules-mqtt"]) != 1 or len(kinds["sh mqtt-publish"]) != 1:
        fail("README.md: the MQTT example is one configuration, one rule document and one command")
    if not shutil.which("mosquitto") or not shutil.which("mosquitto_pub"):
        missing_peer("no mosquitto or mosquitto_pub: the MQTT example was not run")
    check_mqtt(*kinds["ini tpx-mqtt"][0], *kinds["json rules-mqtt"][0], *kinds["sh mqtt-publish"][0], port)
    print("readme examples ok")
finally:
    for peer in started:
        if peer.poll() is None:
            peer.kill()
            peer.wait()
    shutil.rmtree(home, ignore_errors=True)
