#!/usr/bin/env python3
"""zel-replay --png draws a Wyse-family screen's text as a VT220 screen's:
the same host text in each emulation of the Wyse 50 family and the Wyse 60
gives the VT220's picture pixel for pixel, and a horizontal and a vertical
line from the Wyse graphics set are the VT220's line-drawing characters.
The Wyse 60's 8-bit box drawing and Greek letters, plain, reverse and
underlined, are drawn as the ANSI terminal draws the same bytes of code
page 437 with the same attributes.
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


# Runs of box drawing, a box and Greek letters ("════ ─── ╔═══╗ ßαΓπ"),
# then the same in reverse and underline (ESC G 4, ESC G 8 on the Wyse 60)
# with plain letters after each run.
CODE_PAGE = b'\xcd\xcd\xcd\xcd \xc4\xc4\xc4 \xc9\xcd\xcd\xcd\xbb \xe1\xe0\xe2\xe3\r\n'
CODE_PAGE_WYSE60 = CODE_PAGE + b'\x1bG4\xcd\xcd\xcd ab\x1bG8\xc4\xc4 cd\x1bG0 e\r\n'
CODE_PAGE_ANSI = CODE_PAGE + b'\x1b[7m\xcd\xcd\xcd ab\x1b[0;4m\xc4\xc4 cd\x1b[0m e\r\n'


def draw(folder, emulation, host, name, options=()):
    """The PNG's bytes and the text rows zel-replay prints."""
    png = os.path.join(folder, name + '.png')
    run = subprocess.run([replay, '--emu', emulation, '--rows', str(ROWS), '--cols', str(COLS), '--png', png]
                         + list(options), input=host, capture_output=True)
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
    boxes, boxes_text = draw(folder, 'ANSI', CODE_PAGE_ANSI, 'ansi-code-page', ['--charset', 'CP437'])
    for emulation in ['WYSE60', 'WYSE60-25']:
        picture, text = draw(folder, emulation, CODE_PAGE_WYSE60, emulation + '-code-page')
        if text != boxes_text:
            failures.append('%s: the screen holds %r, the ANSI terminal %r' % (emulation, text, boxes_text))
        elif picture != boxes:
            failures.append('%s: the code-page characters are drawn other than the ANSI terminal draws them'
                            % emulation)

for failure in failures:
    print(failure)
if failures:
    sys.exit(1)
print('wyse text png ok')
