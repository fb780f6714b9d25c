#!/bin/sh
# zel-probe dialog on its fake clock: each case gives a script, the input
# lines and the exact output; the exit status must be 0 (2 for a bad line).
# Usage: probe_dialog_test.sh PATH-TO-ZEL-PROBE
set -u
probe=$1
failed=0

# run NAME STATUS SCRIPT INPUT EXPECTED
run() {
  name=$1 want=$2 script=$3 input=$4 expected=$5
  out=$(printf "$input" | "$probe" dialog "$script" 2>&1)
  got=$?
  if [ "$got" != "$want" ] || [ "$out" != "$(printf "$expected")" ]; then
    echo "FAIL: $name: status $got (want $want), output:"
    printf '%s\n' "$out"
    failed=1
  fi
}

run "log-in" 0 '^T30^Slogin: ^Suser\^M^Sassword: ^S^P' '< Debian\\r\\nlogin: \n< Password: \n' \
  '= 1\n> 75 73 65 72 0d\n= 1\n= 1001\n= 0'
run "silent host" 0 '^T02^Snever^S' 'tick 5000\n' '= 1\n= 2'
run "not yet" 0 '^T02^Snever^S' 'tick 1500\n' '= 1\n= 1'
run "pause" 0 '^Whello' 'tick 1100\n' '= 1\n> 68 65 6c 6c 6f\n= 0'
run "no time-out" 0 '^T00^Snever^S' 'tick 100000\n' '= 1\n= 1'
run "three tries" 0 '^L03x^T01^Snever^S' 'tick 10000\n' '> 78\n= 1\n> 78\n> 78\n= 2'
run "bad case syntax" 0 '^Sa|b^S' '' '= -1'
run "a zero byte" 0 'a^Zb' '' '> 61 00 62\n= 0'
run "bad line" 2 '^Sa^S' 'wait\n' \
  '= 1\ndialog: unknown line "wait" ("< TEXT" or "tick MS")'

[ "$failed" = 0 ] || exit 1
echo "dialog ok"
