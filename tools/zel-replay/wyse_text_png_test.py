#!/usr/bin/env python3
"""zel-replay --png draws a Wyse-family screen's text as a VT220 screen's:
the same host text in each emulation of the Wyse 50 family and the Wyse 60
gives the VT220's picture pixel for pixel, and a horizontal and a vertical
line from the Wyse graphics set are the VT220's line-drawing characters.
Usage: wyse_text_png_test.py PATH-TO-ZEL-REPLAY"""
import os
import subprocess
import sys
import tempfile

replay = sys.argv[1]
ROWS, COLS = 3, 20
TEXT = b'hello world 123\r\nWyse 60 \x7e!@#\r\n'
WYSE = ['WYSE50', 'WYSE60', 'WYSE60-25', 'WYCOL', 'TVI950', 'TVI925', 'TVI912', 'ADM1', 'ADDSVP']
# The VT220's DEC graphics q and x; the Wyse graphics set's ":" and "6"
# (shifted one character at a time by ESC H, or held by ESC $ until ESC %),
# and the TeleVideo set's "k" and "j".
LINES_VT220 = b'a\x1b(0qx\x1b(Bb\r\n'
LINES = [(['WYSE50', 'WYSE60', 'WYSE60-25', 'ADDSVP'], b'a\x1bH:\x1bH6b\r\n'),
         (['TVI950', 'TVI925'], b'a\x1b$kj\x1b%b\r\n')]


def draw(folder, emulation, host, name):
    """The PNG's bytes and the text rows zel-replay prints."""
    png = os.path.join(folder, name + '.png')
    run = subprocess.run([replay, '--emu', emulation, '--rows', str(ROWS), '--cols', str(COLS), '--png', png],
                         input=host, capture_output=True)
    if run.returncode != 0:
        print('%s: exit %d: %s' % (name, run.returncode, run.stderr.decode('utf-8', 'replace')))
        sys.exit(1)
    with open(png, 'rb') as picture:
        return picture.read(), run.stdout.decode('utf-8', 'replace')


failures = []
with tempfile.TemporaryDirectory() as folder:
    reference, reference_text = draw(folder, 'VT220', TEXT, 'vt220')
    for emulation in WYSE:
        picture, text = draw(folder, emulation, TEXT, emulation)
        if text != reference_text:
            failures.append('%s: the screen holds %r, the VT220 %r' % (emulation, text, reference_text))
        elif picture != reference:
            failures.append('%s: the text is drawn other than the VT220 draws it' % emulation)
    lines, lines_text = draw(folder, 'VT220', LINES_VT220, 'vt220-lines')
    question, _ = draw(folder, 'VT220', b'a??b\r\n', 'question')
    for emulations, host in LINES:
        for emulation in emulations:
            picture, text = draw(folder, emulation, host, emulation + '-lines')
            if picture == question:
                failures.append('%s: the line characters are drawn as "?"' % emulation)
            elif picture != lines or text != lines_text:
                failures.append('%s: the line characters %r are not drawn as the VT220 draws %r'
                                % (emulation, text, lines_text))

for failure in failures:
    print(failure)
if failures:
    sys.exit(1)
print('wyse text png ok')
