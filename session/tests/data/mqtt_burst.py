#!/usr/bin/env python3
"""Publishes a burst of QoS 0 messages to an MQTT broker on 127.0.0.1 in one
write, so that they reach a subscriber together.

usage: mqtt_burst.py PORT TOPIC MESSAGE...
Exits 0 once the broker accepted the connection and the burst was written,
1 otherwise.
"""
import socket
import sys


def remaining_length(n):
    out = b""
    while True:
        byte = n & 0x7F
        n >>= 7
        out += bytes([byte | (0x80 if n else 0)])
        if not n:
            return out


def packet(first, body):
    return bytes([first]) + remaining_length(len(body)) + body


def text(value):
    data = value.encode()
    return len(data).to_bytes(2, "big") + data


port, topic, messages = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
connection = socket.create_connection(("127.0.0.1", port), timeout=10)
# CONNECT: protocol "MQTT" level 4, clean session, keep-alive 60 s.
connection.sendall(packet(0x10, text("MQTT") + bytes([4, 2, 0, 60]) + text("zelburst")))
connack = connection.recv(4)
if len(connack) < 4 or connack[0] != 0x20 or connack[3] != 0:
    sys.exit(1)
burst = b"".join(packet(0x30, text(topic) + message.encode()) for message in messages)
connection.sendall(burst + packet(0xE0, b""))
connection.close()
