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

start=$(date +%s)
"$program" --dump "$home/dump2.txt" --wait-file "$home/never" --timeout 1 2>"$home/err.txt"
status=$?
elapsed=$(( $(date +%s) - start ))
[ "$status" = 3 ] || { echo "time-out: exit $status"; cat "$home/err.txt"; exit 1; }
[ "$elapsed" -lt 20 ] || { echo "time-out took ${elapsed}s"; exit 1; }
grep -q "time-out at --wait-file $home/never" "$home/err.txt" || { cat "$home/err.txt"; exit 1; }
grep -qx 'windows 1' "$home/dump2.txt" || { echo "no dump"; exit 1; }

for bad in "--wait-file" "--wait-file x --timeout -1" "--wait-file x --timeout soon"; do
  # shellcheck disable=SC2086
  "$program" $bad --quit-after 5 2>/dev/null
  [ $? = 2 ] || { echo "accepted: $bad"; exit 1; }
done
echo "wait-file ok"
