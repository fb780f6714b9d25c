#!/bin/sh
# zel-probe macro-compile: each case gives a macro file's lines and the exact
# output (the script, then the waits and actions); a line past the limit
# fails with status 1.
# Usage: probe_macro_test.sh PATH-TO-ZEL-PROBE
set -u
probe=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failed=0

# run NAME STATUS LINES EXPECTED
run() {
  name=$1 want=$2
  printf "$3" >"$dir/macro"
  out=$("$probe" macro-compile "$dir/macro" 2>&1)
  got=$?
  if [ "$got" != "$want" ] || [ "$out" != "$(printf "$4")" ]; then
    echo "FAIL: $name: status $got (want $want), output:"
    printf '%s\n' "$out"
    failed=1
  fi
}

run "log-in" 0 'E 1\r\nw login: \r\nt user^M\r\n' '^T30^Slogin: ^Suser\\^M\nwaits 0\nactions 0'
run "pauses" 0 'n 03\n' '^T30^W^W^W\nwaits 0\nactions 0'
run "user name before and after" 0 'u\nw x\nu\n' '^T30^Sx^S^U\nwaits 0\nactions 1'
run "block-mode waits and actions" 0 'a 0 0 Hercules\nk 65\nh 0123\nc 1 2\ns abc\n' 'no dialog\nwaits 2\nactions 3'
long=$(awk 'BEGIN { for (i = 0; i < 5000; i++) printf "x" }')
run "a line of 5000 characters" 1 "t $long\n" \
  'macro-compile: a line of 5002 characters, longer than 1023: the macro ends there'

[ "$failed" = 0 ] || exit 1
echo "macro-compile ok"
