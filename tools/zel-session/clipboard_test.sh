#!/bin/sh
# Copy against a host that draws "hello world" and "second line": a drag over
# cells 0,0 to 4,1 copies "hello\nsecon", and a click that leaves nothing
# selected copies nothing, so the clipboard keeps that text. Offscreen first,
# then on the xcb platform under a virtual X server, where xclip reads the
# clipboard while the program still owns it.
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

# Starts the host and writes a settings file for it.
start_host() {
  [ -n "$peer" ] && kill "$peer" 2>/dev/null
  rm -f "$home/peer.out"
  python3 "$peer_script" --clear --log "$home/received" >"$home/peer.out" &
  peer=$!
  for _ in $(seq 100); do [ -s "$home/peer.out" ] && break; sleep 0.1; done
  port=$(sed -n 's/^PORT //p' "$home/peer.out")
  [ -n "$port" ] || { echo "the host did not start"; exit 1; }
  printf '[Session]\ndefault=1\nconfigured=1\nnode=127.0.0.1\nport=%s\ncommtype=1\nemulate=12\n' "$port" \
    >"$home/config/Quillon-ZEL/default.tpx"
}

want='clipboard: hello\nsecon
clipboard: hello\nsecon'
start_host
XDG_CONFIG_HOME="$home/config" QT_QPA_PLATFORM=offscreen \
  "$program" --messages --wait-for "second line" --timeout 10 --drag 0 0 4 1 --copy --click 3 3 --copy \
  >"$home/out.txt" 2>"$home/err.txt"
status=$?
got=$(cat "$home/out.txt")
[ "$status" = 0 ] && [ "$got" = "$want" ] || { echo "offscreen: exit $status"; cat "$home/out.txt" "$home/err.txt"; exit 1; }

if ! command -v xvfb-run >/dev/null || ! command -v xclip >/dev/null; then
  echo "no xvfb-run or xclip"
  exit 77
fi
start_host
# As in xcb_test.sh: a display number of its own, and the keymap library's
# strndup reads tolerated.
start=$(( $$ % 900 + 100 ))
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:strict_string_checks=0"
export XDG_CONFIG_HOME="$home/config" QT_QPA_PLATFORM=xcb home program
xvfb-run -a -n "$start" -s '-screen 0 1024x768x24' sh -c '
  "$program" --messages --wait-for "second line" --timeout 10 --drag 0 0 4 1 --copy --quit-after 5 \
    >"$home/xout.txt" 2>"$home/xerr.txt" &
  zel=$!
  for _ in $(seq 150); do grep -q "^clipboard:" "$home/xout.txt" && break; sleep 0.1; done
  xclip -o -selection clipboard >"$home/xclip.txt" 2>&1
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
