#!/bin/sh
# zel-3270 --rewrite --mirror: cells copied with "$&" from a 3270 record (whose
# screen has no cell words) show their characters in the mirror, not blanks.
# Usage: block_mirror_test.sh PATH-TO-ZEL-3270
ibm=$1
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
cat >"$dir/doc.json" <<'JSON'
{"rewriteOptions": {"w": 20, "h": 2},
 "screens": [{"matches": [{"regex": "HELLO", "location": "all"}],
   "itemGroups": {"acct": {"regex": "ACCT (?<no>\\d+)", "location": [1, 3, 80, 1]}},
   "destinations": [{"rewrite": [{"group": "acct", "item": "[$&]", "location": [2, 2]}]}]}]}
JSON
# Row 1: a field attribute (blank) and HELLO; row 3: ACCT 123.
record='< f5 c3 11 40 40 1d 60 c8 c5 d3 d3 d6 11 c2 60 c1 c3 c3 e3 40 f1 f2 f3 11 c1 50 1d 40 13'
printf '%s\n' "$record" | "$ibm" --rewrite "$dir/doc.json" --mirror >"$dir/out" 2>"$dir/err"
status=$?
nl='
'
want="mirror${nl}${nl} [ACCT 123]"
if [ "$status" -ne 0 ] || [ "$(cat "$dir/out")" != "$want" ]; then
  echo "FAIL: status $status"; cat "$dir/out"; cat "$dir/err"; exit 1
fi
echo "block mirror ok"
