#!/bin/sh
# The files zel-session writes for a test, and its end: a --png or --grab
# file that a full disk does not take leaves the old file as it was and the
# run exits 1; --quit-after ends a run whose --edit-script step still waits
# (exit 3). The full disk is a small tmpfs in a mount namespace of the
# test's own (a user namespace where the test is not root); those cases are
# skipped (exit 77 at the end) where no such namespace can be made.
# Prints "tool files ok".
set -u
program="$1"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
folder="$home/config/Quillon-ZEL"
mkdir -p "$folder/.ssh" "$home/full"
export XDG_CONFIG_HOME="$home/config" QT_QPA_PLATFORM=offscreen
printf '[Session]\ndefault=1\nConfigTitle=Home\nnode=\ncommtype=7\nemulate=12\nFilename=%s\n' \
  "$folder/default.tpx" >"$folder/default.tpx"
fail() { echo "FAIL: $1"; shift; for f in "$@"; do echo "--- $f"; cat "$f"; done; exit 1; }
cd "$home" || exit 1

# --quit-after ends the run while the settings editor waits for a file that
# never comes (the step's own bound is two minutes), and while it generates
# a key, when the editor refuses to close: `timeout` only guards against a
# run that never ends.
printf 'wait-file %s/never\nend cancel\n' "$home" >"$home/wait.txt"
printf '%s\n' 'page 5' 'set keyName work' 'set passphraseEdit secret phrase' \
  'set passphraseEdit2 secret phrase' 'set keysizeBox 4096' 'click generateButton' 'wait-keygen 600' \
  'end cancel' >"$home/keygen.txt"
for script in wait keygen; do
  timeout 100 "$program" --quit-after 1 --edit-script "$home/$script.txt" >"$home/out.txt" 2>"$home/err.txt"
  status=$?
  [ "$status" = 3 ] || fail "quit-after, $script: exit $status, want 3" "$home/err.txt"
  grep -q '^zel-session: still waiting at --edit-script ' "$home/err.txt" ||
    fail "quit-after, $script: not told" "$home/err.txt"
done

if ! unshare -rm sh -c 'mount -t tmpfs -o size=16k tmpfs full' 2>/dev/null; then
  echo "SKIP: no mount namespace for a small file system here"
  exit 77
fi
# Each on a full disk that already holds an old picture.
for option in --png --grab; do
  unshare -rm sh -c '
    mount -t tmpfs -o size=16k tmpfs full || exit 3
    printf "old picture" >full/shot.png
    dd if=/dev/zero of=full/fill bs=1024 count=64 2>/dev/null
    "$1" "$2" full/shot.png >out.txt 2>err.txt
    echo $? >status.txt
    cat full/shot.png >kept.txt
    ls -A full >names.txt' sh "$program" "$option"
  status=$(cat status.txt)
  [ "$status" = 1 ] || fail "$option: exit $status, want 1" err.txt
  [ "$(cat kept.txt)" = "old picture" ] || fail "$option: the old file is not whole" names.txt
  [ "$(tr '\n' ' ' <names.txt)" = "fill shot.png " ] || fail "$option: files left beside it" names.txt
done
echo "tool files ok"
