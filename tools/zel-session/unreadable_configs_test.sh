#!/bin/sh
# Settings files the start cannot read beside a good one: larger than a
# settings file may be (17 MB, sparse) and of mode 000, sorting before and
# after the good one, with the program run as a normal user (the user
# zeltest when the test runs as root). The start's box names each of them
# once with its reason, wherever it sorts; the settings editor offers no row
# for any; an edit of each row it lists, applied, reaches that row's file,
# and the unreadable files stay as they were. Prints "unreadable configs
# ok"; exits 77 when run as root without the user zeltest or runuser.
set -u
program="$1"
home=$(mktemp -d)
cleanup() { rm -rf "$home"; }
trap cleanup EXIT
fail() { echo "$1"; shift; for f in "$@"; do echo "--- $f"; cat "$f"; done; exit 1; }

as_user() { "$@"; }
if [ "$(id -u)" = 0 ]; then
  if ! id zeltest >/dev/null 2>&1 || ! command -v runuser >/dev/null 2>&1; then
    echo "SKIP: mode 000 is readable to root, and there is no user zeltest or no runuser (tools/install-deps.sh)"
    exit 77
  fi
  as_user() { runuser -u zeltest -- "$@"; }
  if ! as_user test -x "$program"; then
    echo "SKIP: the user zeltest cannot run $program (a folder on its path is closed to other users)"
    exit 77
  fi
fi

folder="$home/config/Quillon-ZEL"
mkdir -p "$folder"
printf '[Session]\ndefault=1\nConfigTitle=Good\nnode=good.example\ncommtype=1\nemulate=12\n' >"$folder/good.tpx"
printf '[Session]\nConfigTitle=Big\nnode=big.example\ncommtype=1\n' >"$folder/big.tpx"
truncate -s 17M "$folder/big.tpx"
printf '[Session]\nConfigTitle=Locked\nnode=locked.example\ncommtype=1\n' >"$folder/locked.tpx"
chmod 000 "$folder/locked.tpx"
# The same after the good file by name.
printf '[Session]\nConfigTitle=Big\nnode=big.example\ncommtype=1\n' >"$folder/z-big.tpx"
truncate -s 17M "$folder/z-big.tpx"
printf '[Session]\nConfigTitle=Locked\nnode=locked.example\ncommtype=1\n' >"$folder/a-locked.tpx"
chmod 000 "$folder/a-locked.tpx"
[ "$(id -u)" = 0 ] && chown -R zeltest "$home"
unreadable() { ls -l --time-style=full-iso "$folder/big.tpx" "$folder/locked.tpx" "$folder/z-big.tpx" "$folder/a-locked.tpx"; }
unreadable >"$home/before.txt"
cksum "$folder/big.tpx" >"$home/big.before"

run() {
  as_user env HOME="$home" XDG_CONFIG_HOME="$home/config" QT_QPA_PLATFORM=offscreen \
    "$program" --messages --edit-script "$1" >"$2" 2>"$3"
}

printf 'rows\nend cancel\n' >"$home/rows.txt"
run "$home/rows.txt" "$home/rows.out" "$home/rows.err"
status=$?
[ "$status" = 0 ] || fail "rows: exit $status" "$home/rows.out" "$home/rows.err"
grep -q '^row ' "$home/rows.out" || fail "no row listed" "$home/rows.out"
grep -q 'Unnamed connection\|Big\|Locked' "$home/rows.out" && fail "an unreadable file is listed" "$home/rows.out"
# The start and the editor each look for the default: every file skipped is
# named once all the same, with its reason.
large='it is 17825792 bytes, more than a session file may be'
for file in a-locked.tpx:'Permission denied' big.tpx:"$large" locked.tpx:'Permission denied' z-big.tpx:"$large"; do
  named="The configuration file $folder/${file%%:*} cannot be read (${file#*:}"
  [ "$(grep -oF -- "$named" "$home/rows.err" | wc -l)" = 1 ] || fail "${file%%:*} is not named once" "$home/rows.err"
done
grep -q '^message: Default configuration not read: ' "$home/rows.err" &&
  grep -qxF "The session starts with the configuration $folder/good.tpx." "$home/rows.err" ||
  fail "the box does not name the configuration used" "$home/rows.err"

# Every row listed takes an edit and Apply writes it to that row's file, or a
# box says why not.
for n in $(sed -n 's/^row \([0-9]*\) .*/\1/p' "$home/rows.out"); do
  printf 'row %s\nset usernameEdit edited%s\nend apply\n' "$n" "$n" >"$home/edit.txt"
  run "$home/edit.txt" "$home/edit.out" "$home/edit.err"
  status=$?
  [ "$status" = 0 ] || fail "row $n: exit $status" "$home/edit.out" "$home/edit.err"
  if ! as_user grep -qx "user=edited$n" "$folder/good.tpx" && ! grep -q '^message: Connection Settings: ' "$home/edit.err"; then
    fail "row $n: the edit was dropped without a word" "$home/rows.out" "$home/edit.err"
  fi
done
unreadable >"$home/after.txt"
cmp -s "$home/before.txt" "$home/after.txt" || fail "the unreadable files changed" "$home/before.txt" "$home/after.txt"
cksum "$folder/big.tpx" | cmp -s - "$home/big.before" || fail "big.tpx was written"
echo "unreadable configs ok"
