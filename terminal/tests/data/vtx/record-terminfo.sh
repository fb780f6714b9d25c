#!/bin/sh
# Records the terminfo key strings the keyboard tests compare against.
# Needs infocmp (ncurses-bin) and the rarer entries of ncurses-term.
# Run from this folder: sh record-terminfo.sh
set -eu
for name in vt100 vt220 vt52 linux ansi ibm3151 wy50 wyse50 tvi950 tvi925 viewpoint wy60; do
  infocmp -1 "$name" | grep -E '^[[:space:]](k[A-Za-z0-9]+|smkx|rmkx)=' > "terminfo-$name.txt"
done
