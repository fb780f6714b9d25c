#!/bin/sh
# --resize: with "vextend" the terminal's rows and columns follow the main
# window (a smaller window, fewer of both); without it they stay as set.
set -eu
program="$1"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_CONFIG_HOME="$home/config" QT_QPA_PLATFORM=offscreen
folder="$XDG_CONFIG_HOME/Quillon-ZEL"
mkdir -p "$folder"

size_of() {
    "$program" --resize "$1" --quit-after 1 --dump "$home/dump.txt"
    sed -n 's/^size //p' "$home/dump.txt"
}

printf '[Session]\ndefault=1\nemulate=12\nvextend=1\nvextendFontSize=10\n' > "$folder/mine.tpx"
small=$(size_of 400x300)
large=$(size_of 1000x700)
set -- $small $large
[ "$1" -lt "$3" ] && [ "$2" -lt "$4" ] || { echo "small $small large $large"; exit 1; }

printf '[Session]\ndefault=1\nemulate=12\nlines=30\ncol=100\n' > "$folder/mine.tpx"
fixed=$(size_of 400x300)
[ "$fixed" = "30 100" ] || { echo "fixed $fixed"; exit 1; }

if "$program" --resize 0x300 --quit-after 1 2>/dev/null; then echo "0x300 taken"; exit 1; fi
echo "resize ok"
