#!/bin/sh
# zel-session's key options on the offscreen platform: typed text and named
# keys reach a VT220 session's view, whose key log shows what they send, and
# the frame buffer is written at exit.
set -eu
program="$1"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_CONFIG_HOME="$home" QT_QPA_PLATFORM=offscreen
mkdir -p "$home/Quillon-ZEL"
printf '[Session]\ndefault=1\nemulate=12\n' > "$home/Quillon-ZEL/default.tpx"

"$program" --keylog "$home/keys.txt" --png "$home/view.png" \
  --type 'a\x03\r\x1b\xc3\xa9' --key F1 --key Ctrl+C --key Shift+Tab --key NumLock
want='key 0x61
key 0x3
key 0xd
key 0x1b
key 0xe9
key 0xf704
key 0x3
key 0xf131'
got=$(cat "$home/keys.txt")
[ "$got" = "$want" ] || { printf 'key log:\n%s\n' "$got"; exit 1; }
[ "$(head -c 8 "$home/view.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || { echo "no PNG"; exit 1; }

status=0
"$program" --key No-Such-Key 2>/dev/null || status=$?
[ "$status" = 2 ] || { echo "unknown key: exit $status"; exit 1; }
echo "keys ok"
