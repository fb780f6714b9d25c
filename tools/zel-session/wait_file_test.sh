#!/bin/sh
# --wait-file: the steps after it wait until the file exists (a test's
# go-ahead) and then run; a file that never comes ends the program with
# exit 3 at its --timeout; bad uses are refused.
set -u
program="$1"
home=$(mktemp -d)
session=""
cleanup() {
  [ -n "$session" ] && kill "$session" 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$home/config" QT_QPA_PLATFORM=offscreen

# Each --scroll step prints a line: the first shows the steps have begun, the
# second may come only after the go-ahead.
"$program" --dump "$home/dump.txt" --quit-after 120 --scroll 0 --wait-file "$home/go" --scroll 0 \
  >"$home/out.txt" 2>"$home/err.txt" &
session=$!
for _ in $(seq 600); do
  [ -s "$home/out.txt" ] && break
  kill -0 "$session" 2>/dev/null || break
  sleep 0.1
done
lines=$(grep -c '^scroll: ' "$home/out.txt")
[ "$lines" = 1 ] || { echo "before the go-ahead: $lines scroll lines"; cat "$home/out.txt" "$home/err.txt"; exit 1; }
kill -0 "$session" 2>/dev/null || { echo "ended before the go-ahead"; cat "$home/err.txt"; exit 1; }
: >"$home/go"
# The program stays up after its last step (until --quit-after): the second
# line is awaited, then the program ended.
for _ in $(seq 600); do
  [ "$(grep -c '^scroll: ' "$home/out.txt")" = 2 ] && break
  kill -0 "$session" 2>/dev/null || break
  sleep 0.1
done
lines=$(grep -c '^scroll: ' "$home/out.txt")
[ "$lines" = 2 ] || { echo "after the go-ahead: $lines scroll lines"; cat "$home/out.txt" "$home/err.txt"; exit 1; }
kill "$session" 2>/dev/null
wait "$session" 2>/dev/null
session=""

# The time-out and the refused uses, as for --wait-for.
sh "$(dirname "$0")/wait_for_test.sh" "$program" --wait-file
