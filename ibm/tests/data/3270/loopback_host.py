#!/usr/bin/env python3
"""A loopback TN3270 host for the 3270 engine's tests.

Listens on 127.0.0.1 (port 0 unless --port), prints "port N" on standard
output, accepts one client, agrees TTYPE, BINARY and EOR (or, with --tn3270e,
TN3270E with the device type the client asks for and no functions), sends the
host records read from a file (one record per line as hex, blanks and '#'
comments ignored), each framed as a host frames it: 0xFF doubled, a TN3270E
header in front when agreed, IAC EOR after. Then it asks the client for a
timing mark; when the answer arrives every record before it has been taken,
and the script prints "sent" on standard output. From then on every record
the client sends is printed as "< HEX" (without the IAC EOR, 0xFF undoubled)
until the client leaves or standard input closes.

With --clients N the host keeps its port for N clients one after another,
each served the same records ("sent" is printed for each); when a client
leaves, or a line "next" on standard input closes its connection as a host
that ends the session does, the host waits for the next client.

Lines "#< HEX" of the file are records the host sends later, one for each
record the client sends after "sent" (the host's answer to a key, or a read
command after it); when the client has taken each of them (a timing mark
again) the host prints "after".

The host sets no time of its own: it waits for its client as long as its
standard input stays open, and the test that started it bounds its waits
and closes that input. A host that gave up after a silence of its own ended
the session of a test still grabbing its window on a loaded machine, and
the keys typed then went nowhere.
"""
import argparse
import select
import socket
import sys

IAC, DONT, DO, WONT, WILL, SB, SE, EOR_CMD = 255, 254, 253, 252, 251, 250, 240, 239
BINARY, TM, TTYPE, EOR_OPT, TN3270E = 0, 6, 24, 25, 40
TN3270E_ASSOCIATE, TN3270E_CONNECT, TN3270E_DEVICE_TYPE = 0, 1, 2
TN3270E_FUNCTIONS, TN3270E_IS, TN3270E_REASON, TN3270E_REJECT = 3, 4, 5, 6
TN3270E_REQUEST, TN3270E_SEND = 7, 8


def out(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


class Telnet:
    """Reads Telnet commands, sub-negotiations and records from the client."""

    def __init__(self, conn):
        self.conn = conn
        self.pending = bytearray()
        self.events = []
        self.record = bytearray()
        self.state = "data"
        self.sb = bytearray()
        self.early = []

    def send(self, data):
        self.conn.sendall(bytes(data))

    def feed(self, data):
        for byte in data:
            if self.state == "data":
                if byte == IAC:
                    self.state = "iac"
                else:
                    self.record.append(byte)
            elif self.state == "iac":
                if byte == IAC:
                    self.record.append(IAC)
                    self.state = "data"
                elif byte == EOR_CMD:
                    self.events.append(("record", bytes(self.record)))
                    self.record = bytearray()
                    self.state = "data"
                elif byte in (DO, DONT, WILL, WONT):
                    self.verb = byte
                    self.state = "option"
                elif byte == SB:
                    self.sb = bytearray()
                    self.state = "sb"
                else:
                    self.state = "data"
            elif self.state == "option":
                self.events.append(("option", self.verb, byte))
                self.state = "data"
            elif self.state == "sb":
                if byte == IAC:
                    self.state = "sb_iac"
                else:
                    self.sb.append(byte)
            elif self.state == "sb_iac":
                if byte == SE:
                    self.events.append(("sb", bytes(self.sb)))
                    self.state = "data"
                else:
                    self.sb.append(byte)
                    self.state = "sb"

    def next_event(self):
        while not self.events:
            ready, _, _ = select.select([self.conn, sys.stdin], [], [])
            if sys.stdin in ready and not sys.stdin.readline():
                raise EOFError("standard input closed")
            if self.conn not in ready:
                continue
            data = self.conn.recv(4096)
            if not data:
                raise EOFError("client left")
            self.feed(data)
        return self.events.pop(0)

    def expect(self, predicate):
        while True:
            event = self.next_event()
            if predicate(event):
                return event
            # A reply to a read command among the records is kept for later.
            if event[0] == "record":
                self.early.append(event)


def negotiate(tel, tn3270e):
    if tn3270e:
        tel.send([IAC, DO, TN3270E])
        event = tel.expect(lambda e: e[0] == "option" and e[2] == TN3270E)
        if event[1] != WILL:
            raise RuntimeError("client refuses TN3270E")
        tel.send([IAC, SB, TN3270E, TN3270E_SEND, TN3270E_DEVICE_TYPE, IAC, SE])
        event = tel.expect(lambda e: e[0] == "sb" and e[1][:1] == bytes([TN3270E]))
        body = event[1]
        # DEVICE-TYPE REQUEST <type> [CONNECT <lu> | ASSOCIATE <lu>]
        device = body[3:]
        for stop in (TN3270E_CONNECT, TN3270E_ASSOCIATE):
            if stop in device:
                device = device[: device.index(stop)]
        tel.send(bytes([IAC, SB, TN3270E, TN3270E_DEVICE_TYPE, TN3270E_IS]) + device +
                 bytes([TN3270E_CONNECT]) + b"LOOPLU" + bytes([IAC, SE]))
        tel.send([IAC, SB, TN3270E, TN3270E_FUNCTIONS, TN3270E_REQUEST, IAC, SE])
        event = tel.expect(lambda e: e[0] == "sb" and e[1][:2] == bytes([TN3270E, TN3270E_FUNCTIONS]))
        if event[1][2] == TN3270E_REQUEST:
            tel.send([IAC, SB, TN3270E, TN3270E_FUNCTIONS, TN3270E_IS, IAC, SE])
        return
    tel.send([IAC, DO, TTYPE])
    tel.expect(lambda e: e[0] == "option" and e[2] == TTYPE)
    tel.send([IAC, SB, TTYPE, 1, IAC, SE])
    tel.expect(lambda e: e[0] == "sb" and e[1][:1] == bytes([TTYPE]))
    tel.send([IAC, DO, EOR_OPT, IAC, WILL, EOR_OPT, IAC, DO, BINARY, IAC, WILL, BINARY])
    agreed = set()
    while len(agreed) < 4:
        event = tel.next_event()
        if event[0] == "option" and event[2] in (EOR_OPT, BINARY):
            agreed.add((event[1], event[2]))


def frame(record, tn3270e, sequence):
    data = bytes(record)
    if tn3270e:
        data = bytes([0, 0, 0, (sequence >> 8) & 0xFF, sequence & 0xFF]) + data
    return data.replace(b"\xff", b"\xff\xff") + bytes([IAC, EOR_CMD])


def read_after(path):
    with open(path) as handle:
        return [bytes.fromhex(line[3:].split("#", 1)[0].strip()) for line in handle if line.startswith("#< ")]


def read_records(path):
    records = []
    with open(path) as handle:
        for line in handle:
            line = line.split("#", 1)[0].strip()
            if line:
                records.append(bytes.fromhex(line))
    return records


def serve(conn, tn3270e, records, after):
    """One client's session: "next" when the client left or a line "next"
    on standard input ended it, else the script's exit status (standard
    input closed, or an error)."""
    tel = Telnet(conn)
    try:
        negotiate(tel, tn3270e)
        for sequence, record in enumerate(records):
            tel.send(frame(record, tn3270e, sequence))
        tel.send([IAC, DO, TM])
        tel.expect(lambda e: e[0] == "option" and e[2] == TM)
        out("sent")
        sequence = len(records)
        # Timing marks asked for after a later record and not yet answered.
        marks = 0

        def handle(events):
            nonlocal sequence, marks
            for event in events:
                if event[0] == "record":
                    out("< " + event[1].hex())
                    if after:
                        tel.send(frame(after.pop(0), tn3270e, sequence) + bytes([IAC, DO, TM]))
                        sequence += 1
                        marks += 1
                elif event[0] == "option" and event[2] == TM and marks:
                    marks -= 1
                    out("after")

        events = tel.early + tel.events
        tel.early = []
        tel.events = []
        handle(events)
        while True:
            ready, _, _ = select.select([conn, sys.stdin], [], [])
            if sys.stdin in ready:
                line = sys.stdin.readline()
                if not line:
                    break
                if line.strip() == "next":
                    return "next"
            if conn in ready:
                data = conn.recv(4096)
                if not data:
                    return "next"
                tel.feed(data)
                events = tel.events
                tel.events = []
                handle(events)
    except (EOFError, RuntimeError, OSError) as error:
        out("error %s" % error)
        return 1
    finally:
        conn.close()
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("records")
    parser.add_argument("--tn3270e", action="store_true")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--clients", type=int, default=1)
    args = parser.parse_args()
    records = read_records(args.records)

    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", args.port))
    server.listen(1)
    out("port %d" % server.getsockname()[1])
    for client in range(args.clients):
        ready, _, _ = select.select([server, sys.stdin], [], [])
        while server not in ready:
            if not sys.stdin.readline():
                return 1
            ready, _, _ = select.select([server, sys.stdin], [], [])
        conn, _ = server.accept()
        # The port stays the host's until its last client has come.
        if client == args.clients - 1:
            server.close()
        result = serve(conn, args.tn3270e, records, read_after(args.records))
        if result != "next":
            return result
    return 0


if __name__ == "__main__":
    sys.exit(main())
