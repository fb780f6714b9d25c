#!/bin/sh
# --edit-script: the rows and the page as a script sees them, a row left with
# edits written and the row shown at Cancel dropped, steps on hidden or
# unknown controls failing with exit 4, a bad script refused with 2, and
# Connect reconnecting the session to the host of the chosen row (a Telnet
# host that logs what it receives).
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
mkdir -p "$folder"
export XDG_CONFIG_HOME="$home/config" QT_QPA_PLATFORM=offscreen

fail() { echo "$1"; shift; for f in "$@"; do echo "--- $f"; cat "$f"; done; exit 1; }

printf '[Session]\ndefault=1\nConfigTitle=Home\nnode=\ncommtype=7\nemulate=12\nFilename=%s\n' \
  "$folder/default.tpx" >"$folder/default.tpx"
printf '[Session]\nConfigTitle=<i>Secure</i>\nnode=tls.example\ncommtype=8\nport=992\nemulate=12\n' \
  >"$folder/tls.tpx"

cat >"$home/cancel.txt" <<'EOF'
# Row 1 edited and left, then row 0 edited and cancelled.
rows
row 1
set hostnameEdit moved.example
row 0
set confignameEdit Dropped
show
end cancel
EOF
"$program" --edit-script "$home/cancel.txt" >"$home/out.txt" 2>"$home/err.txt"
status=$?
[ "$status" = 0 ] || fail "cancel: exit $status" "$home/out.txt" "$home/err.txt"
grep -qx 'row 0 .*Home<br><font size="-2" color="white">&nbsp;&nbsp;&nbsp;Local&nbsp;&nbsp;(Default)</font>' \
  "$home/out.txt" || fail "cancel: row 0" "$home/out.txt"
grep -qx 'row 1 .*&lt;i&gt;Secure&lt;/i&gt;<br>.*tls.example</font>' "$home/out.txt" || fail "cancel: row 1" "$home/out.txt"
grep -qx 'confignameEdit Dropped' "$home/out.txt" || fail "cancel: show" "$home/out.txt"
grep -qx 'hostnameEdit ' "$home/out.txt" || fail "cancel: show" "$home/out.txt"
grep -qx 'node=moved.example' "$folder/tls.tpx" || fail "cancel: row 1 not written" "$folder/tls.tpx"
grep -qx 'commtype=8' "$folder/tls.tpx" || fail "cancel: TLS lost" "$folder/tls.tpx"
grep -qx 'ConfigTitle=Home' "$folder/default.tpx" || fail "cancel: row 0 written" "$folder/default.tpx"

# Failing steps: the editor is cancelled and nothing of the script is saved.
cp "$folder/tls.tpx" "$home/tls.before"
for step in 'set nosuchControl 1' 'page 1
set hostnameEdit hidden.example' 'row 9' 'click confignameEdit'; do
  printf 'row 1\nset hostnameEdit failed.example\n%s\nend apply\n' "$step" >"$home/fail.txt"
  "$program" --edit-script "$home/fail.txt" >"$home/out.txt" 2>"$home/err.txt"
  status=$?
  [ "$status" = 4 ] || fail "\"$step\": exit $status" "$home/err.txt"
  grep -q '^zel-session: edit script line [34]: ' "$home/err.txt" || fail "\"$step\": message" "$home/err.txt"
done
cmp -s "$folder/tls.tpx" "$home/tls.before" || fail "a failed script wrote" "$folder/tls.tpx"

for bad in 'row x' 'jump 1' 'answer maybe' 'rows'; do
  printf '%s\n' "$bad" >"$home/bad.txt"
  [ "$bad" = rows ] || printf 'end close\n' >>"$home/bad.txt"
  "$program" --edit-script "$home/bad.txt" >/dev/null 2>"$home/err.txt"
  status=$?
  [ "$status" = 2 ] || fail "\"$bad\": exit $status" "$home/err.txt"
done

# Connect: the session leaves its unconnected default and reaches the host.
python3 "$peer_script" --clear --log "$home/received" >"$home/peer.out" &
peer=$!
for _ in $(seq 600); do [ -s "$home/peer.out" ] && break; sleep 0.1; done
port=$(sed -n 's/^PORT //p' "$home/peer.out")
[ -n "$port" ] || fail "the host did not start"
printf '[Session]\nConfigTitle=Peer\nnode=127.0.0.1\ncommtype=1\nport=%s\nemulate=12\n' "$port" >"$folder/peer.tpx"
cp "$folder/peer.tpx" "$home/peer.before"
printf 'row 1\nend connect\n' >"$home/connect.txt"
"$program" --messages --edit-script "$home/connect.txt" --wait-for "second line" --timeout 120 --type ok \
  --dump "$home/dump.txt" >"$home/out.txt" 2>"$home/err.txt" &
session=$!
for _ in $(seq 1200); do [ "$(cat "$home/received" 2>/dev/null)" = ok ] && break; sleep 0.1; done
wait "$session"
status=$?
[ "$status" = 0 ] || fail "connect: exit $status" "$home/err.txt" "$home/dump.txt"
[ "$(cat "$home/received")" = ok ] || fail "connect: the host received" "$home/received"
# Nothing was changed in the editor: the file stays as it was written.
cmp -s "$home/peer.before" "$folder/peer.tpx" || fail "connect: the file was written without an edit" "$folder/peer.tpx"
grep -qx 'title Quillon - Connected to 127.0.0.1' "$home/dump.txt" || fail "connect: title" "$home/dump.txt"
# A write that fails as Apply closes the editor: its box prints with the
# system's reason and closes, so the script ends then, not at --quit-after. A
# file size limit fails the write as a full disk would; the file stays whole.
full="$home/full/Quillon-ZEL"
mkdir -p "$full"
pad=$(head -c 4000 /dev/zero | tr '\0' x)
printf '[Session]\ndefault=1\nConfigTitle=Home\nnode=\ncommtype=7\nemulate=12\n; %s\n' "$pad" >"$full/default.tpx"
cp "$full/default.tpx" "$home/full.before"
printf 'set confignameEdit Full\nend apply\n' >"$home/full.txt"
# Standard error goes through a pipe, which the limit does not bound.
(
  trap '' XFSZ
  ulimit -f 2
  XDG_CONFIG_HOME="$home/full" "$program" --messages --edit-script "$home/full.txt" --quit-after 30 2>&1
  echo "status $?"
) | cat >"$home/full.out"
grep -qx 'status 0' "$home/full.out" || fail "full: exit" "$home/full.out"
grep -qxF "message: Connection Settings: The settings could not be saved to $full/default.tpx: File too large." \
  "$home/full.out" || fail "full: the box" "$home/full.out"
cmp -s "$full/default.tpx" "$home/full.before" || fail "full: the file changed" "$full/default.tpx"

# A file without a section line beside a default made in the editor (whose
# name comes first): the start names it in one box; the editor lists no row
# for it and never writes it, whatever rows are changed and left.
plain="$home/plain/Quillon-ZEL"
mkdir -p "$plain"
made="$plain/0123456789abcdef0123456789abcdef.tpx"
printf '[(null)]\ndefault=1\nConfigTitle=Home\nnode=\ncommtype=7\nemulate=12\nFilename=%s\n' "$made" >"$made"
printf '[Session]\nConfigTitle=Other\nnode=other.example\ncommtype=1\nemulate=12\n' >"$plain/other.tpx"
printf 'node=127.0.0.1\nport=2873\n' >"$plain/broken.tpx"
cp "$plain/broken.tpx" "$home/broken.before"
printf 'rows\nrow 1\nset hostnameEdit changed.example\nrow 0\nset confignameEdit Changed\nend apply\n' >"$home/plain.txt"
XDG_CONFIG_HOME="$home/plain" "$program" --messages --edit-script "$home/plain.txt" >"$home/out.txt" 2>"$home/err.txt"
status=$?
[ "$status" = 0 ] || fail "no section: exit $status" "$home/err.txt"
[ "$(grep -c "broken.tpx cannot be read (it has no section line" "$home/err.txt")" = 1 ] ||
  fail "no section: one box" "$home/err.txt"
[ "$(grep -c '^row ' "$home/out.txt")" = 2 ] || fail "no section: rows" "$home/out.txt"
grep -q 'Unnamed connection' "$home/out.txt" && fail "no section: listed" "$home/out.txt"
cmp -s "$plain/broken.tpx" "$home/broken.before" || fail "no section: written" "$plain/broken.tpx"
grep -qx 'node=changed.example' "$plain/other.tpx" || fail "no section: row 1 not written" "$plain/other.tpx"
grep -qx 'ConfigTitle=Changed' "$made" || fail "no section: row 0 not written" "$made"
echo "edit script ok"
