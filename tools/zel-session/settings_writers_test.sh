#!/bin/sh
# Two programs that write one settings file: no edit is lost without a
# question. Two --edit-script writers started together edit different keys
# of the same row, round after round, and once both editors are open both
# are let go at the same moment to write; a writer whose edit is missing
# from the file afterwards must have been asked (and answered Cancel). A file another
# program made too large to compare, or replaced by a link, while the editor
# was open is asked about too; the link is replaced, never written through.
set -u
program="$1"
rounds="${2:-30}"
home=$(mktemp -d)
pids=""
cleanup() {
  for p in $pids; do kill "$p" 2>/dev/null; done
  rm -rf "$home"
}
trap cleanup EXIT
folder="$home/config/Quillon-ZEL"
mkdir -p "$folder"
export XDG_CONFIG_HOME="$home/config" QT_QPA_PLATFORM=offscreen
shared="$folder/default.tpx"
changed="message: Connection Settings: The file $shared was changed by another program after it was read here"

fail() { echo "$1"; shift; for f in "$@"; do echo "--- $f"; cat "$f"; done; exit 1; }

base() {
  printf '[Session]\ndefault=1\nConfigTitle=Home\nnode=start.example\nuser=start\ncommtype=1\nemulate=12\n' >"$shared"
  printf 'Filename=%s\n' "$shared" >>"$shared"
}

# Waits, at most two minutes, for a line of the file.
wait_line() {
  for _ in $(seq 1200); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}

base
asked=0
round=1
while [ "$round" -le "$rounds" ]; do
  base
  # The outputs of the round before are removed first: a background job
  # truncates its output only once it runs, and until then the wait below
  # would read the last round's "row 0" and go on before this editor read.
  rm -f "$home/both" "$home/a.out" "$home/b.out"
  printf 'set hostnameEdit round%s-a.example\nrows\nwait-file %s\nanswer no\nend apply\n' "$round" "$home/both" \
    >"$home/a.txt"
  printf 'set usernameEdit round%s-b\nrows\nwait-file %s\nanswer no\nend apply\n' "$round" "$home/both" >"$home/b.txt"
  "$program" --edit-script "$home/a.txt" >"$home/a.out" 2>"$home/a.err" &
  a=$!
  "$program" --edit-script "$home/b.txt" >"$home/b.out" 2>"$home/b.err" &
  b=$!
  pids="$a $b"
  wait_line "$home/a.out" '^row 0 ' && wait_line "$home/b.out" '^row 0 ' ||
    fail "round $round: an editor did not open" "$home/a.err" "$home/b.err"
  touch "$home/both"
  wait "$a"
  status_a=$?
  wait "$b"
  status_b=$?
  pids=""
  [ "$status_a" = 0 ] && [ "$status_b" = 0 ] || fail "round $round: exit $status_a $status_b" "$home/a.err" "$home/b.err"
  for w in a b; do
    if [ "$w" = a ]; then line="node=round$round-a.example"; else line="user=round$round-b"; fi
    if grep -qF "$changed" "$home/$w.err"; then
      asked=$((asked + 1))
    elif ! grep -qx "$line" "$shared"; then
      fail "round $round: the edit of writer $w was lost without a question" "$shared" "$home/a.err" "$home/b.err"
    fi
  done
  round=$((round + 1))
done
echo "$rounds rounds, $asked questions"

# The file changes while the editor is open: the editor has listed its rows
# before the test changes the file, and writes once the test says so.
edit_while() {
  rm -f "$home/go" "$home/late.out"
  printf 'rows\nwait-file %s\nset hostnameEdit late.example\nanswer %s\nend apply\n' "$home/go" "$2" >"$home/late.txt"
  "$program" --edit-script "$home/late.txt" >"$home/late.out" 2>"$home/late.err" &
  late=$!
  pids="$late"
  wait_line "$home/late.out" '^row 0 ' || fail "$1: the editor did not open" "$home/late.err"
  "$3"
  touch "$home/go"
  wait "$late"
  status=$?
  pids=""
  [ "$status" = 0 ] || fail "$1: exit $status" "$home/late.err"
  grep -qF "$changed" "$home/late.err" || fail "$1: no question" "$home/late.err"
}

# Larger than the reader takes: it cannot be compared, so it is not taken as
# unchanged; Cancel leaves it as it is.
big() {
  { cat "$shared"; head -c $((17 * 1024 * 1024)) /dev/zero | tr '\0' ';'; } >"$home/big.tpx"
  cp "$home/big.tpx" "$home/big.before"
  mv "$home/big.tpx" "$shared"
}
base
edit_while "17 MB" no big
grep -qF "can no longer be compared" "$home/late.err" || fail "17 MB: the reason" "$home/late.err"
cmp -s "$shared" "$home/big.before" || fail "17 MB: the file was written"

# A link put in the file's place: Overwrite replaces the link with the
# settings; the file it points to keeps its bytes.
link() {
  printf '[Session]\nConfigTitle=Elsewhere\n' >"$home/elsewhere.tpx"
  cp "$home/elsewhere.tpx" "$home/elsewhere.before"
  ln -sf "$home/elsewhere.tpx" "$shared.new"
  mv "$shared.new" "$shared"
}
base
edit_while "link" yes link
grep -qF "a link now stands in its place" "$home/late.err" || fail "link: the reason" "$home/late.err"
cmp -s "$home/elsewhere.tpx" "$home/elsewhere.before" || fail "link: written through" "$home/elsewhere.tpx"
[ ! -L "$shared" ] || fail "link: the link stayed"
grep -qx 'node=late.example' "$shared" || fail "link: not overwritten" "$shared"
echo "settings writers ok"
