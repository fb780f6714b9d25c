#!/bin/sh
# A log-in macro that fails is shown to the user, not only written to
# standard error. The automatic log-in "h 0123" waits for a block-mode screen
# in a character session, so the host's first data finds no dialog script:
# "The macro encountered an unexpected error". The program itself, on the xcb
# platform under a virtual X server, shows it in a window that xdotool finds
# by its title; zel-session --messages prints the box.
# Usage: macro_warning_test.sh ZEL ZEL-SESSION HOST-PEER
set -u
zel="$1"
program="$2"
peer_script="$3"
home=$(mktemp -d)
peer=""
cleanup() {
  [ -n "$peer" ] && kill "$peer" 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
mkdir -p "$home/config/Quillon-ZEL"
. "$(dirname "$0")/go_ahead.sh"
message="The macro encountered an unexpected error"

start_host() {
  [ -n "$peer" ] && kill "$peer" 2>/dev/null
  rm -f "$home/peer.out"
  python3 "$peer_script" --clear --log "$home/received" --text "hello" >"$home/peer.out" &
  peer=$!
  for _ in $(seq 600); do [ -s "$home/peer.out" ] && break; sleep 0.1; done
  port=$(sed -n 's/^PORT //p' "$home/peer.out")
  [ -n "$port" ] || { echo "the host did not start"; exit 1; }
  printf '[Session]\ndefault=1\nconfigured=1\nnode=127.0.0.1\nport=%s\ncommtype=1\nemulate=12\nautologin=1\nautologinMacroHash=h 0123\n' \
    "$port" >"$home/config/Quillon-ZEL/default.tpx"
}

start_host
# The box comes once the host's data has reached the macro: the program
# stays up until the box has been printed (or 120 s passed).
XDG_CONFIG_HOME="$home/config" QT_QPA_PLATFORM=offscreen \
  "$program" --messages --wait-for "hello" --timeout 120 --wait-file "$home/shown" --timeout 120 \
  >"$home/out.txt" 2>"$home/err.txt" &
session=$!
go_ahead_when "$session" "$home/shown" grep -qx "message: Warning: $message" "$home/err.txt"
wait "$session"
status=$?
[ "$status" = 0 ] || { echo "zel-session exit $status"; cat "$home/err.txt"; exit 1; }
grep -qx "message: Warning: $message" "$home/err.txt" || { echo "no box"; cat "$home/err.txt"; exit 1; }
# The line on standard error stays.
grep -qx "$message" "$home/err.txt" || { echo "no line"; cat "$home/err.txt"; exit 1; }
echo "zel-session shows the box"

# A log-in macro of a gigabyte (sparse) is refused on its size, and the
# window goes on answering meanwhile: the host asks for a Telnet option
# again and again from its first data on and times each refusal, until the
# program has gone. Reading the whole file through held the window for
# many seconds.
truncate -s 1G "$home/huge.mac"
huge_box="message: Warning: The macro $home/huge.mac was not played: it holds 1073741824 bytes, and a macro file holds at most 4194304 bytes (4 MiB)."
cat >"$home/probe_host.py" <<'PEER'
import socket, sys, time
listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(1)
listener.settimeout(120)
print("PORT %d" % listener.getsockname()[1], flush=True)
connection, _ = listener.accept()
connection.sendall(b"hello\r\n")
connection.settimeout(120)
slowest, probes, pending = 0.0, 0, b""
while True:
    option = 100 + probes % 100
    asked = time.monotonic()
    try:
        connection.sendall(bytes([255, 253, option]))
        while bytes([255, 252, option]) not in pending:
            chunk = connection.recv(4096)
            if not chunk:
                raise OSError
            pending += chunk
    except OSError:
        break
    pending = pending.split(bytes([255, 252, option]), 1)[1]
    slowest = max(slowest, time.monotonic() - asked)
    probes += 1
    print("PROBES %d SLOWEST %d" % (probes, slowest * 1000), flush=True)
PEER
python3 "$home/probe_host.py" >"$home/probe.out" &
peer=$!
for _ in $(seq 600); do [ -s "$home/probe.out" ] && break; sleep 0.1; done
port=$(sed -n 's/^PORT //p' "$home/probe.out")
[ -n "$port" ] || { echo "the probing host did not start"; exit 1; }
printf '[Session]\ndefault=1\nconfigured=1\nnode=127.0.0.1\nport=%s\ncommtype=1\nemulate=12\nautologin=1\nautologinMacroHash=%s\n' \
  "$port" "$home/huge.mac" >"$home/config/Quillon-ZEL/default.tpx"
XDG_CONFIG_HOME="$home/config" QT_QPA_PLATFORM=offscreen \
  "$program" --messages --wait-for "hello" --timeout 120 --wait-file "$home/huge_shown" --timeout 120 \
  >"$home/huge_out.txt" 2>"$home/huge_err.txt" &
session=$!
# The go-ahead once the box has shown and the host has timed some refusals
# after it.
shown_and_probed() {
  grep -qxF "$huge_box" "$home/huge_err.txt" || return 1
  [ -z "${probes_at_box:-}" ] && probes_at_box=$(sed -n 's/^PROBES \([0-9]*\) .*/\1/p' "$home/probe.out" | tail -n 1)
  now=$(sed -n 's/^PROBES \([0-9]*\) .*/\1/p' "$home/probe.out" | tail -n 1)
  [ "${now:-0}" -ge $(( ${probes_at_box:-0} + 20 )) ]
}
go_ahead_when "$session" "$home/huge_shown" shown_and_probed
wait "$session"
status=$?
wait "$peer"
[ "$status" = 0 ] || { echo "zel-session exit $status"; cat "$home/huge_err.txt"; exit 1; }
grep -qxF "$huge_box" "$home/huge_err.txt" || { echo "no size box"; cat "$home/huge_err.txt"; exit 1; }
slowest=$(sed -n 's/^PROBES [0-9]* SLOWEST \([0-9]*\)$/\1/p' "$home/probe.out" | tail -n 1)
[ -n "$slowest" ] || { echo "the host timed no refusal"; cat "$home/probe.out"; exit 1; }
# A refusal comes at the next turn of the event loop; a loaded machine
# stretches that to tens of milliseconds, never to a second.
[ "$slowest" -lt 1000 ] || { echo "the window was held $slowest ms"; exit 1; }
echo "a macro of a gigabyte is refused at once"

. "$(dirname "$0")/../missing_peer.sh"
command -v xvfb-run >/dev/null && command -v xdotool >/dev/null ||
  missing_peer "xvfb-run or xdotool is not installed (packages xvfb, xdotool)"
start_host
# Each X server starts its search for a free display at its own number.
# It never resets (-noreset): a reset when an xdotool poll leaves would drop
# the program if it is still in its connection setup.
start=$(( $$ % 900 + 100 ))
# libxkbcommon-x11 takes names with strndup from buffers without a
# terminating zero, which strict_string_checks reports.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:strict_string_checks=0"
# The program starts, connects and runs the macro before the box shows: on a
# loaded machine that can take most of a minute, so the wait is long, and it
# ends as soon as the box shows or the program has ended.
cat >"$home/under_x.sh" <<SCRIPT
"$zel" >"$home/zel.out" 2>&1 &
zel=\$!
found=""
for _ in \$(seq 1200); do
  found=\$(xdotool search --name '^Warning\$' 2>/dev/null | head -n 1)
  [ -n "\$found" ] && break
  kill -0 \$zel 2>/dev/null || break
  sleep 0.1
done
[ -n "\$found" ] && echo "window: \$(xdotool getwindowname "\$found")"
kill \$zel
wait \$zel
SCRIPT
XDG_CONFIG_HOME="$home/config" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -n "$start" -s '-noreset -screen 0 1024x768x24' sh "$home/under_x.sh" >"$home/x.txt" 2>&1
grep -qx "window: Warning" "$home/x.txt" || { echo "no window"; cat "$home/x.txt" "$home/zel.out"; exit 1; }
grep -qx "$message" "$home/zel.out" || { echo "no line from the program"; cat "$home/zel.out"; exit 1; }
echo "the program shows the box"
