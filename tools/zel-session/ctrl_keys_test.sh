#!/bin/sh
# Plain Ctrl keys belong to the host: Ctrl+C, Ctrl+W, Ctrl+V and Ctrl+T pressed
# in a view trigger no menu command and leave as their control characters;
# Ctrl+Shift+T is the menu's New Tab and sends nothing.
set -eu
program="$1"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_CONFIG_HOME="$home" QT_QPA_PLATFORM=offscreen
mkdir -p "$home/Quillon-ZEL"
printf '[Session]\ndefault=1\nemulate=12\n' > "$home/Quillon-ZEL/default.tpx"

"$program" --keylog "$home/keys.txt" --dump "$home/dump.txt" \
  --key Ctrl+C --key Ctrl+W --key Ctrl+V --key Ctrl+T --key Ctrl+Shift+T
want='key 0x3
key 0x17
key 0x16
key 0x14'
got=$(cat "$home/keys.txt")
[ "$got" = "$want" ] || { printf 'key log:\n%s\n' "$got"; exit 1; }
grep -qx 'windows 1' "$home/dump.txt" || { cat "$home/dump.txt"; exit 1; }
grep -qx 'tabs 2' "$home/dump.txt" || { cat "$home/dump.txt"; exit 1; }
echo "ctrl keys ok"
