#!/bin/sh
# zel-probe keyboard and kblayout: a file of awkward lines read key by key, the
# shipped keyboards read without a trace, a layout's key size and rectangles,
# and the failures told by exit status.
# Usage: probe_keyboard_test.sh PATH-TO-ZEL-PROBE SHIPPED-KEYBOARD-FILE
set -u
probe=$1
shipped=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

fail() { echo "FAIL: $1"; shift; for f in "$@"; do echo "--- $f"; cat "$f"; done; exit 1; }

# run STATUS NAME ARGS...: stdout to NAME.out, stderr to NAME.err.
run() {
  want=$1 name=$2
  shift 2
  "$probe" "$@" >"$dir/$name.out" 2>"$dir/$name.err"
  got=$?
  [ "$got" = "$want" ] || fail "$name: exit $got, expected $want" "$dir/$name.out" "$dir/$name.err"
}

printf '[Ignored]\n\357\273\277+Lost\n[AlsoIgnored]\n\357\273\277-keyHeight 2\n+Edges\r\nab[c\n' >"$dir/edges"
printf '[\\x00e9][\\x00g9][a\\]b]\n[x;;label =y][x;;size =2]\n' >>"$dir/edges"
printf '[K;;keyChar=A][K;;keyChar=300][K;;printScreen=0]\n[A;;shiftLock=1][A;;shiftLock=Shifted]\n' >>"$dir/edges"
printf '\360\237\234\204[Page Up;;keyString=\\e[5~]\n' >>"$dir/edges"
run 0 edges keyboard "$dir/edges"
cat >"$dir/edges.want" <<'WANT'
keyboard Edges
key "" keyChar=97 keyString= size=1 shiftType=0 shiftTo=
key "" keyChar=98 keyString= size=1 shiftType=0 shiftTo=
key é keyChar=0 keyString=c3a9 size=1 shiftType=0 shiftTo=
key 9 keyChar=0 keyString=39 size=1 shiftType=0 shiftTo=
key a]b keyChar=0 keyString=615d62 size=1 shiftType=0 shiftTo=
key x keyChar=0 keyString=78 size=1 shiftType=0 shiftTo=
key x keyChar=0 keyString=78 size=2 shiftType=0 shiftTo=
key K keyChar=65 keyString=4b size=1 shiftType=0 shiftTo=
key K keyChar=300 keyString=4b size=1 shiftType=0 shiftTo=
key K keyChar=63278 keyString=4b size=1 shiftType=0 shiftTo=
key A keyChar=0 keyString=41 size=1 shiftType=1 shiftTo=
key A keyChar=0 keyString=41 size=1 shiftType=1 shiftTo=Shifted
key "" keyChar=128772 keyString= size=1 shiftType=0 shiftTo=
key Page\x20Up keyChar=0 keyString=1b5b357e size=1 shiftType=0 shiftTo=
WANT
cmp -s "$dir/edges.out" "$dir/edges.want" || fail "edges" "$dir/edges.out" "$dir/edges.want"
[ -s "$dir/edges.err" ] && fail "edges traced" "$dir/edges.err"

# The shipped file: both keyboards, the function keys as the terminal's key
# values, and not a line the reader would trace.
run 0 shipped keyboard "$shipped"
[ -s "$dir/shipped.err" ] && fail "shipped file traced" "$dir/shipped.err"
sed -n '1,/^keyboard default$/p' "$dir/shipped.out" >"$dir/function-keys.out"
cat >"$dir/function-keys.want" <<'WANT'
keyboard Function Keys
key Esc keyChar=27 keyString=457363 size=1 shiftType=0 shiftTo=
key F1 keyChar=63236 keyString=4631 size=1 shiftType=0 shiftTo=
key F2 keyChar=63237 keyString=4632 size=1 shiftType=0 shiftTo=
key F3 keyChar=63238 keyString=4633 size=1 shiftType=0 shiftTo=
key F4 keyChar=63239 keyString=4634 size=1 shiftType=0 shiftTo=
key F5 keyChar=63240 keyString=4635 size=1 shiftType=0 shiftTo=
key F6 keyChar=63241 keyString=4636 size=1 shiftType=0 shiftTo=
key Tab keyChar=9 keyString=546162 size=1 shiftType=0 shiftTo=
key "" keyChar=0 keyString= size=1 shiftType=0 shiftTo=
key ↑ keyChar=63232 keyString=e28691 size=1 shiftType=0 shiftTo=
key "" keyChar=0 keyString= size=1 shiftType=0 shiftTo=
key abc keyChar=0 keyString=616263 size=1 shiftType=4 shiftTo=default
key F7 keyChar=63242 keyString=4637 size=1 shiftType=0 shiftTo=
key F8 keyChar=63243 keyString=4638 size=1 shiftType=0 shiftTo=
key F9 keyChar=63244 keyString=4639 size=1 shiftType=0 shiftTo=
key F10 keyChar=63245 keyString=463130 size=1 shiftType=0 shiftTo=
key F11 keyChar=63246 keyString=463131 size=1 shiftType=0 shiftTo=
key F12 keyChar=63247 keyString=463132 size=1 shiftType=0 shiftTo=
key "" keyChar=0 keyString= size=1 shiftType=0 shiftTo=
key ← keyChar=63234 keyString=e28690 size=1 shiftType=0 shiftTo=
key ↓ keyChar=63233 keyString=e28693 size=1 shiftType=0 shiftTo=
key → keyChar=63235 keyString=e28692 size=1 shiftType=0 shiftTo=
keyboard default
WANT
cmp -s "$dir/function-keys.out" "$dir/function-keys.want" || fail "function keys" "$dir/function-keys.out" "$dir/function-keys.want"
grep -qx 'key Fn keyChar=0 keyString=466e size=1.75 shiftType=4 shiftTo=Function Keys' "$dir/shipped.out" ||
  fail "no way back from default" "$dir/shipped.out"

# Two lines of ten keys in a strip of 400 by 100, margin 5, spacing 2.
printf -- '-margin 5\n-spacing 2\n-keyboardHeight 100\n+Ten\n' >"$dir/ten"
for line in 1 2; do printf '[0][1][2][3][4][5][6][7][8][9]\n' >>"$dir/ten"; done
run 0 layout kblayout "$dir/ten" Ten 400 100
{
  echo "keysize 36"
  for y in 13 51; do
    for i in 0 1 2 3 4 5 6 7 8 9; do echo "key $i $((11 + i * 38)) $y 36 36"; done
  done
} >"$dir/layout.want"
cmp -s "$dir/layout.out" "$dir/layout.want" || fail "layout" "$dir/layout.out" "$dir/layout.want"
[ -s "$dir/layout.err" ] && fail "layout traced" "$dir/layout.err"

# Failures: a missing file, a keyboard the file lacks, sizes that are none.
run 1 missing keyboard "$dir/no-such-file"
[ "$(cat "$dir/missing.err")" = "keyboard: cannot open $dir/no-such-file" ] || fail "missing" "$dir/missing.err"
run 1 unknown kblayout "$dir/ten" ten 400 100
[ "$(cat "$dir/unknown.err")" = "kblayout: no keyboard ten in $dir/ten" ] || fail "unknown" "$dir/unknown.err"
run 2 badsize kblayout "$dir/ten" Ten 400x 100
[ "$(cat "$dir/badsize.err")" = "kblayout: W and H are pixel counts from 0 to 100000" ] || fail "bad size" "$dir/badsize.err"
run 2 usage keyboard
echo "probe keyboard ok"
