#!/bin/sh
# A 3270 session (zel-session, offscreen) to the loopback host, as a user
# sees it, against s3270 on the same records:
# - typed text shows in the field at once: the window grabbed right after
#   typing "abc" equals (but for the blinking caret, at most one cell) the
#   window of a session whose host wrote "abc" into the field itself;
# - the field "ÄÖÜ" (code page 037 bytes 63 ec fc) is drawn with its marks:
#   its grab differs from that of "AOU" in the first row, and its text is
#   the text s3270 shows;
# - "î" typed, then Enter, sends the record s3270 sends (one byte, 56), and
#   so does zel-3270's "type î".
# Exit 77 (skipped) without s3270.
set -u
session="$1"
tool="$2"
data="$3"
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../missing_peer.sh"
command -v s3270 >/dev/null 2>&1 || missing_peer "s3270 is not installed (package s3270)"
work=$(mktemp -d)
host_pid=""
cleanup() {
  exec 3>&- 2>/dev/null
  [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null && wait "$host_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_CONFIG_HOME/Quillon-ZEL"
fail() { echo "$*"; exit 1; }

# run NAME RECORDS ARGS...: a session to a loopback host playing RECORDS;
# leaves NAME.png, NAME.dump, NAME.host (what the host received).
run() {
  name="$1" records="$2"
  shift 2
  rm -f "$work/fifo"
  mkfifo "$work/fifo"
  python3 "$data/loopback_host.py" "$records" <"$work/fifo" >"$work/$name.host" 2>"$work/$name.host-err" &
  host_pid=$!
  # Standard input of the host stays open (so it stays) until the session ends.
  exec 3>"$work/fifo"
  port=""
  # The host's interpreter may take over 10 s to start on a loaded machine.
  for _ in $(seq 600); do
    port=$(sed -n 's/^port //p' "$work/$name.host")
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "$port" ] || fail "$name: the host did not start"
  printf '[Session]\ndefault=1\nconfigured=1\nnode=127.0.0.1\nport=%s\ncommtype=1\nemulate=24\n' "$port" \
    >"$XDG_CONFIG_HOME/Quillon-ZEL/default.tpx"
  "$session" --dump "$work/$name.dump" --png "$work/$name.png" "$@" 2>"$work/$name.err"
  status=$?
  exec 3>&-
  wait "$host_pid" 2>/dev/null
  host_pid=""
  [ "$status" = 0 ] || { cat "$work/$name.err" "$work/$name.dump"; fail "$name: zel-session exit $status"; }
}

# The screen: a protected field "ABÄÖÜ" at 0, an input field at 80.
screen='f5 c3 11 40 40 1d 60 c1 c2 63 ec fc 11 c1 50 1d 40'
printf '%s 13\n' "$screen" >"$work/typed.txt"
printf '%s 81 82 83 13\n' "$screen" >"$work/written.txt"
printf 'f5 c3 11 40 40 1d 60 c1 c2 c1 d6 e4 11 c1 50 1d 40 81 82 83 13\n' >"$work/plain.txt"

run typed "$work/typed.txt" --wait-for "ABÄÖÜ" --timeout 20 --type abc
run written "$work/written.txt" --wait-for "abc" --timeout 20
run plain "$work/plain.txt" --wait-for "abc" --timeout 20

# Cells: rows of the dump, after its six header lines.
[ "$(sed -n '7,8p' "$work/typed.dump")" = "$(sed -n '7,8p' "$work/written.dump")" ] ||
  fail "the typed screen's cells: $(sed -n '7,8p' "$work/typed.dump")"

size_and_box() { python3 "$here/png_diff.py" "$1" "$2"; }
result=$(size_and_box "$work/typed.png" "$work/written.png") || fail "cannot compare the pictures"
width=$(echo "$result" | sed -n 's/^size \([0-9]*\) \([0-9]*\)$/\1/p')
height=$(echo "$result" | sed -n 's/^size \([0-9]*\) \([0-9]*\)$/\2/p')
box=$(echo "$result" | sed -n 's/^diff //p')
if [ -n "$box" ]; then
  # Only the caret may differ (its blink): one cell, 80 columns and 26 rows
  # (the screen and the status line) to the window at most.
  set -- $box
  [ $(($3 - $1)) -le $((width / 80)) ] && [ $(($4 - $2)) -le $((height / 26)) ] ||
    fail "typed text is not drawn as the host's text is: the pictures differ in $box"
fi

result=$(size_and_box "$work/written.png" "$work/plain.png") || fail "cannot compare the pictures"
box=$(echo "$result" | sed -n 's/^diff //p')
[ -n "$box" ] || fail "ÄÖÜ is drawn as AOU"
set -- $box
[ "$2" -lt $((height / 26)) ] || fail "ÄÖÜ against AOU: the first row is the same ($box)"
# Below the first row only the caret may differ: it sits in the field of both
# screens, and the two grabs may catch its blink in other phases.
below=$(python3 "$here/png_diff.py" "$work/written.png" "$work/plain.png" $((height / 24)) | sed -n 's/^diff //p')
if [ -n "$below" ]; then
  set -- $below
  [ $(($3 - $1)) -le $((width / 80)) ] && [ $(($4 - $2)) -le $((height / 26)) ] ||
    fail "ÄÖÜ against AOU: the pictures differ below the first row ($below)"
fi

# What s3270 shows and sends for the same screen and keys.
printf '%s 13\n#> String("î")\n#> Enter\n#< f1 c2\n' "$screen" >"$work/s3270.txt"
python3 "$data/s3270_view.py" "$work/s3270.txt" --replies --model 2 >"$work/s3270.out" 2>&1 ||
  { cat "$work/s3270.out"; fail "s3270 failed"; }
[ "$(sed -n '2p' "$work/s3270.out")" = " ABÄÖÜ" ] || fail "s3270 shows: $(sed -n '2p' "$work/s3270.out")"
[ "$(sed -n '7p' "$work/typed.dump")" = " ABÄÖÜ" ] || fail "the session shows: $(sed -n '7p' "$work/typed.dump")"
theirs=$(sed -n 's/^> //p' "$work/s3270.out" | tr -d ' ')
[ "$theirs" = "7dc1d211c1d156" ] || fail "s3270 sent: $theirs"

printf '%s 13\n#< f1 c2 11 c3 f0 c4 d6 d5 c5\n' "$screen" >"$work/enter.txt"
run enter "$work/enter.txt" --wait-for "ABÄÖÜ" --timeout 20 --type '\xc3\xae' --key Enter --wait-for DONE --timeout 20
ours=$(sed -n 's/^< //p' "$work/enter.host")
[ "$ours" = "$theirs" ] || fail "the session sent $ours where s3270 sends $theirs"

tool_sent=$(printf '< %s 13\ntype î\nkey enter\n' "$screen" | "$tool" | sed -n 's/^> //p' | tr -d ' ')
[ "$tool_sent" = "${theirs}ffef" ] || fail "zel-3270 sent $tool_sent where s3270 sends $theirs"
echo "session 3270 ok"
