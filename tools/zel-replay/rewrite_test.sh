#!/bin/sh
# zel-replay --rewrite: one matching pass of a document over the screen a VT
# stream leaves, whole standard output (and, with --trace, standard error)
# compared with the expected text, and the exact exit status.
# Usage: rewrite_test.sh PATH-TO-ZEL-REPLAY
replay=$1
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
failed=0
nl='
'

# expect NAME STATUS STDOUT STDERR INPUT DOCUMENT [OPTION]...: STDERR "-" is
# not compared.
expect() {
  name=$1 want=$2 text=$3 errors=$4 input=$5
  printf '%s' "$6" >"$dir/doc.json"
  shift 6
  printf "$input" | "$replay" --emu vt220 --rows 24 --cols 80 --rewrite "$dir/doc.json" "$@" \
    >"$dir/out" 2>"$dir/err"
  got=$?
  out=$(cat "$dir/out")
  err=$(cat "$dir/err")
  if [ "$got" -ne "$want" ] || [ "$out" != "$text" ] || { [ "$errors" != - ] && [ "$err" != "$errors" ]; }; then
    echo "FAIL: $name: status $got (want $want)"
    echo "output:"; printf '%s\n' "$out"
    echo "expected:"; printf '%s\n' "$text"
    if [ "$errors" != - ]; then
      echo "errors:"; printf '%s\n' "$err"
      echo "expected errors:"; printf '%s\n' "$errors"
    fi
    failed=1
  fi
}

# Destinations of both kinds, told apart by their arguments.
both='"destinations": {"matched": [{"proc": "Seen", "args": "matched"}], "unmatched": [{"proc": "Seen", "args": "unmatched"}]}'
signon='\033[12;33HSign On'
# The location object of a result.
at() { printf '{"block":%s,"description":"%s","h":%s,"w":%s,"x":%s,"y":%s}' "$5" "$6" "$4" "$3" "$1" "$2"; }

expect "Sign On in a location of the whole screen" 0 'proc Seen "matched"' '' "$signon" \
  "[{$both, \"matches\": [{\"regex\": \"Sign On\", \"location\": [1, 1, 80, 24]}]}]" --spy Seen
expect "Sign On without a location is never recognised" 0 'proc Seen "unmatched"' '' "$signon" \
  "[{$both, \"matches\": [{\"regex\": \"Sign On\"}]}]" --spy Seen
expect "Sign On with \"all\": the whole snapshot" 0 'proc Seen "matched"' '' "$signon" \
  "{\"screens\": [{$both, \"matches\": [{\"regex\": \"Sign On\", \"location\": \"all\"}]}]}" --spy Seen
expect "any, one of two found" 0 'proc Seen "matched"' '' "$signon" \
  "[{$both, \"matchCondition\": \"any\", \"matches\": [{\"regex\": \"Sign On\", \"location\": \"all\"},
     {\"regex\": \"Password\", \"location\": \"all\"}]}]" --spy Seen
expect "all, one of two found" 0 'proc Seen "unmatched"' '' "$signon" \
  "[{$both, \"matches\": [{\"regex\": \"Sign On\", \"location\": \"all\"}, {\"regex\": \"Password\", \"location\": \"all\"}]}]" \
  --spy Seen
expect "none, nothing found: no item groups" 0 "proc Seen null${nl}proc Seen {\"args\":{\"why\":\"none\"}}" '' "$signon" \
  "[{\"matchCondition\": \"none\", \"matches\": [{\"regex\": \"Error\", \"location\": \"all\"}, {\"regex\": \"Abend\", \"location\": \"all\"}],
     \"destinations\": [{\"proc\": \"Seen\"}, {\"proc\": \"Seen\", \"args\": {\"why\": \"none\"}}]}]" --spy Seen
expect "no matches at all" 0 'proc Seen "unmatched"' \
  "TavScreen::matchScreen: [Empty]${nl}TavScreen::matchScreen: Running unmatched in [Empty]" "$signon" \
  "[{\"description\": \"Empty\", $both}]" --spy Seen --trace

twoScreens() {
  printf '[{"description": "A", %s "matches": [{"regex": "Sign On", "location": "all"}], "destinations": [{"proc": "Seen", "args": "A"}]},
           {"description": "B", "matches": [{"regex": "Sign", "location": "all"}], "destinations": [{"proc": "Seen", "args": "B"}]}]' "$1"
}
expect "A recognised stops B" 0 'proc Seen "A"' '' "$signon" "$(twoScreens '')" --spy Seen
expect "A with matchedContinue lets B run" 0 "proc Seen \"A\"${nl}proc Seen \"B\"" '' "$signon" \
  "$(twoScreens '"matchedContinue": true,')" --spy Seen

# Members in the JSON library's order.
acct=$(printf '{"acct":[{"no":{"location":%s,"matchedString":"123"},"":{"location":%s,"matchedString":"ACCT 123"}},{"no":{"location":%s,"matchedString":"45"},"":{"location":%s,"matchedString":"ACCT 45"}}]}' \
  "$(at 6 1 3 1 false 'No Description')" "$(at 1 1 8 1 false 'No Description')" \
  "$(at 17 1 2 1 false 'No Description')" "$(at 12 1 7 1 false 'No Description')")
expect "item groups: one element per occurrence, members for the empty name and no" 0 \
  "proc Seen {\"args\":null,\"itemGroups\":$acct}" - 'ACCT 123   ACCT 45\r\nACCT 999' \
  '[{"matches": [{"regex": "ACCT", "location": "all"}],
     "itemGroups": {"acct": {"regex": "ACCT (?<no>\\d+)", "location": [1, 1, 80, 1]}},
     "destinations": [{"proc": "Seen"}]}]' --spy Seen
expect "keepMatches with a named group fills the item groups directly" 0 \
  "proc Seen {\"args\":null,\"itemGroups\":{\"name\":{\"location\":$(at 11 3 3 1 false 'No Description'),\"matchedString\":\"Ann\"}}}" - \
  '\033[3;5HName: Ann' \
  '[{"matches": [{"regex": "Name: (?<name>\\w+)", "location": "all", "keepMatches": true}], "destinations": [{"proc": "Seen"}]}]' \
  --spy Seen

block="[{$both, \"matches\": [{\"regex\": \"Z\", \"location\": [10, 5, 20, 3, true]}]}]"
expect "a block searches its stretch: text left of it on its middle row" 0 'proc Seen "matched"' '' '\033[6;1HZ' "$block" --spy Seen
expect "a block searches its stretch: not left of its first row" 0 'proc Seen "unmatched"' '' '\033[5;9HZ' "$block" --spy Seen
expect "a block searches its stretch: its last cell" 0 'proc Seen "matched"' '' '\033[7;29HZ' "$block" --spy Seen
expect "a block searches its stretch: not past its last cell" 0 'proc Seen "unmatched"' '' '\033[7;30HZ' "$block" --spy Seen

expect "a location without an expression contributes its text" 0 \
  "proc Seen {\"args\":null,\"itemGroups\":{\"title\":[{\"\":{\"location\":$(at 33 12 7 2 true ''),\"matchedString\":\"Sign On\\n       \"}}]}}" - \
  "$signon" \
  '[{"matches": [{"location": [1, 1, 10, 1]}], "itemGroups": {"title": {"location": [33, 12, 7, 2, true]}},
     "destinations": [{"proc": "Seen"}]}]' --spy Seen

reverse='\033[2;5H\033[7mOK\033[m  \033[7mF3=Exit\033[m'
expect "reverse runs without an expression are results" 0 \
  "proc Seen {\"args\":null,\"itemGroups\":{\"runs\":[{\"\":{\"location\":$(at 5 2 2 1 false 'No Description'),\"matchedString\":\"OK\"}},{\"\":{\"location\":$(at 9 2 7 1 false 'No Description'),\"matchedString\":\"F3=Exit\"}}]}}" - \
  "$reverse" \
  '[{"matches": [{"attributes": {"reverse": true}}], "itemGroups": {"runs": {"attributes": {"reverse": true}}},
     "destinations": [{"proc": "Seen"}]}]' --spy Seen
expect "reverse runs searched with an expression" 0 \
  "proc Seen {\"args\":null,\"itemGroups\":{\"keys\":[{\"\":{\"location\":$(at 9 2 2 1 false 'No Description'),\"matchedString\":\"F3\"}}]}}" - \
  "$reverse" \
  '[{"matches": [{"regex": "F\\d", "attributes": {"reverse": true}}], "itemGroups": {"keys": {"regex": "F\\d", "attributes": {"reverse": true}}},
     "destinations": [{"proc": "Seen"}]}]' --spy Seen
expect "an expression outside the reverse runs finds nothing" 0 'proc Seen "unmatched"' '' '\033[7mOK\033[m Exit' \
  "[{$both, \"matches\": [{\"regex\": \"Exit\", \"attributes\": {\"reverse\": true}}]}]" --spy Seen

expect "a screen given as a string never matches" 0 'proc Seen "last"' '' "$signon" \
  '["Sign On", {"matchCondition": "none", "destinations": [{"proc": "Seen", "args": "last"}]}]' --spy Seen
expect "a match given as a string never matches" 0 'proc Seen "unmatched"' - "$signon" \
  "[{$both, \"matches\": [\"Sign On\"]}]" --spy Seen

cursor="[{\"description\": \"Cursor\", $both, \"matches\": [{\"cursor\": [1, 24, 80, 1]}]}]"
expect "a cursor-only match on row 24 counts 1" 0 'proc Seen "matched"' \
  "TavScreen::matchScreen: [Cursor]${nl}runCursorMatch: cursor at 5 24, in location${nl}x = 1, y = 24, w = 80, h = 1 block - no${nl}TavScreen::matchScreen: MATCH_ALL for 1 matches in [Cursor]" \
  '\033[24;5H' "$cursor" --spy Seen --trace
expect "a cursor-only match, cursor on row 23" 0 'proc Seen "unmatched"' - '\033[23;5H' "$cursor" --spy Seen

# A hook that runs a screen by name during the pass: one screen, no pass.
expect "a screen hook runs a named screen on the pass's snapshot" 0 "proc Seen \"B\"" '' "$signon" \
  '[{"description": "A", "matches": [{"regex": "Sign On", "location": "all"}], "destinations": [{"screen": "B"}]},
    {"description": "B", "matches": [{"regex": "On", "location": [1, 12, 80, 1]}], "destinations": [{"proc": "Seen", "args": "B"}]}]' \
  --spy Seen

# Documents and options that cannot be used.
expect "a document that is not JSON" 1 '' - '' '{"screens": [' --spy Seen
expect "a document without screens" 1 '' - '' '{"description": "none"}'
expect "a spy without a name" 2 '' - '' '[]' --spy ''
expect "nine spies" 2 '' - '' '[]' --spy 1 --spy 2 --spy 3 --spy 4 --spy 5 --spy 6 --spy 7 --spy 8 --spy 9
printf '' | "$replay" --emu vt220 --rows 24 --cols 80 --spy Seen >"$dir/out" 2>&1
got=$?
if [ "$got" -ne 2 ] || [ "$(cat "$dir/out")" != "zel-replay: --spy and --trace need --rewrite" ]; then
  echo "FAIL: --spy without --rewrite: status $got"; cat "$dir/out"; failed=1
fi
[ "$failed" -eq 0 ] && echo "rewrite ok"
exit $failed
