#!/usr/bin/env python3
"""Shows host records as s3270 shows them, for comparison with the engine.

Starts loopback_host.py (beside this script) on a free port of 127.0.0.1
with the records file, connects s3270 in script mode, waits until the host
has seen every record taken, and prints what s3270 reports:
  cursor ROW COL        (0-based, from Query(Cursor))
  the screen rows       (from Ascii(), trailing blanks removed)
  fields                (then one line per field attribute, from ReadBuffer(Ascii))
  ADDR ATTR             (address in decimal, attribute byte in hex)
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
        client.stdin.write("Ascii()\nQuery(Cursor)\nReadBuffer(Ascii)\nQuit()\n")
        client.stdin.flush()
        output, _ = client.communicate(timeout=20)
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
    # Connect, Ascii, Query(Cursor), ReadBuffer.
    if len(answers) < 4 or any(status != "ok" for status, _ in answers[:4]):
        sys.stderr.write("s3270 answered:\n%s\n" % output)
        return 1
    screen, cursor, buffer = (lines for _, lines in answers[1:4])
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
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("records")
    parser.add_argument("--model", type=int, default=2)
    parser.add_argument("--tn3270e", action="store_true")
    parser.add_argument("--ext", action="store_true", help="a model with extended attributes (-E)")
    parser.add_argument("--codepage", default="")
    return run(parser.parse_args())


if __name__ == "__main__":
    sys.exit(main())
