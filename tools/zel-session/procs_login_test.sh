#!/bin/sh
# A rewrite document logs the test user in to inetutils telnetd on 127.0.0.1:
# the log-in prompt and the password prompt, each the last row that is not
# blank, send the name and the password with SendUTF8String. The password
# screen is answered once: the line feed after the hidden password leaves its
# prompt the last row that is not blank, so the document keeps a variable. A
# command typed at the shell's prompt then shows its output. With every trace
# category on,
# the password reaches no trace and no file the program writes. Exit 77
# (skipped) without telnetd or without root (telnetd starts a log-in only as
# root).
set -u
program="$1"
acceptor="$2"
. "$(dirname "$0")/telnetd_peer.sh"

user=zeltest
password=zel-test-Pw1
id "$user" >/dev/null 2>&1 || missing_peer "the login user $user does not exist (tools/install-deps.sh makes it)"
export XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" QT_QPA_PLATFORM=offscreen
folder="$XDG_CONFIG_HOME/Quillon-ZEL"
mkdir -p "$folder/macros"
printf '[debug]\nmask=2147483647\nroute=2\n' >"$folder/Quillon-ZEL.conf"
printf '[Session]\ndefault=1\nconfigured=1\nnode=127.0.0.1\nport=%s\ncommtype=1\nemulate=12\n' "$port" \
  >"$folder/default.tpx"
cat >"$folder/macros/matching-login.json" <<JSON
{"screenOptions": {"dataThreshold": 0},
 "screens": [{"description": "login",
              "matches": [{"regex": "login: *(?:\\\\n *)*\\\\z", "location": "all"}],
              "destinations": [{"proc": "SendUTF8String", "args": "$user"},
                               {"proc": "SendUTF8String", "args": "\\r"}]},
             {"description": "password",
              "matches": [{"regex": "Password: *(?:\\\\n *)*\\\\z", "location": "all"},
                          {"variable": "<login.answered>", "regex": "yes", "invert": true}],
              "destinations": [{"proc": "SetVariable", "args": {"name": "login.answered", "value": "yes"}},
                               {"proc": "SendUTF8String", "args": "$password"},
                               {"proc": "SendUTF8String", "args": "\\r"}]}]}
JSON

status=0
"$program" --messages --wait-for '$' --timeout 120 --type 'echo ZEL$((6*7))\r' --wait-for ZEL42 --timeout 120 \
  >"$home/out.txt" 2>"$home/err.txt" || status=$?
[ "$status" = 0 ] || { echo "exit $status"; grep -v '^ ' "$home/err.txt" | tail -40; exit 1; }
# Each prompt was answered once: the name (7 bytes), the password (12) and
# two returns.
for sent in "7 bytes:1" "12 bytes:1" "1 bytes:2"; do
  n=$(grep -c "app_proc_send_utf8_string: \[${sent%:*}\]\$" "$home/err.txt")
  [ "$n" = "${sent#*:}" ] || { echo "${sent%:*} sent $n times"; exit 1; }
done
leaks=$(grep -rl --exclude=matching-login.json -e "$password" "$home" || true)
[ -z "$leaks" ] || { echo "the password in: $leaks"; exit 1; }
echo "logged in by the document"
