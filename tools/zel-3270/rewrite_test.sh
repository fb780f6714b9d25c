#!/bin/sh
# zel-3270 --rewrite: one document over a 3270 record and over a VT stream
# that show the same text gives the same item groups (rows counted from the
# top in both); the record's cursor is a top-down cell too. Whole outputs and
# exit statuses compared.
# Usage: rewrite_test.sh PATH-TO-ZEL-3270 PATH-TO-ZEL-REPLAY
ibm=$1 replay=$2
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
failed=0

fail() {
  echo "FAIL: $1"
  failed=1
}

cat >"$dir/doc.json" <<'EOF'
{"screens": [{"description": "Hello", "matches": [{"regex": "HELLO", "location": [1, 1, 80, 1]},
                                                  {"cursor": [1, 2, 80, 1]}],
              "itemGroups": {"acct": {"regex": "ACCT (?<no>\\d+)", "location": [1, 3, 80, 1]},
                             "greeting": {"location": [2, 1, 5, 1]}},
              "destinations": [{"proc": "Seen"}]}]}
EOF
# Row 1: a field attribute (blank) and HELLO; row 3: ACCT 123; the cursor on
# row 2, column 2.
record='< f5 c3 11 40 40 1d 60 c8 c5 d3 d3 d6 11 c2 60 c1 c3 c3 e3 40 f1 f2 f3 11 c1 50 1d 40 13'
printf '%s\n' "$record" | "$ibm" --rewrite "$dir/doc.json" --spy Seen >"$dir/3270" 2>"$dir/3270.err"
status=$?
[ "$status" -eq 0 ] || fail "zel-3270 exit status $status: $(cat "$dir/3270.err")"
printf ' HELLO\r\n \r\nACCT 123\033[2;2H' |
  "$replay" --emu vt220 --rows 24 --cols 80 --rewrite "$dir/doc.json" --spy Seen >"$dir/vt" 2>"$dir/vt.err"
status=$?
[ "$status" -eq 0 ] || fail "zel-replay exit status $status: $(cat "$dir/vt.err")"

loc() { printf '{"block":false,"description":"%s","h":1,"w":%s,"x":%s,"y":%s}' "$4" "$3" "$1" "$2"; }
expected=$(printf 'proc Seen {"args":null,"itemGroups":{"acct":[{"no":{"location":%s,"matchedString":"123"},"":{"location":%s,"matchedString":"ACCT 123"}}],"greeting":[{"":{"location":%s,"matchedString":"HELLO"}}]}}' \
  "$(loc 6 3 3 'No Description')" "$(loc 1 3 8 'No Description')" "$(loc 2 1 5 '')")
[ "$(cat "$dir/3270")" = "$expected" ] || fail "3270 output:
$(cat "$dir/3270")
expected:
$expected"
cmp -s "$dir/3270" "$dir/vt" || fail "3270 and VT differ:
$(cat "$dir/vt")"

# Trace lines on standard error, none on standard output.
printf '%s\n' "$record" | "$ibm" --rewrite "$dir/doc.json" --trace >"$dir/out" 2>"$dir/err"
status=$?
[ "$status" -eq 0 ] && [ ! -s "$dir/out" ] || fail "--trace: status $status, output $(cat "$dir/out")"
grep -qx 'TavScreen::matchScreen: MATCH_ALL for 2 matches in \[Hello\]' "$dir/err" || fail "--trace:
$(cat "$dir/err")"

# A document that cannot be used, and options without --rewrite.
printf '[' >"$dir/bad.json"
printf '%s\n' "$record" | "$ibm" --rewrite "$dir/bad.json" >"$dir/out" 2>&1
status=$?
[ "$status" -eq 1 ] && grep -q "^zel-3270: cannot use $dir/bad.json: " "$dir/out" || fail "bad document: status $status, $(cat "$dir/out")"
printf '%s\n' "$record" | "$ibm" --trace >"$dir/out" 2>&1
status=$?
[ "$status" -eq 2 ] && [ "$(cat "$dir/out")" = "zel-3270: --spy and --trace need --rewrite" ] ||
  fail "--trace without --rewrite: status $status, $(cat "$dir/out")"

[ "$failed" -eq 0 ] && echo "rewrite ok"
exit $failed
