#!/bin/sh
# Copy against a host that draws "hello world" and "second line": a drag over
# cells 0,0 to 4,1 copies "hello\nsecon", and a click that leaves nothing
# selected copies nothing, so the clipboard keeps that text. Paste sends the
# host the text with one carriage return per line break. The scroll bar at 0
# shows the view scrolled back by its maximum. Offscreen first, then Copy on
# the xcb platform under a virtual X server, where xclip reads the clipboard
# while the program still owns it.
set -u
program="$1"
peer_script="$2"
home=$(mktemp -d)
peer=""
cleanup() {
  [ -n "$peer" ] && kill "$peer" 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
mkdir -p "$home/config/Quillon-ZEL"
. "$(dirname "$0")/go_ahead.sh"

# Starts the host (its options after --clear) and writes a settings file for it.
start_host() {
  [ -n "$peer" ] && kill "$peer" 2>/dev/null
  rm -f "$home/peer.out" "$home/received"
  python3 "$peer_script" --clear --log "$home/received" "$@" >"$home/peer.out" &
  peer=$!
  for _ in $(seq 600); do [ -s "$home/peer.out" ] && break; sleep 0.1; done
  port=$(sed -n 's/^PORT //p' "$home/peer.out")
  [ -n "$port" ] || { echo "the host did not start"; exit 1; }
  printf '[Session]\ndefault=1\nconfigured=1\nnode=127.0.0.1\nport=%s\ncommtype=1\nemulate=12\nlines=25\ncol=80\n' "$port" \
    >"$home/config/Quillon-ZEL/default.tpx"
}

want='clipboard: hello\nsecon
clipboard: hello\nsecon'
start_host
printf 'ls\rdate' >"$home/want.txt"
# The program stays up until the host has received the paste (or 120 s
# passed), then ends after its last step.
XDG_CONFIG_HOME="$home/config" QT_QPA_PLATFORM=offscreen \
  "$program" --messages --wait-for "second line" --timeout 120 --drag 0 0 4 1 --copy --click 3 3 --copy \
  --paste 'ls\r\n\r\ndate\r\n' --wait-file "$home/pasted" --timeout 120 >"$home/out.txt" 2>"$home/err.txt" &
session=$!
go_ahead_when "$session" "$home/pasted" cmp -s "$home/received" "$home/want.txt"
wait "$session"
status=$?
got=$(cat "$home/out.txt")
[ "$status" = 0 ] && [ "$got" = "$want" ] || { echo "offscreen: exit $status"; cat "$home/out.txt" "$home/err.txt"; exit 1; }
cmp -s "$home/received" "$home/want.txt" || { echo "the host received:"; od -c "$home/received"; exit 1; }

# 60 numbered lines before the two: the live screen's top row is line 39 of
# 25 rows; scrolled back by the bar's maximum n it is line 39 - n.
scrolled() {
  start_host --lines 60
  XDG_CONFIG_HOME="$home/config" QT_QPA_PLATFORM=offscreen \
    "$program" --messages --dump "$home/dump.txt" --wait-for "second line" --timeout 120 "$@" \
    >"$home/out.txt" 2>"$home/err.txt" || { echo "scroll: exit $?"; cat "$home/out.txt" "$home/err.txt"; exit 1; }
  grep -q "^size 25 80$" "$home/dump.txt" || { cat "$home/dump.txt"; exit 1; }
  top=$(sed -n 6p "$home/dump.txt")
}
scrolled --scroll 0
n=$(sed -n 's/^scroll: 0 \([0-9]*\)$/\1/p' "$home/out.txt")
[ -n "$n" ] && [ "$n" -gt 0 ] && [ "$top" = "line $((39 - n))" ] ||
  { echo "scrolled to 0 of $n, top row: $top"; cat "$home/out.txt"; exit 1; }
scrolled --scroll 0 --scroll "$n"
[ "$top" = "line 39" ] || { echo "back at $n, top row: $top"; exit 1; }

. "$(dirname "$0")/../missing_peer.sh"
command -v xvfb-run >/dev/null && command -v xclip >/dev/null ||
  missing_peer "xvfb-run or xclip is not installed (packages xvfb, xclip)"
start_host
# As in xcb_test.sh: a display number of its own, and the keymap library's
# strndup reads tolerated.
# A server that never resets (-noreset): a reset when xclip leaves would drop
# a client still in its connection setup.
start=$(( $$ % 900 + 100 ))
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:strict_string_checks=0"
export XDG_CONFIG_HOME="$home/config" QT_QPA_PLATFORM=xcb home program
# The program owns the clipboard until xclip has read it: its last step waits
# for the go-ahead given after the read.
xvfb-run -a -n "$start" -s '-noreset -screen 0 1024x768x24' sh -c '
  "$program" --messages --wait-for "second line" --timeout 120 --drag 0 0 4 1 --copy \
    --wait-file "$home/read" --timeout 120 >"$home/xout.txt" 2>"$home/xerr.txt" &
  zel=$!
  for _ in $(seq 1200); do
    grep -q "^clipboard:" "$home/xout.txt" && break
    kill -0 $zel 2>/dev/null || break
    sleep 0.1
  done
  xclip -o -selection clipboard >"$home/xclip.txt" 2>&1
  : >"$home/read"
  wait $zel
  echo "exit $?" >>"$home/xout.txt"'
printf 'hello\nsecon' >"$home/want.txt"
if ! cmp -s "$home/xclip.txt" "$home/want.txt"; then
  echo "xclip read:"; od -c "$home/xclip.txt"; cat "$home/xout.txt" "$home/xerr.txt"
  exit 1
fi
grep -q "^clipboard: hello\\\\nsecon$" "$home/xout.txt" && grep -q "^exit 0$" "$home/xout.txt" ||
  { cat "$home/xout.txt" "$home/xerr.txt"; exit 1; }
echo "clipboard ok"
