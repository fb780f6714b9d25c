#!/bin/sh
# zel-3270's "type" takes UTF-8 text character by character: "î" is one key
# (code page 037 byte 56, as s3270 sends it), a character the 3270 keyboard
# has none for types nothing, and text that is not UTF-8 is a bad line.
set -u
program="$1"
export QT_QPA_PLATFORM=offscreen
screen='< f5 c3 11 40 40 1d 60 c1 c2 11 c1 50 1d 40 13'
failed=0

# check NAME WANT-STATUS WANT-OUTPUT SCRIPT
check() {
  got=$(printf '%s\n' "$4" | "$program" 2>&1)
  status=$?
  got=$(printf '%s\n' "$got" | grep -av '^$')
  if [ "$status" != "$2" ] || [ "$got" != "$3" ]; then
    printf '%s: exit %s, output:\n%s\n' "$1" "$status" "$got"
    failed=1
  fi
}

check "a national character" 0 'cursor 1 2
 AB
 î
> 7d c1 d2 11 c1 d1 56 ff ef' "$screen
type î
key enter"
check "two characters and a plain one" 0 'cursor 1 4
 AB
 éça
> 7d c1 d4 11 c1 d1 51 48 81 ff ef' "$screen
type éça
key enter"
check "a character without a 3270 key" 0 'cursor 1 1
 AB' "$screen
type ∑"
check "text that is not UTF-8" 1 "zel-3270: line 2 not understood: type $(printf '\356')
cursor 1 1
 AB" "$screen
type $(printf '\356')"

[ "$failed" = 0 ] || exit 1
echo "type ok"
