#!/bin/sh
# zel-probe keymap and keystring: a file with every member-name form and
# value kind, printed in index order with what some key values do; a file
# with a missing comma on line 2, and one that is not there, give the
# session's two lines and exit 1; a mapped string's bytes and code points.
set -u
probe="$1"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

fail() { printf '%s\n--- got:\n%s\n' "$1" "$2"; exit 1; }

cat >"$home/keymap.json" <<'JSON'
{"97": "first", "a": "xyz", "\\u0041": "A", "\\u41": "", "98": "", "99": 12,
 "100": [{"proc": "One"}, {"proc": "Two"}], "<F5>": {"proc": "P", "args": "F5 text"},
 "^C": "<ESC>[A\\u00e9\ud83d\udf04"}
JSON
got=$("$probe" keymap "$home/keymap.json" --key 97 --key 98 --key 99 --key 63240 --key 61903 \
  --key 3 --key -1 --key 65536 --key 120 2>&1)
status=$?
# "\\u41" is no key name (four hex digits are): it is refused, not bound to 0.
want='bind 3 0 string 1b 5b 41 c3 a9 f0 9f 9c 84
bind 65 577 string 41
bind 97 609 string 78 79 7a
bind 98 610 string
bind 99 611 none
bind 100 612 hooks 2
bind 61700 260 hooks 1
bind 61896 456 procs TAV_PROC_SHOW_MENU
bind 61903 463 procs TAV_PROC_NEXT_SESSION
bind 61909 469 procs TAV_PROC_SCR_LINE_UP
bind 61910 470 procs TAV_PROC_SCR_LINE_DOWN
bind 61920 480 procs TAV_PROC_SHOW_CONFIG
bind 61924 484 procs TAV_PROC_PREV_SESSION
bind 61925 485 procs TAV_PROC_COPY_SELECTED
bind 61926 486 procs TAV_PROC_PASTE
key 97 types U+0078 U+0079 U+007A
key 98 swallowed
key 99 swallowed
key 63240 runs hooks 1
key 61903 runs procs TAV_PROC_NEXT_SESSION
key 3 types U+001B U+005B U+0041 U+00E9 U+1F704
key -1 goes on
key 65536 goes on
key 120 goes on'
[ "$status" = 0 ] && [ "$got" = "$want" ] || fail "bindings: exit $status" "$got"

printf '{\n  "a": "x" "b": "y",\n  "c": "z"\n}\n' >"$home/broken.json"
got=$("$probe" keymap "$home/broken.json" 2>&1)
status=$?
want="app_load_keymap_file: Could not load [$home/broken.json]
app_load_keymap_file: Syntax error [2:12]: Unexpected token \"\"\", expected \",\" or \"}\"."
[ "$status" = 1 ] && [ "$got" = "$want" ] || fail "broken file: exit $status" "$got"

got=$("$probe" keymap "$home/none.json" 2>&1)
status=$?
want="app_load_keymap_file: Could not load [$home/none.json]
app_load_keymap_file: Error: No such file or directory"
[ "$status" = 1 ] && [ "$got" = "$want" ] || fail "missing file: exit $status" "$got"

got=$("$probe" keystring '<ESC>ab^[\u00e9\\' 2>&1)
status=$?
want='utf8 1b 61 62 1b c3 a9 5c
unicode U+001B U+0061 U+0062 U+001B U+00E9 U+005C'
[ "$status" = 0 ] && [ "$got" = "$want" ] || fail "keystring: exit $status" "$got"

got=$("$probe" keymap "$home/keymap.json" --key 2>&1)
status=$?
[ "$status" = 2 ] || fail "--key without a value: exit $status" "$got"
echo "probe keymap ok"
