#!/bin/sh
# A secret store that is no regular file of the user's (a named pipe, a
# folder, a link to a device, another user's file) holds up no start: the
# window shows, the password written into the settings file stays there, a
# box says why, and what stands at the store's path is left as it was. A
# named pipe used to hold the start in its open for good, so the program
# runs under a bound.
# Usage: secret_store_test.sh ZEL-SESSION
set -u
program="$1"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
. "$(dirname "$0")/go_ahead.sh"
config="$home/config/Quillon-ZEL"
store="$home/data/Quillon-ZEL/secrets"
mkdir -p "$config" "$home/data/Quillon-ZEL"
chmod 700 "$home/data/Quillon-ZEL"
settings='[Session]\ndefault=1\nconfigured=1\npassword=pw-Store-7\n'

# shape NAME: puts it at the store's path; describe NAME: what stands there.
shape() {
  case "$1" in
  pipe) mkfifo "$store" ;;
  folder) mkdir "$store" ;;
  device) ln -s /dev/zero "$store" ;;
  other)
    [ "$(id -u)" = 0 ] || return 1
    printf 'Quillon theirs dGhlaXJz\n' >"$store" && chmod 600 "$store" && chown 65534:65534 "$store"
    ;;
  esac
}
describe() {
  if [ -L "$store" ]; then echo "link to $(readlink "$store")"
  elif [ -p "$store" ]; then echo "pipe"
  elif [ -d "$store" ]; then echo "folder of $(ls -A "$store" | wc -l)"
  else echo "file of $(stat -c %u "$store") holding $(cat "$store")"
  fi
}

for case in pipe:"is a named pipe" folder:"is a folder" device:"is a link" other:"belongs to another user"; do
  name=${case%%:*}
  why=${case#*:}
  rm -rf "$store" "$home/go" "$home/dump.txt"
  if ! shape "$name"; then
    echo "$name: skipped" >&2
    continue
  fi
  before=$(describe)
  printf "$settings" >"$config/default.tpx"
  cp "$config/default.tpx" "$home/written.tpx"
  XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" QT_QPA_PLATFORM=offscreen \
    timeout -s KILL 180 "$program" --messages --dump "$home/dump.txt" --wait-file "$home/go" --timeout 120 \
    >"$home/out.txt" 2>"$home/err.txt" &
  session=$!
  go_ahead_when "$session" "$home/go" sh -c \
    "grep -q '^message: Password left in the settings file: ' '$home/err.txt' && grep -qx 'windows 1' '$home/dump.txt'"
  wait "$session"
  status=$?
  [ "$status" = 0 ] || { echo "$name: zel-session exit $status"; cat "$home/err.txt"; exit 1; }
  grep -qx 'windows 1' "$home/dump.txt" || { echo "$name: no window"; exit 1; }
  grep -q "^message: Password left in the settings file: .*$store $why" "$home/err.txt" ||
    { echo "$name: no box saying why"; cat "$home/err.txt"; exit 1; }
  cmp -s "$config/default.tpx" "$home/written.tpx" || { echo "$name: the settings file changed"; exit 1; }
  [ "$(describe)" = "$before" ] || { echo "$name: the store became $(describe)"; exit 1; }
done
echo "secret store ok"
