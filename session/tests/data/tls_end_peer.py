#!/usr/bin/env python3
"""A TLS host (TLS from the first byte) that sends one line and then ends the
session in the way --mode names, for the tests of how an end is reported.
Accepts one connection on a free port of 127.0.0.1 and prints "PORT n"; the
records are built in memory, so each end is exactly what its mode says:
  notify  a close notify, then the end of the TCP stream (an orderly end)
  close   the end of the TCP stream without a close notify
  cut     the first half of one more record, then the end of the TCP stream
Prints "SENT" once the line has gone out and "DONE" at the end.
"""
import argparse
import socket
import ssl

parser = argparse.ArgumentParser()
parser.add_argument("--cert")
parser.add_argument("--key")
parser.add_argument("--mode", choices=("notify", "close", "cut"))
parser.add_argument("--text", default="Goodbye from TLS\r\n")
args = parser.parse_args()

listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.bind(("127.0.0.1", 0))
listener.listen(1)
listener.settimeout(60)
print("PORT %d" % listener.getsockname()[1], flush=True)
connection, _ = listener.accept()
listener.close()
connection.settimeout(30)

context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(args.cert, args.key)
incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
tls = context.wrap_bio(incoming, outgoing, server_side=True)


def flush():
    data = outgoing.read()
    if data:
        connection.sendall(data)


while True:
    try:
        tls.do_handshake()
        break
    except ssl.SSLWantReadError:
        flush()
        data = connection.recv(65536)
        if not data:
            raise SystemExit("the client left during the handshake")
        incoming.write(data)
flush()

tls.write(args.text.encode())
flush()
print("SENT", flush=True)
if args.mode == "notify":
    try:
        tls.unwrap()
    except ssl.SSLWantReadError:
        pass  # the client's own close notify is not waited for
    flush()
elif args.mode == "cut":
    tls.write(b"this record never arrives whole\r\n")
    record = outgoing.read()
    connection.sendall(record[:len(record) // 2])
connection.shutdown(socket.SHUT_WR)
# The client's close, so the end is not a reset from a socket closed with
# unread data.
try:
    while connection.recv(65536):
        pass
except OSError:
    pass
connection.close()
print("DONE", flush=True)
