#!/usr/bin/env python3
"""Output that ends on a full row keeps its last letter.

A host burst that ends exactly on a full row leaves the cursor waiting to
wrap; the repaint at the burst's end must not drop that wait, or the next
burst's first letter overwrites the row's last. With --bursts the rows, the
cursor and the --png picture are those of the same bytes read in one go.

A re-flow that fills the cursor's last row exactly puts the cursor of an
emulation that wraps at once where its own output would have: at the start
of the next row, not on the row's last letter.

Usage: full_row_wrap_test.py PATH-TO-ZEL-REPLAY"""
import os
import string
import subprocess
import sys
import tempfile

replay = sys.argv[1]

ROW = (string.ascii_lowercase + string.digits + string.ascii_uppercase + string.ascii_lowercase)[:80].encode()
# 4,096 bytes whose last row is full: 40 numbered lines and a short one
# scroll the frame away (it is given up and repainted at the burst's end),
# then 46 full rows.
BURST = b''.join(b'line %03d\r\n' % i for i in range(40)) + b'p' * 14 + b'\r\n' + ROW * 46
assert len(BURST) == 4096
AFTER = b'XYZ\r\n'

LETTERS = (string.ascii_lowercase * 5)[:120].encode()

failures = []


def run(args, host):
    done = subprocess.run([replay] + args, input=host, capture_output=True)
    if done.returncode != 0:
        failures.append('%s: exit %d: %s' % (' '.join(args), done.returncode,
                                               done.stderr.decode('utf-8', 'replace')))
        return []
    return done.stdout.decode('utf-8', 'replace').split('\n')


with tempfile.TemporaryDirectory() as folder:
    # Emulations that wait past the last column for the next character.
    for emulation in ['VT220', 'VT100', 'LINUX']:
        pictures = []
        outputs = []
        for bursts in (['--bursts'], []):
            png = os.path.join(folder, '%s%s.png' % (emulation, bursts and '-bursts' or ''))
            outputs.append(run(['--emu', emulation, '--rows', '24', '--cols', '80', '--png', png] + bursts,
                               BURST + AFTER))
            with open(png, 'rb') as picture:
                pictures.append(picture.read())
        lines = outputs[0]
        if len(lines) < 25:
            continue
        if lines[0] != 'cursor 23 0' or lines[22] != ROW.decode() or lines[23] != 'XYZ':
            failures.append('%s --bursts: %r then %r %r, not the full row then XYZ at cursor 23 0' %
                            (emulation, lines[0], lines[22], lines[23]))
        elif outputs[0] != outputs[1]:
            failures.append('%s: --bursts prints other rows than one read' % emulation)
        elif pictures[0] != pictures[1]:
            failures.append('%s: --bursts draws another picture than one read' % emulation)

    # Emulations that wrap as they write the last column: 120 letters over two
    # rows of 80, re-flowed to 60 columns, fill two rows exactly. The blank
    # rows below give the rows a re-flow grows by: the text stays on top.
    for emulation in ['TVI950', 'TVI925', 'TVI912', 'ADM1', 'WYSE50', 'WYCOL', 'ADDSVP', 'WYSE60', 'PCTERM',
                      'IBM3101', 'IBM3151', 'ANSI', 'SCOANSI', 'AT386']:
        lines = run(['--emu', emulation, '--rows', '24', '--cols', '80', '--resize', '24x60', '--scrollback'], LETTERS)
        cursor = [line for line in lines if line.startswith('cursor ')]
        if not cursor:
            continue
        at = lines.index(cursor[0])
        want = ('cursor 2 0', LETTERS[:60].decode(), LETTERS[60:].decode(), '')
        got = (cursor[0], lines[at + 1], lines[at + 2], lines[at + 3])
        if got != want:
            failures.append('%s: re-flowed to 60 columns: %r, not %r' % (emulation, got, want))

for failure in failures:
    print(failure)
if failures:
    sys.exit(1)
print('full row wrap ok')
