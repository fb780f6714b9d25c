#!/bin/sh
# A "keymap.json" in the macros folder against a Telnet host on 127.0.0.1 that
# logs what it receives: "a" types "xyz", F5 runs its hook, "b" (bound to "")
# sends nothing and the unbound "c" itself. The hook's two procedures: a spy
# that names its text on standard error, then SendUTF8String, whose text
# reaches the host between "xyz" and "c".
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
export XDG_CONFIG_HOME="$home/config" QT_QPA_PLATFORM=offscreen
macros="$XDG_CONFIG_HOME/Quillon-ZEL/macros"
mkdir -p "$macros"

python3 "$peer_script" --log "$home/received" >"$home/peer.out" &
peer=$!
for _ in $(seq 600); do [ -s "$home/peer.out" ] && break; sleep 0.1; done
port=$(sed -n 's/^PORT //p' "$home/peer.out")
[ -n "$port" ] || { echo "the host did not start"; exit 1; }
printf '[Session]\ndefault=1\nconfigured=1\nnode=127.0.0.1\nport=%s\ncommtype=1\nemulate=12\n' "$port" \
  >"$XDG_CONFIG_HOME/Quillon-ZEL/default.tpx"
cat >"$macros/keymap.json" <<'JSON'
{"a": "xyz",
 "<F5>": [{"proc": "KEYMAP_SPY", "args": "F5 text"}, {"proc": "SendUTF8String", "args": "F5 text"}],
 "98": ""}
JSON

"$program" --spy KEYMAP_SPY --wait-for "second line" --timeout 120 --type a --key F5 --type bc \
  >"$home/out.txt" 2>"$home/err.txt"
status=$?
[ "$status" = 0 ] || { echo "exit $status"; cat "$home/out.txt" "$home/err.txt"; exit 1; }
# The host ends with the connection; then its log is complete.
for _ in $(seq 1200); do kill -0 "$peer" 2>/dev/null || break; sleep 0.1; done
printf 'xyzF5 textc' >"$home/want.txt"
cmp -s "$home/received" "$home/want.txt" || { echo "the host received:"; od -c "$home/received"; exit 1; }
calls=$(grep -c '^proc KEYMAP_SPY "F5 text"$' "$home/err.txt")
[ "$calls" = 1 ] || { echo "$calls hook calls"; cat "$home/err.txt"; exit 1; }
echo "keymap ok"
