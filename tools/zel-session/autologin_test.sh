#!/bin/sh
# The automatic log-in against inetutils telnetd on 127.0.0.1: "autologin" 1
# with a macro file of the macros folder that waits for the prompts and types
# the test user's name and password logs the user in; the shell then runs
# what is typed. Exit 77 (skipped) without telnetd or without root (telnetd
# starts a log-in only as root).
# Usage: autologin_test.sh ZEL-SESSION ACCEPTOR USER PASSWORD
set -u
program="$1"
acceptor="$2"
user="$3"
password="$4"
. "$(dirname "$0")/telnetd_peer.sh"

export XDG_CONFIG_HOME="$home/config" QT_QPA_PLATFORM=offscreen
macros="$XDG_CONFIG_HOME/Quillon-ZEL/macros"
mkdir -p "$macros"
printf '[Session]\ndefault=1\nconfigured=1\nnode=127.0.0.1\nport=%s\ncommtype=1\nemulate=12\nautologin=1\nautologinMacroHash=login.mac\n' \
  "$port" >"$XDG_CONFIG_HOME/Quillon-ZEL/default.tpx"
printf 'E 1\nw login: \nt %s^M\nw assword: \nt %s^M\n' "$user" "$password" >"$macros/login.mac"
"$program" --messages --dump "$home/dump.txt" --wait-for '$' --timeout 120 --type 'echo ZEL$((6*7))\r' \
  --wait-for ZEL42 --timeout 120 2>"$home/err.txt"
status=$?
[ "$status" = 0 ] || { echo "exit $status"; cat "$home/err.txt" "$home/dump.txt"; exit 1; }
grep -q "^ZEL42$" "$home/dump.txt" || { cat "$home/dump.txt"; exit 1; }
if grep -q "macro" "$home/err.txt"; then cat "$home/err.txt"; exit 1; fi
echo "logged in"
