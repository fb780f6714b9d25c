#!/bin/sh
# A session from a settings file for inetutils telnetd on 127.0.0.1 shows the
# host's log-in prompt: --wait-for sees it and the dump holds it. Exit 77
# (skipped) without telnetd or without root (telnetd starts a log-in only as
# root).
set -u
program="$1"
acceptor="$2"
telnetd=/usr/sbin/telnetd
[ -x "$telnetd" ] || { echo "no $telnetd"; exit 77; }
[ "$(id -u)" = 0 ] || { echo "not root"; exit 77; }
home=$(mktemp -d)
peer=""
cleanup() {
  [ -n "$peer" ] && kill "$peer" 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
mkfifo "$home/peer.in"
python3 "$acceptor" "$telnetd" <"$home/peer.in" >"$home/peer.out" &
peer=$!
exec 3>"$home/peer.in"
for _ in $(seq 100); do [ -s "$home/peer.out" ] && break; sleep 0.1; done
port=$(sed -n 's/^PORT //p' "$home/peer.out")
[ -n "$port" ] || { echo "the acceptor did not start"; exit 1; }

export XDG_CONFIG_HOME="$home/config" QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_CONFIG_HOME/Quillon-ZEL"
printf '[Session]\ndefault=1\nconfigured=1\nnode=127.0.0.1\nport=%s\ncommtype=1\nemulate=12\n' "$port" \
  >"$XDG_CONFIG_HOME/Quillon-ZEL/default.tpx"
"$program" --messages --dump "$home/dump.txt" --wait-for "login:" --timeout 10 2>"$home/err.txt"
status=$?
[ "$status" = 0 ] || { echo "exit $status"; cat "$home/err.txt" "$home/dump.txt"; exit 1; }
grep -q "login:" "$home/dump.txt" || { cat "$home/dump.txt"; exit 1; }
echo "login prompt ok"
