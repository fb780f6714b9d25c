#!/bin/sh
# Screen recognition against inetutils telnetd on 127.0.0.1: a
# "matching-login.json" in the macros folder calls its spy procedure once the
# log-in prompt shows and not again after a user name has been typed. A
# broken document beside it is reported with its line and column and the
# good one still recognises the prompt. Exit 77 (skipped) without telnetd or
# without root (telnetd starts a log-in only as root).
set -u
program="$1"
acceptor="$2"
. "$(dirname "$0")/telnetd_peer.sh"

export XDG_CONFIG_HOME="$home/config" QT_QPA_PLATFORM=offscreen
macros="$XDG_CONFIG_HOME/Quillon-ZEL/macros"
mkdir -p "$macros"
printf '[Session]\ndefault=1\nconfigured=1\nnode=127.0.0.1\nport=%s\ncommtype=1\nemulate=12\n' "$port" \
  >"$XDG_CONFIG_HOME/Quillon-ZEL/default.tpx"
cat >"$macros/matching-login.json" <<'JSON'
{"screenOptions": {"dataThreshold": 0},
 "screens": [{"description": "login",
              "matches": [{"regex": "login: *(?:\\n *)*\\z", "location": "all"}],
              "destinations": [{"proc": "LOGIN_SEEN", "args": "prompt"}]}]}
JSON

# One run: waits for the prompt, types a user name, waits for the password
# question; standard error goes to $home/err.txt.
run() {
  "$program" --spy LOGIN_SEEN --messages --wait-for "login:" --timeout 120 --type 'nobody\r' \
    --wait-for "Password" --timeout 120 2>"$home/err.txt"
  status=$?
  [ "$status" = 0 ] || { echo "exit $status"; cat "$home/err.txt"; exit 1; }
  calls=$(grep -c '^proc LOGIN_SEEN "prompt"$' "$home/err.txt")
  [ "$calls" = 1 ] || { echo "$calls spy calls"; cat "$home/err.txt"; exit 1; }
}

run
echo "prompt recognised once"

# Sorted before the good one; line 2, column 23 holds the second comma.
printf '{"screens": [\n  {"description": "x",, }\n]}\n' >"$macros/matching-broken.json"
run
grep -q "^message: Fatal error: Error loading $macros/matching-broken.json\$" "$home/err.txt" ||
  { echo "no box for the broken document"; cat "$home/err.txt"; exit 1; }
grep -q '^Syntax error \[2:23\]' "$home/err.txt" ||
  { echo "no line and column"; cat "$home/err.txt"; exit 1; }
echo "broken document reported, prompt still recognised"
