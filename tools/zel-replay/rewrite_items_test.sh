#!/bin/sh
# zel-replay --rewrite with --mirror, --click and --barcode: rewrite items
# written into a headless mirror, presses on hotspots and overlay windows,
# scans offered to barcode matches; whole standard output and the exact exit
# status compared.
# Usage: rewrite_items_test.sh PATH-TO-ZEL-REPLAY
replay=$1
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
failed=0
nl='
'

# expect NAME STATUS STDOUT INPUT DOCUMENT [OPTION]...: trailing empty lines
# of the output are not compared.
expect() {
  name=$1 want=$2 text=$3 input=$4
  printf '%s' "$5" >"$dir/doc.json"
  shift 5
  printf "$input" | "$replay" --emu vt220 --rows 24 --cols 80 --rewrite "$dir/doc.json" "$@" \
    >"$dir/out" 2>"$dir/err"
  got=$?
  out=$(cat "$dir/out")
  if [ "$got" -ne "$want" ] || [ "$out" != "$text" ]; then
    echo "FAIL: $name: status $got (want $want)"
    echo "output:"; printf '%s\n' "$out"
    echo "expected:"; printf '%s\n' "$text"
    echo "errors:"; cat "$dir/err"
    failed=1
  fi
}

acct='{"rewriteOptions": {"w": 40, "h": 10},
  "screens": [{"matches": [{"regex": "ACCT", "location": "all"}],
    "itemGroups": {"acct": {"regex": "ACCT (?<no>\\d+)", "location": [1, 1, 80, 1]}},
    "destinations": [{"rewrite": [{"text": "MIRROR", "location": [1, 1]},
      {"group": "acct", "item": "Account: $+{no}", "location": [1, 3]}]}]}]}'
expect "the mirror gets the rewrite size, plain text and a group's copied cells" 0 \
  "mirror${nl}MIRROR${nl}${nl}Account: 123" 'ACCT 123' "$acct" --mirror

# The mirror has the rewrite's 10 rows.
printf '%s' "$acct" >"$dir/doc.json"
lines=$(printf 'ACCT 123' | "$replay" --emu vt220 --rows 24 --cols 80 --rewrite "$dir/doc.json" --mirror | wc -l)
[ "$lines" -eq 11 ] || { echo "FAIL: the mirror printed $lines lines, not 11"; failed=1; }

expect "plain text is written as UTF-8 characters" 0 \
  "mirror${nl}Grüße 😀" 'x' \
  '{"rewriteOptions": {"w": 10, "h": 1}, "screens": [{"matches": [{"regex": "x", "location": "all"}],
    "destinations": [{"rewrite": [{"text": "Grüße 😀"}]}]}]}' --mirror

hot='[{"matches": [{"regex": "x", "location": "all"}],
  "destinations": [{"rewrite": [{"mainScreen": true, "text": "[ OK ]", "location": [10, 5, 6, 1],
    "hotspot": {"proc": "Seen", "args": "HOT"}}]}]}]'
expect "a hotspot fires inside its location only" 0 \
  "proc Seen \"HOT\"${nl}click 10 5 taken${nl}click 16 5 not taken${nl}proc Seen \"HOT\"${nl}click 15 5 taken" 'x' "$hot" \
  --spy Seen --click 10 5 --click 16 5 --click 15 5
expect "an overlay window over a hotspot takes the press alone" 0 \
  "click 10 5 taken${nl}proc Seen \"HOT\"${nl}click 13 5 taken" 'x' "$hot" \
  --spy Seen --overlay 9,4,3,1,-,,x --click 10 5 --click 13 5

loc='{"block":false,"description":"No Description","h":1,"w":5,"x":1,"y":1}'
scan='[{"matches": [{"regex": "ITEM:", "location": "all"}],
  "barcodeMatches": [{"regex": "^\\d+$", "type": "EAN13", "destinations": [{"proc": "Seen", "args": "SCAN $&"}]}]}]'
expect "an EAN13 scan is matched, a QR scan is not" 0 \
  "proc Seen {\"args\":\"SCAN 12345\",\"itemGroups\":{\"barcode\":{\"matchedString\":\"12345\"},\"type\":{\"matchedString\":\"EAN13\"},\"\":{\"location\":$loc,\"matchedString\":\"12345\"}}}${nl}barcode EAN13 12345 taken${nl}barcode QR 999 not taken" \
  'ITEM:' "$scan" --spy Seen --barcode EAN13 12345 --barcode QR 999
expect "no armed barcode match on an unrecognised screen" 0 "barcode EAN13 12345 not taken" \
  'other' "$scan" --spy Seen --barcode EAN13 12345

expect "--click without a row" 2 '' '' '[]' --click 3
expect "--click at column 0" 2 '' '' '[]' --click 0 1
printf '' | "$replay" --emu vt220 --rows 24 --cols 80 --mirror >"$dir/out" 2>&1
got=$?
if [ "$got" -ne 2 ] || [ "$(cat "$dir/out")" != "zel-replay: --mirror, --click and --barcode need --rewrite" ]; then
  echo "FAIL: --mirror without --rewrite: status $got"; cat "$dir/out"; failed=1
fi
[ "$failed" -eq 0 ] && echo "rewrite items ok"
exit $failed
