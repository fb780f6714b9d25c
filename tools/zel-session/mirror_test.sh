#!/bin/sh
# The mirror session against a Telnet host that draws "ACCT 123" and logs what
# it receives: a rewrite document of 40 x 10 writes "MIRROR" and, from its
# item group, "Account: 123" into the mirror; text typed into the mirror
# reaches the host; no ".tpx" settings file is written for the mirror.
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
folder="$home/config/Quillon-ZEL"
mkdir -p "$folder/macros"
export XDG_CONFIG_HOME="$home/config" QT_QPA_PLATFORM=offscreen

fail() { echo "$1"; shift; for f in "$@"; do echo "--- $f"; cat "$f"; done; exit 1; }

cat >"$folder/macros/matching-mirror.json" <<'JSON'
{"rewriteOptions": {"w": 40, "h": 10},
 "screenOptions": {"dataThreshold": 0},
 "screens": [{"matches": [{"regex": "ACCT", "location": "all"}],
   "itemGroups": {"acct": {"regex": "ACCT (?<no>\\d+)", "location": "all"}},
   "destinations": [{"rewrite": [{"text": "MIRROR", "location": [1, 1]},
     {"group": "acct", "item": "Account: $+{no}", "location": [1, 3]}]}]}]}
JSON

python3 "$peer_script" --clear --text "ACCT 123" --log "$home/received" >"$home/peer.out" &
peer=$!
for _ in $(seq 600); do [ -s "$home/peer.out" ] && break; sleep 0.1; done
port=$(sed -n 's/^PORT //p' "$home/peer.out")
[ -n "$port" ] || fail "the host did not start"
printf '[Session]\ndefault=1\nconfigured=1\nnode=127.0.0.1\nport=%s\ncommtype=1\nemulate=12\n' "$port" \
  >"$folder/default.tpx"
ls "$folder"/*.tpx >"$home/files.before"

"$program" --messages --wait-for "ACCT 123" --timeout 120 --mirror --wait-for "Account: 123" --timeout 120 \
  --type 'typed' --dump-mirror "$home/mirror.txt" --dump "$home/dump.txt" >"$home/out.txt" 2>"$home/err.txt" &
session=$!
for _ in $(seq 1200); do [ "$(cat "$home/received" 2>/dev/null)" = typed ] && break; sleep 0.1; done
wait "$session"
status=$?
[ "$status" = 0 ] || fail "exit $status" "$home/err.txt" "$home/dump.txt" "$home/mirror.txt"
[ "$(cat "$home/received")" = typed ] || fail "the host received" "$home/received"
head -n 1 "$home/mirror.txt" | grep -qx 'title Quillon - Rewrite' || fail "mirror title" "$home/mirror.txt"
grep -qx 'size 10 40' "$home/mirror.txt" || fail "mirror size" "$home/mirror.txt"
# The rows follow the dump's header lines, however many the session has.
awk 'rows == 0 && /^(title|windows|tabs|size|cursor|timers|hash|key|mqtt[.])( |$)/ { next } { rows = 1; print }' \
  "$home/mirror.txt" >"$home/mirror.rows"
sed -n 1p "$home/mirror.rows" | grep -qx 'MIRROR' || fail "mirror row 1" "$home/mirror.txt"
sed -n 3p "$home/mirror.rows" | grep -qx 'Account: 123' || fail "mirror row 3" "$home/mirror.txt"
grep -qx 'ACCT 123' "$home/dump.txt" || fail "the host's screen" "$home/dump.txt"
ls "$folder"/*.tpx >"$home/files.after"
cmp -s "$home/files.before" "$home/files.after" || fail "files written" "$home/files.before" "$home/files.after"
echo "mirror ok"
