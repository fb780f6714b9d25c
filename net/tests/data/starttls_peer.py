#!/usr/bin/env python3
"""A Telnet host that offers STARTTLS, for the connection tests. Accepts one
connection on a free port of 127.0.0.1, sends IAC DO START_TLS, reads plain
bytes until the client's IAC SB START_TLS FOLLOWS IAC SE, answers with its
own FOLLOWS and then, by --mode:
  tls      runs the server side of the TLS handshake and sends --banner
           encrypted, then logs what the client sends until it closes
  garbage  sends plain text instead of a handshake
  close    closes the connection instead of a handshake
  notify   as tls, then ends TLS with a close notify after the banner
Prints on standard output: "PORT n" once listening, "PLAIN hex" with every
byte received before its FOLLOWS, "TLS version" or "TLS failed: reason",
"DATA hex" with the decrypted bytes received, and "DONE" at the end.
"""
import argparse
import socket
import ssl
import time

parser = argparse.ArgumentParser()
parser.add_argument("--cert")
parser.add_argument("--key")
parser.add_argument("--mode", default="tls")
parser.add_argument("--banner", default="Welcome over TLS\r\n")
args = parser.parse_args()

FOLLOWS = bytes([255, 250, 46, 1, 255, 240])

listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(1)
listener.settimeout(60)
print("PORT %d" % listener.getsockname()[1], flush=True)
connection, _ = listener.accept()
listener.close()
connection.settimeout(30)
connection.sendall(bytes([255, 253, 46]))

# One byte at a time, so that nothing of a handshake is taken as plain text.
plain = b""
while not plain.endswith(FOLLOWS):
    try:
        byte = connection.recv(1)
    except (ConnectionResetError, socket.timeout):
        byte = b""
    if not byte:
        break
    plain += byte
print("PLAIN " + plain.hex(" "), flush=True)

if plain.endswith(FOLLOWS):
    connection.sendall(FOLLOWS)
    if args.mode == "garbage":
        connection.sendall(b"HTTP/1.0 400 Bad Request\r\n\r\n")
        time.sleep(2)
    elif args.mode in ("tls", "notify"):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        try:
            tls = context.wrap_socket(connection, server_side=True)
        except (ssl.SSLError, OSError) as error:
            print("TLS failed: %s" % error, flush=True)
        else:
            print("TLS " + tls.version(), flush=True)
            try:
                tls.sendall(args.banner.encode())
            except (ssl.SSLError, OSError):
                pass  # the client refused the certificate and left
            if args.mode == "notify":
                time.sleep(0.5)
                tls.settimeout(2)
                try:
                    tls.unwrap()
                except (ssl.SSLError, OSError, socket.timeout):
                    pass
            received = b""
            while args.mode == "tls":
                try:
                    data = tls.recv(4096)
                except (ssl.SSLError, OSError, socket.timeout):
                    break
                if not data:
                    break
                received += data
            print("DATA " + received.hex(" "), flush=True)
connection.close()
print("DONE", flush=True)
