#!/bin/sh
# Passwords written into settings files by hand, and the settings editor's
# writes: a row left and Apply write each file with its password line as it
# was, byte for byte, while the secret store refuses it (a store larger than
# its bound, a link at its name, a folder the user cannot write), and a box
# names each file; with a store that takes it, Apply moves the password into
# the store. The program runs as a normal user (the user zeltest when the
# test runs as root), to whom a read-only folder is read-only. Prints
# "secrets kept ok"; exits 77 when run as root without the user zeltest or
# runuser.
set -u
program="$1"
home=$(mktemp -d)
cleanup() { rm -rf "$home"; }
trap cleanup EXIT
fail() { echo "$1"; shift; for f in "$@"; do echo "--- $f"; cat "$f"; done; exit 1; }

as_user() { "$@"; }
if [ "$(id -u)" = 0 ]; then
  if ! id zeltest >/dev/null 2>&1 || ! command -v runuser >/dev/null 2>&1; then
    echo "SKIP: a read-only folder is writable to root, and there is no user zeltest or no runuser"
    exit 77
  fi
  as_user() { runuser -u zeltest -- "$@"; }
  if ! as_user test -x "$program"; then
    echo "SKIP: the user zeltest cannot run $program (a folder on its path is closed to other users)"
    exit 77
  fi
fi

chmod 755 "$home"
folder="$home/config/Quillon-ZEL"
data="$home/data/Quillon-ZEL"
store="$data/secrets"

# shape NAME: makes the store's folder and what stands at the store's name.
shape() {
  mkdir -p "$data"
  case "$1" in
  taking) ;;
  large) printf 'Quillon kept aGVsbG8=\n' >"$store" && truncate -s 5M "$store" ;;
  link) printf 'Quillon kept aGVsbG8=\n' >"$home/elsewhere" && ln -s "$home/elsewhere" "$store" ;;
  read-only) printf 'Quillon kept aGVsbG8=\n' >"$store" && : >"$data/secrets.lock" ;;
  esac
  chmod 600 "$store" "$data/secrets.lock" "$home/elsewhere" 2>/dev/null
  [ "$(id -u)" = 0 ] && chown -R zeltest "$home"
  chmod 700 "$data"
  [ "$1" = read-only ] && chmod 500 "$data"
  return 0
}
# What stands at the store's name, and what it holds.
describe() {
  if [ -L "$store" ]; then echo "link to $(readlink "$store") holding $(cksum <"$store")"
  elif [ -e "$store" ]; then echo "file of $(stat -c %s "$store") bytes, $(cksum <"$store")"
  else echo "nothing"
  fi
}
# count FILE TEXT: how many times TEXT stands in FILE.
count() { grep -oF -- "$2" "$1" | wc -l; }

cat >"$home/script.txt" <<'EOF'
# The default row edited and left, then the other row edited and applied.
row 0
set hostnameEdit new0.example
row 1
set hostnameEdit new1.example
end apply
EOF

for route in taking large link read-only; do
  rm -rf "$home/config" "$home/data" "$home/elsewhere"
  mkdir -p "$folder"
  printf '[Session]\ndefault=1\nConfigTitle=Home\nnode=old0.example\ncommtype=1\npassword=hand-Written-Pw1\n' \
    >"$folder/default.tpx"
  printf '[Session]\nConfigTitle=Mine\nnode=old1.example\ncommtype=1\npassword=hand-Written-Pw2\nsshPassphrase= hand Phrase 3 \n' \
    >"$folder/mine.tpx"
  shape "$route"
  before=$(describe)
  as_user env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" QT_QPA_PLATFORM=offscreen \
    "$program" --messages --edit-script "$home/script.txt" >"$home/out.txt" 2>"$home/err.txt"
  status=$?
  chmod 700 "$data"
  [ "$status" = 0 ] || fail "$route: exit $status" "$home/out.txt" "$home/err.txt"
  grep -qx 'node=new0.example' "$folder/default.tpx" || fail "$route: the row left was not written" "$folder/default.tpx"
  grep -qx 'node=new1.example' "$folder/mine.tpx" || fail "$route: Apply did not write" "$folder/mine.tpx"
  boxed="message: Password left in the settings file: The password (password=) written in $folder/default.tpx stays there in clear"
  boxed_mine="message: Password left in the settings file: The password (password=) and the SSH pass phrase (sshPassphrase=) written in $folder/mine.tpx stay there in clear"
  if [ "$route" = taking ]; then
    grep -q 'hand' "$folder/default.tpx" "$folder/mine.tpx" && fail "$route: a password stayed" "$folder/default.tpx" "$folder/mine.tpx"
    grep -q '^passwordHash=' "$folder/mine.tpx" || fail "$route: no handle" "$folder/mine.tpx"
    grep -q '^passphraseHash=' "$folder/mine.tpx" || fail "$route: no handle" "$folder/mine.tpx"
    [ "$(grep -c '^Quillon ' "$store")" = 3 ] || fail "$route: not stored" "$store"
    grep -q '^message: Password left' "$home/err.txt" && fail "$route: a box" "$home/err.txt"
    continue
  fi
  [ "$(grep -c '^password=' "$folder/default.tpx")" = 1 ] && grep -qx 'password=hand-Written-Pw1' "$folder/default.tpx" ||
    fail "$route: the password of the row left was lost" "$folder/default.tpx" "$home/err.txt"
  [ "$(grep -c '^password=' "$folder/mine.tpx")" = 1 ] && grep -qx 'password=hand-Written-Pw2' "$folder/mine.tpx" ||
    fail "$route: the password of the row applied was lost" "$folder/mine.tpx" "$home/err.txt"
  grep -qx 'sshPassphrase= hand Phrase 3 ' "$folder/mine.tpx" ||
    fail "$route: the pass phrase of the row applied was lost" "$folder/mine.tpx" "$home/err.txt"
  grep -q '^passwordHash=\|^passphraseHash=' "$folder/default.tpx" "$folder/mine.tpx" &&
    fail "$route: a handle of nothing stored" "$folder/default.tpx" "$folder/mine.tpx"
  [ "$(count "$home/err.txt" "$boxed")" = 1 ] || fail "$route: not one box for default.tpx" "$home/err.txt"
  [ "$(count "$home/err.txt" "$boxed_mine")" = 1 ] || fail "$route: not one box for mine.tpx" "$home/err.txt"
  [ "$(describe)" = "$before" ] || fail "$route: the store became $(describe), was $before"
done
echo "secrets kept ok"
