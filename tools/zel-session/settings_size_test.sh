#!/bin/sh
# A first session started from a saved configuration takes its emulation and
# size: "emulate" 12 with "lines" 30 and "col" 100 is a VT220 of 30 by 100;
# "emulate" 24 a 3270 screen.
set -eu
program="$1"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_CONFIG_HOME="$home/config" QT_QPA_PLATFORM=offscreen
folder="$XDG_CONFIG_HOME/Quillon-ZEL"
mkdir -p "$folder"

printf '[Session]\ndefault=1\nemulate=12\nlines=30\ncol=100\n' > "$folder/mine.tpx"
"$program" --quit-after 1 --dump "$home/dump.txt"
grep -qx 'size 30 100' "$home/dump.txt" || { cat "$home/dump.txt"; exit 1; }

printf '[Session]\ndefault=1\nemulate=24\nlines=30\ncol=100\n' > "$folder/mine.tpx"
"$program" --quit-after 1 --dump "$home/dump.txt"
grep -qx 'size 24 80' "$home/dump.txt" || { cat "$home/dump.txt"; exit 1; }
echo "settings size ok"
