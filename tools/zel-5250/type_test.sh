#!/bin/sh
# zel-5250's "type" takes UTF-8 text character by character: "é" is one key,
# stored and sent as code page 037's 51 and shown on its row; text that is
# not UTF-8 is a bad line.
set -u
program="$1"
export QT_QPA_PLATFORM=offscreen
# HELLO at row 1, an input field of 10 cells at row 2, Read MDT Fields pending.
hello='< 00 25 12 a0 00 00 04 00 00 03 04 40 04 11 00 08 11 01 02 c8 c5 d3 d3 d6 11 02 01 1d 40 00 20 00 0a 04 52 00 00'
failed=0

# check NAME WANT-STATUS WANT-OUTPUT SCRIPT
check() {
  got=$(printf '%s\n' "$4" | "$program" 2>&1)
  status=$?
  got=$(printf '%s\n' "$got" | grep -av -e '^$' -e '^QStandardPaths')
  if [ "$status" != "$2" ] || [ "$got" != "$3" ]; then
    printf '%s: exit %s, output:\n%s\n' "$1" "$status" "$got"
    failed=1
  fi
}

check "a national character" 0 'cursor 2 4
state 0
 HELLO
 éa
error 
> 00 12 12 a0 00 00 04 00 00 03 02 04 f1 11 02 02 51 81 ff ef' "$hello
type éa
key enter"
check "text that is not UTF-8" 1 "zel-5250: line 2 not understood: type $(printf '\351')
cursor 2 2
state 1
 HELLO
error " "$hello
type $(printf '\351')"

[ "$failed" = 0 ] || exit 1
echo "type ok"
