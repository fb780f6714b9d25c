#!/bin/sh
# A session from a settings file for inetutils telnetd on 127.0.0.1 shows the
# host's log-in prompt: --wait-for sees it and the dump holds it. Exit 77
# (skipped) without telnetd or without root (telnetd starts a log-in only as
# root).
set -u
program="$1"
acceptor="$2"
. "$(dirname "$0")/telnetd_peer.sh"

export XDG_CONFIG_HOME="$home/config" QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_CONFIG_HOME/Quillon-ZEL"
printf '[Session]\ndefault=1\nconfigured=1\nnode=127.0.0.1\nport=%s\ncommtype=1\nemulate=12\n' "$port" \
  >"$XDG_CONFIG_HOME/Quillon-ZEL/default.tpx"
"$program" --messages --dump "$home/dump.txt" --wait-for "login:" --timeout 120 2>"$home/err.txt"
status=$?
[ "$status" = 0 ] || { echo "exit $status"; cat "$home/err.txt" "$home/dump.txt"; exit 1; }
grep -q "login:" "$home/dump.txt" || { cat "$home/dump.txt"; exit 1; }
echo "login prompt ok"
