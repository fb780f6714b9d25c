#!/usr/bin/env python3
"""Writes corpus/NAME.expected for each corpus/NAME.json: the document as
python3's json module reads it, written the way our writer writes it.

The differences that belong to our value model are applied here, on purpose:
integers outside the 32-bit range become floats, floats are single precision
printed with six significant digits (%g) and a negative zero as -0.0, a float
beyond the single range or an infinity is written as null, and members come in member-trie order (bytes
ascending, a name after the longer names it begins).

Run from anywhere:  python3 support/tests/data/json/make_expected.py
"""
import json
import math
import pathlib
import struct

FLT_MAX = struct.unpack('<f', b'\xff\xff\x7f\x7f')[0]


def write_float(x):
    if math.isinf(x) or math.isnan(x) or abs(x) > FLT_MAX:
        return 'null'
    single = struct.unpack('<f', struct.pack('<f', x))[0]
    if single == 0 and math.copysign(1.0, single) < 0:
        return '-0.0'  # keeps the sign through a second reading
    return '%g' % single


def write_text(text):
    out = bytearray(b'"')
    simple = {0x08: b'\\b', 0x09: b'\\t', 0x0A: b'\\n', 0x0C: b'\\f', 0x0D: b'\\r',
              0x22: b'\\"', 0x5C: b'\\\\'}
    for byte in text.encode('utf-8'):
        if byte in simple:
            out += simple[byte]
        elif byte < 0x20:
            out += b'\\u00%02x' % byte
        else:
            out.append(byte)
    out += b'"'
    return bytes(out)


def write(value):
    if value is None:
        return b'null'
    if value is True:
        return b'true'
    if value is False:
        return b'false'
    if isinstance(value, int):
        if -2**31 <= value < 2**31:
            return b'%d' % value
        try:
            return write_float(float(value)).encode()
        except OverflowError:
            return b'null'
    if isinstance(value, float):
        return write_float(value).encode()
    if isinstance(value, str):
        return write_text(value)
    if isinstance(value, list):
        return b'[' + b','.join(write(v) for v in value) + b']'
    names = sorted(value, key=lambda name: name.encode('utf-8') + b'\xff')
    return b'{' + b','.join(write_text(n) + b':' + write(value[n]) for n in names) + b'}'


def main():
    corpus = pathlib.Path(__file__).resolve().parent / 'corpus'
    for source in sorted(corpus.glob('*.json')):
        value = json.loads(source.read_bytes().decode('utf-8'))
        source.with_suffix('.expected').write_bytes(write(value) + b'\n')


if __name__ == '__main__':
    main()
