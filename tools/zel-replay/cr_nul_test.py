#!/usr/bin/env python3
"""NUL is a host's fill: a Telnet host sends its bare carriage return as
CR NUL. In each emulation zel-replay prints the row "abc", CR NUL, "X" as
"Xbc", and its --png picture is that of "Xbc" written without the NUL.
Usage: cr_nul_test.py PATH-TO-ZEL-REPLAY"""
import os
import subprocess
import sys
import tempfile

replay = sys.argv[1]
EMULATIONS = ['TTY', 'PCTERM', 'WYSE50', 'WYSE60', 'ADM1', 'VT220', 'IBM3101']
WITH_NUL = b'abc\r\x00X\r\n'
PLAIN = b'Xbc\r\n'


def draw(folder, emulation, host, name):
    """The PNG's bytes and the first screen row zel-replay prints."""
    png = os.path.join(folder, name + '.png')
    run = subprocess.run([replay, '--emu', emulation, '--rows', '2', '--cols', '10', '--png', png],
                         input=host, capture_output=True)
    if run.returncode != 0:
        print('%s: exit %d: %s' % (name, run.returncode, run.stderr.decode('utf-8', 'replace')))
        sys.exit(1)
    with open(png, 'rb') as picture:
        return picture.read(), run.stdout.decode('utf-8', 'replace').split('\n')[1]


failures = []
with tempfile.TemporaryDirectory() as folder:
    for emulation in EMULATIONS:
        picture, row = draw(folder, emulation, WITH_NUL, emulation)
        plain, _ = draw(folder, emulation, PLAIN, emulation + '-plain')
        if row != 'Xbc':
            failures.append('%s: the row reads %r, not %r' % (emulation, row, 'Xbc'))
        elif picture != plain:
            failures.append('%s: the row is drawn other than "Xbc" written without the NUL' % emulation)

for failure in failures:
    print(failure)
if failures:
    sys.exit(1)
print('cr nul ok')
