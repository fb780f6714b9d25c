#!/bin/sh
# zel-session's first and second start in an empty configuration folder, and
# a start beside a user's own unmarked "default.tpx".
set -eu
program="$1"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_CONFIG_HOME="$home/config" QT_QPA_PLATFORM=offscreen
folder="$XDG_CONFIG_HOME/Quillon-ZEL"

"$program" --quit-after 2 --dump "$home/dump.txt"
test -f "$folder/default.tpx"
keys=$(sed -n '2,$s/=.*//p' "$folder/default.tpx" | grep -v '^user$' | tr '\n' ' ')
want="node commtype sshport port teltermtype cursor hka useAuth usePub bsdel TE3270EnExAtt default lines col emulate colorfg0 colorbg0 colorfg4 MBMode CursorColor cptrxin cptrxout ConfigTitle wruchar wru charset cpdecmn cpdecsg cpdecvt PasteLineEnding CopyLineEnding sshConfigDir "
[ "$keys" = "$want" ] || { echo "keys: $keys"; exit 1; }
grep -qx 'emulate=24' "$folder/default.tpx"
grep -qx 'default=1' "$folder/default.tpx"
grep -qx 'title Quillon - Disconnected' "$home/dump.txt"
grep -qx 'windows 1' "$home/dump.txt"
grep -qx 'tabs 1' "$home/dump.txt"

cp "$folder/default.tpx" "$home/first.tpx"
"$program" --quit-after 0.5
cmp "$folder/default.tpx" "$home/first.tpx"
[ "$(ls "$folder" | grep -c '\.tpx$')" = 1 ]

printf '[Session]\nnode=mine.example\n' > "$folder/default.tpx"
cp "$folder/default.tpx" "$home/mine.tpx"
"$program" --quit-after 0.5
cmp "$folder/default.tpx" "$home/mine.tpx"
[ "$(ls "$folder" | grep -c '\.tpx$')" = 2 ]
echo "first run ok"
