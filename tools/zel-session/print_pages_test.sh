#!/bin/sh
# The settings editor's Attributes and Printing pages through --edit-script,
# beyond the round-trip table: configurations of each class without colour or
# print keys, visited and applied without an edit, stay byte for byte (no
# print default and no colour key is written: the session draws a missing
# one as the page shows it); "Browse..." on Printer 3 makes the chosen file at
# Apply, for the user alone, and records its bookmark; "show" and "set" on the
# swatches, a swatch chosen writing its class's colours; a swatch that does
# not exist fails the script and leaves the file.
set -u
program="$1"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
folder="$home/config/Quillon-ZEL"
mkdir -p "$folder" "$home/out" "$home/first"
export XDG_CONFIG_HOME="$home/config" QT_QPA_PLATFORM=offscreen
# The print server Qt asks for printers is a socket here that nothing serves,
# never the machine's (127.0.0.1:631), whose load or hang would hold the test.
export CUPS_SERVER="$home/no-print-server"

fail() { echo "$1"; shift; for f in "$@"; do echo "--- $f"; cat "$f"; done; exit 1; }

run() {
  "$program" --edit-script "$1" >"$home/out.txt" 2>"$home/err.txt"
  status=$?
}

printf '[Session]\ndefault=1\nConfigTitle=Home\ncommtype=7\nemulate=12\n' >"$folder/default.tpx"
for entry in a:12 b:25 c:23; do
  name=${entry%%:*}
  printf '[Session]\nConfigTitle=%s\ncommtype=1\nnode=%s.example\nemulate=%s\nconfigured=1\ndefault=0\nFilename=%s\n' \
    "$name" "$name" "${entry#*:}" "$folder/$name.tpx" >"$folder/$name.tpx"
done
printf 'row 1\nrow 2\nrow 3\nrow 1\nend apply\n' >"$home/visit.txt"
cp "$folder"/*.tpx "$home/first/"

run "$home/visit.txt"
[ "$status" = 0 ] || fail "first apply: exit $status" "$home/err.txt"
want_keys() {
  for key in "$@"; do
    grep -qx "$key" "$folder/$file" || fail "$file: no $key" "$folder/$file"
  done
}
lack_keys() {
  for key in "$@"; do
    ! grep -q "^$key=" "$folder/$file" || fail "$file: $key written" "$folder/$file"
  done
}
for file in default.tpx a.tpx b.tpx c.tpx; do
  cmp -s "$home/first/$file" "$folder/$file" || fail "$file changed" "$home/first/$file" "$folder/$file"
done

# "Browse..." for Printer 3 and a swatch for Bold.
chosen="$home/out/printer 3.txt"
cat >"$home/browse.txt" <<EOF2
row 1
page 3
set printerelectionBox Printer 3
set fileButton 1
click printBrowseButton
choose $chosen
show
page 2
set colorAttribute Bold
set colorSelectFrame 4
show
end apply
EOF2
run "$home/browse.txt"
[ "$status" = 0 ] || fail "browse: exit $status" "$home/err.txt"
grep -qx "fileEdit $chosen" "$home/out.txt" || fail "fileEdit not shown" "$home/out.txt"
grep -qx "colorSelectFrame 4" "$home/out.txt" || fail "swatch not shown" "$home/out.txt"
[ -f "$chosen" ] && [ ! -s "$chosen" ] || fail "no empty print file" "$home/err.txt"
[ "$(stat -c %a "$chosen")" = 600 ] || fail "print file mode $(stat -c %a "$chosen")"
file=a.tpx
# The Bold colour chosen alone writes its key alone.
want_keys "prnfllst3=$chosen" prnopt3=2 colorfg4=4
lack_keys colorbg0 colorfg0 CursorColor colorfg5 5250colfg0
bookmark=$(sed -n 's/^prfile_bkm3=//p' "$folder/a.tpx")
[ -n "$bookmark" ] || fail "no bookmark name" "$folder/a.tpx"
lack_keys prfile_bkm1
grep -rqF "$chosen" "$home/config" --exclude='*.tpx' || fail "bookmark not recorded" "$folder/a.tpx"

# A swatch that does not exist: the step fails, the editor is cancelled.
cp "$folder/a.tpx" "$home/a.before"
printf 'row 1\npage 2\nset colorSelectFrame 17\nend apply\n' >"$home/bad.txt"
run "$home/bad.txt"
[ "$status" = 4 ] || fail "bad swatch: exit $status" "$home/err.txt"
grep -q "colorSelectFrame has no button 17" "$home/err.txt" || fail "bad swatch message" "$home/err.txt"
cmp -s "$home/a.before" "$folder/a.tpx" || fail "a.tpx changed by a failed script" "$folder/a.tpx"
echo "print pages ok"
