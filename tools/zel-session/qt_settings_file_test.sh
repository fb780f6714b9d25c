#!/bin/sh
# The program's own settings file, Quillon-ZEL.conf, when it is no regular
# file of bounded size: a named pipe (the start used to hang in its open), a
# link to another file and a link to a device node made here (both used to
# be replaced at the exit), a file over the bound. Each time the program
# starts, shows its window and one box naming the file, and ends; what
# stands at the name, and what a link names, is unchanged. A regular file
# is read and written back as before. Prints "qt settings file ok".
set -u
program="$1"
home=$(mktemp -d)
cleanup() { rm -rf "$home"; }
trap cleanup EXIT
fail() { echo "$1"; shift; for f in "$@"; do echo "--- $f"; cat "$f"; done; exit 1; }

folder="$home/config/Quillon-ZEL"
conf="$folder/Quillon-ZEL.conf"
victim="$home/notes.txt"
node="$home/node"

# What stands at a name, without following a link, and what it holds.
look() {
  if [ -L "$1" ]; then echo "link $(readlink "$1")"; else stat -c '%F %s %a %t:%T' "$1"; fi
  if [ -f "$1" ] && [ ! -L "$1" ]; then cksum <"$1"; fi
}

run() {
  # The bound only ends a hang; a start takes seconds.
  timeout 120 env HOME="$home" XDG_CONFIG_HOME="$home/config" QT_QPA_PLATFORM=offscreen \
    "$program" --messages --dump "$home/dump.txt" >"$home/out" 2>"$home/err"
}

check_refused() {
  name="$1" why="$2"
  look "$conf" >"$home/conf.before"
  look "$victim" >"$home/victim.before"
  look "$node" >"$home/node.before" 2>/dev/null
  run
  status=$?
  [ "$status" = 124 ] && fail "$name: the program did not end within 120 s" "$home/err"
  [ "$status" = 0 ] || fail "$name: exit $status" "$home/err"
  look "$conf" | cmp -s - "$home/conf.before" || fail "$name: the settings file's name changed" "$home/conf.before"
  look "$victim" | cmp -s - "$home/victim.before" || fail "$name: the linked file changed" "$home/victim.before"
  look "$node" 2>/dev/null | cmp -s - "$home/node.before" || fail "$name: the device node changed" "$home/node.before"
  grep -q '^windows 1$' "$home/dump.txt" || fail "$name: no window" "$home/dump.txt"
  boxes=$(grep -c '^message: ' "$home/err")
  [ "$boxes" = 1 ] || fail "$name: $boxes boxes, not one" "$home/err"
  grep -qF "message: Settings file not used: The settings file $conf was not read: $why" "$home/err" ||
    fail "$name: the box does not name the file and say \"$why\"" "$home/err"
  rm -f "$conf"
}

mkdir -p "$folder"
printf 'my own notes\n' >"$victim"
chmod 644 "$victim"

mkfifo "$conf"
check_refused "named pipe" "it is a named pipe, not a regular file"

ln -s "$victim" "$conf"
check_refused "link to a file" "it is a link, which is not followed"

# A node of the test's own, never a system one; making it needs root.
if mknod "$node" c 1 3 2>/dev/null; then
  ln -s "$node" "$conf"
  check_refused "link to a device node" "it is a link, which is not followed"
else
  echo "not run here (mknod needs root): link to a device node"
fi

printf '[debug]\nmask=64\n' >"$conf"
truncate -s 2M "$conf"
check_refused "file over the bound" "it is 2097152 bytes, more than the settings file may be (1048576)"

# A regular file of the user's is read and written back, replaced whole.
printf '[debug]\nmask=64\n' >"$conf"
run || fail "regular file: exit $?" "$home/err"
grep -q '^message: ' "$home/err" && fail "regular file: a box" "$home/err"
[ -f "$conf" ] && [ ! -L "$conf" ] || fail "regular file: no longer a regular file"
grep -qx 'mask=64' "$conf" || fail "regular file: a setting was lost" "$conf"
echo "qt settings file ok"
