#!/bin/sh
# Named events and screen timers as the program runs them: each
# "emulatorResize" after --resize hands its hook the new columns and rows,
# and starts a long timer that --dump counts; without a rewrite engine the
# dump has no timers line.
set -u
program="$1"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_CONFIG_HOME="$home/config" QT_QPA_PLATFORM=offscreen
folder="$XDG_CONFIG_HOME/Quillon-ZEL"
mkdir -p "$folder/macros"
printf '[Session]\ndefault=1\nemulate=12\nvextend=1\nvextendFontSize=10\n' >"$folder/mine.tpx"

"$program" --quit-after 1 --dump "$home/plain.txt" 2>"$home/err.txt" ||
  { echo "exit $?"; cat "$home/err.txt"; exit 1; }
grep -q '^timers' "$home/plain.txt" && { echo "a timers line without an engine"; exit 1; }

cat >"$folder/macros/matching-events.json" <<'JSON'
{"screens": [],
 "events": {"emulatorResize": [{"proc": "RESIZED", "args": "$+{width}x$+{height}"},
                               {"timer": "long", "delay": 600000}]}}
JSON
"$program" --spy RESIZED --resize 900x600 --quit-after 1 --dump "$home/dump.txt" 2>"$home/err.txt" ||
  { echo "exit $?"; cat "$home/err.txt"; exit 1; }
set -- $(sed -n 's/^size //p' "$home/dump.txt")
rows=$1 cols=$2
events=$(grep -c '^proc RESIZED ' "$home/err.txt")
[ "$events" -ge 1 ] || { echo "no resize event"; cat "$home/err.txt"; exit 1; }
last=$(grep '^proc RESIZED ' "$home/err.txt" | tail -n 1)
case "$last" in
  *"\"args\":\"${cols}x${rows}\""*) ;;
  *) echo "last event $last, size $rows $cols"; exit 1 ;;
esac
grep -qx "timers $events" "$home/dump.txt" || { echo "$events events"; cat "$home/dump.txt"; exit 1; }
echo "resize event and timers ok"
