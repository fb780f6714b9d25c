#!/usr/bin/env python3
"""zel-replay --title: what a host sends inside a control string (a title, a
device control string, an APC, PM or SOS string) never reaches the screen,
and the title keeps every character of it, in a UTF-8 session and in one of
single bytes (--charset), where it reads as the screen reads the same bytes.
The picture of a prompt that sets the title is the picture of the same
prompt alone.
Usage: control_strings_test.py PATH-TO-ZEL-REPLAY"""
import os
import subprocess
import sys
import tempfile

replay = sys.argv[1]
ROWS, COLS = 2, 40

FOLDER = 'T\u00e9l\u00e9chargements'.encode()
PROMPT = b'zeltest@deb:~/' + FOLDER + b'$ '
TITLE = b'\x1b]0;zeltest@deb: ~/' + FOLDER + b'\x07'

# name, emulation, --charset (None: UTF-8), host bytes, screen rows, title
# (None: the host set none).
CASES = [
    ('prompt_sets_title', 'VT220', None, TITLE + PROMPT, [PROMPT.rstrip(), b''],
     b'zeltest@deb: ~/' + FOLDER),
    ('cjk_title', 'VT220', None, '\x1b]0;\u6807\u9898\x07'.encode(), [b'', b''], '\u6807\u9898'.encode()),
    ('invalid_utf8_in_title', 'VT220', None, b'\x1b]2;A\xc3\x28B\x07', [b'', b''], 'A\ufffd(B'.encode()),
    ('c1_from_utf8_in_title', 'VT220', None, b'\x1b]2;A\xc2\x9bB\x07', [b'', b''], b'AB'),
    ('dcs_string', 'VT220', None, '\x1bPq\u00e9\u4e2d\x1b\\ok'.encode(), [b'ok', b''], None),
    ('apc_pm_sos', 'VT220', None, '\x1b_\u00e9\x1b\\a\x1b^\u4e2d\x1b\\b\x1bXx\x1b\\c'.encode(), [b'abc', b''],
     None),
    # A single-byte session reads a title's bytes as its screen reads them, in
    # its code page, and the title keeps them as UTF-8.
    ('single_byte_session', 'VT220', 'ISO-8859-1', b'\x1b]0;zeltest@deb: ~/T\xe9l\xe9chargements\x07ok',
     [b'ok', b''], b'zeltest@deb: ~/' + FOLDER),
    ('eight_bit_title_1252', 'VT220', '1252', b'\x1b]0;T1 A\xe9B\x07plain: A\xe9B', ['plain: A\u00e9B'.encode(), b''],
     'T1 A\u00e9B'.encode()),
    ('eight_bit_title_437', 'ANSI', '437', b'\x1b]0;T1 A\xe9B\x07plain: A\xe9B', ['plain: A\u0398B'.encode(), b''],
     'T1 A\u0398B'.encode()),
    ('eight_bit_apc', 'VT220', 'ISO-8859-1', b'\x9fhidden\x9cok', [b'ok', b''], None),
]


def replay_run(folder, name, emulation, charset, host, png=False):
    """zel-replay's output lines and, with png, the picture's bytes."""
    arguments = [replay, '--emu', emulation, '--rows', str(ROWS), '--cols', str(COLS), '--title']
    if charset:
        arguments += ['--charset', charset]
    picture = os.path.join(folder, name + '.png')
    if png:
        arguments += ['--png', picture]
    run = subprocess.run(arguments, input=host, capture_output=True)
    if run.returncode != 0:
        print('%s: exit %d: %s' % (name, run.returncode, run.stderr.decode('utf-8', 'replace')))
        sys.exit(1)
    lines = run.stdout.split(b'\n')
    return lines, (open(picture, 'rb').read() if png else None)


failures = []
with tempfile.TemporaryDirectory() as folder:
    for name, emulation, charset, host, rows, title in CASES:
        lines, _ = replay_run(folder, name, emulation, charset, host)
        shown = lines[1:1 + ROWS]
        if shown != rows:
            failures.append('%s: the screen shows %r, not %r' % (name, shown, rows))
        wanted = b'title' if title is None else b'title ' + title
        if lines[1 + ROWS] != wanted:
            failures.append('%s: %r, not %r' % (name, lines[1 + ROWS], wanted))
    _, with_title = replay_run(folder, 'with_title', 'VT220', None, TITLE + PROMPT, png=True)
    _, alone = replay_run(folder, 'alone', 'VT220', None, PROMPT, png=True)
    if with_title != alone:
        failures.append('the prompt that sets the title is drawn other than the prompt alone')

for failure in failures:
    print(failure)
if failures:
    sys.exit(1)
print('control strings ok')
