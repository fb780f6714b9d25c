#!/usr/bin/env python3
"""Shows host records as s3270 shows them, for comparison with the engine.

Starts loopback_host.py (beside this script) on a free port of 127.0.0.1
with the records file, connects s3270 in script mode, waits until the host
has seen every record taken, and prints what s3270 reports:
  cursor ROW COL        (0-based, from Query(Cursor))
  the screen rows       (from Ascii(), trailing blanks removed)
  fields                (then one line per field attribute, from ReadBuffer(Ascii))
  ADDR ATTR             (address in decimal, attribute byte in hex)
  > HEX                 (with --replies: every record s3270 sent, the answers
                         to read commands among the records and to --actions,
                         without IAC EOR, 0xFF undoubled)
Exit status 2 when s3270 is missing, 1 on any other failure.
"""
import argparse
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def s3270_command(model, extended, codepage):
    s3270 = shutil.which("s3270")
    if not s3270:
        return None
    name = "3278-%d" % model + ("-E" if extended else "")
    command = [s3270, "-model", name, "-utf8"]
    if codepage:
        command += ["-codepage", codepage]
    return command


def run(args):
    command = s3270_command(args.model, args.ext or args.tn3270e, args.codepage)
    if not command:
        sys.stderr.write("s3270 is not installed\n")
        return 2
    host_args = [sys.executable, os.path.join(HERE, "loopback_host.py"), args.records]
    if args.tn3270e:
        host_args.append("--tn3270e")
    host = subprocess.Popen(host_args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    client = None
    try:
        line = host.stdout.readline().strip()
        if not line.startswith("port "):
            sys.stderr.write("host did not start: %r\n" % line)
            return 1
        port = int(line.split()[1])
        client = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, text=True, encoding="utf-8", errors="replace")
        client.stdin.write("Connect(127.0.0.1:%d)\n" % port)
        client.stdin.flush()
        line = host.stdout.readline().strip()
        if line != "sent":
            sys.stderr.write("host: %r\n" % line)
            return 1
        # Keyboard actions: the case's own ("#> ACTION" lines) and those given
        # with --actions, after the records.
        actions = [l[3:].strip() for l in open(args.records) if l.startswith("#> ")] + args.actions
        client.stdin.write("".join(action + "\n" for action in actions))
        client.stdin.flush()
        # The host's later records ("#< ") answer what s3270 sends; the
        # screen is read once s3270 has taken the last of them.
        later = sum(1 for l in open(args.records) if l.startswith("#< "))
        seen = []
        while later:
            line = host.stdout.readline()
            if not line:
                break
            seen.append(line)
            if line.strip() == "after":
                later -= 1
        client.stdin.write("Ascii()\nQuery(Cursor)\nReadBuffer(Ascii)\nQuit()\n")
        client.stdin.flush()
        output, _ = client.communicate(timeout=20)
        # The host ends when s3270 leaves; what it printed until then are the
        # records s3270 sent.
        try:
            host.wait(timeout=10)
        except subprocess.TimeoutExpired:
            pass
        printed = "".join(seen) + host.stdout.read()
        replies = [line[2:].strip() for line in printed.split("\n") if line.startswith("< ")]
    finally:
        if client and client.poll() is None:
            client.kill()
            client.wait()
        if host.poll() is None:
            host.stdin.close()
            try:
                host.wait(timeout=5)
            except subprocess.TimeoutExpired:
                host.kill()
                host.wait()
    answers = []
    data = []
    for line in output.split("\n"):
        if line.startswith("data: "):
            data.append(line[6:])
        elif line == "data:":
            data.append("")
        elif line in ("ok", "error"):
            answers.append((line, data))
            data = []
    # Connect, the actions, Ascii, Query(Cursor), ReadBuffer.
    # An action may be refused (typing into a protected field is, for
    # s3270 too); the connect and the three reads must answer.
    count = 4 + len(actions)
    if len(answers) < count or any(status != "ok" for status, _ in [answers[0]] + answers[count - 3:count]):
        sys.stderr.write("s3270 answered:\n%s\n" % output)
        return 1
    screen, cursor, buffer = (lines for _, lines in answers[count - 3:count])
    row, col = cursor[0].split()
    print("cursor %s %s" % (row, col))
    for text in screen:
        print(text.rstrip(" "))
    print("fields")
    address = 0
    for text in buffer:
        for token in text.split(" "):
            if not token:
                continue
            if token.startswith("SF("):
                for pair in token[3:-1].split(","):
                    kind, value = pair.split("=")
                    if kind == "c0":
                        print("%d %s" % (address, value))
            address += 1
    if args.replies:
        for reply in replies:
            print("> " + " ".join(reply[i:i + 2] for i in range(0, len(reply), 2)))
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("records")
    parser.add_argument("--model", type=int, default=2)
    parser.add_argument("--tn3270e", action="store_true")
    parser.add_argument("--ext", action="store_true", help="a model with extended attributes (-E)")
    parser.add_argument("--codepage", default="")
    parser.add_argument("--replies", action="store_true", help="then the records s3270 sent")
    parser.add_argument("--actions", action="append", default=[], help="an s3270 action run after the records")
    return run(parser.parse_args())


if __name__ == "__main__":
    sys.exit(main())
