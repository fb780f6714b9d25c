#!/bin/sh
# The settings editor's Connection and Emulation pages through --edit-script:
# every case of the round-trip table (src/exe/zel/tests/page_round_trip.txt)
# on fixtures written with zel-probe tpx-set, one row per case below the
# default. Each case's row is written when the script leaves it for the next
# case's row, the last one by Apply: the same write of the pages into the
# file. Then the controls the classes show on the Emulation page (rows 0, 24
# and 25 of the emulation list) and the connection choices that go with them.
set -u
program="$1"
probe="$2"
table="$3"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
folder="$home/config/Quillon-ZEL"
mkdir -p "$folder" "$home/fixtures" "$home/cases"
export XDG_CONFIG_HOME="$home/config" QT_QPA_PLATFORM=offscreen
# Every save writes the SSH folder the editor shows into "sshConfigDir": the
# folder of the fixtures.
printf '[ssh]\nssh_folder=/home/alice/.ssh\n' >"$folder/Quillon-ZEL.conf"

fail() { echo "$1"; shift; for f in "$@"; do echo "--- $f"; cat "$f"; done; exit 1; }

# The keys are written by one tpx-set run per batch of FILE<tab>KEY<tab>VALUE
# lines: a start of the sanitized probe costs more than the writes.
queue_key() {
  printf '%s\t%s\t%s\n' "$1" "$2" "$3" >>"$home/keys.txt"
}
set_queued_keys() {
  "$probe" tpx-set - <"$home/keys.txt" || fail "tpx-set failed" "$home/keys.txt"
  : >"$home/keys.txt"
}
: >"$home/keys.txt"

# The fixtures: a "like" fixture is a copy of its base with its own keys set,
# so the keys waiting for either file are written before the copy.
while read -r kind name rest; do
  case "$kind" in
    fixture) queue_key "$home/fixtures/$name.tpx" "${rest%%=*}" "${rest#*=}" ;;
    like)
      if grep -qF -e "$home/fixtures/$rest.tpx	" -e "$home/fixtures/$name.tpx	" "$home/keys.txt"; then
        set_queued_keys
      fi
      cp "$home/fixtures/$rest.tpx" "$home/fixtures/$name.tpx" ;;
  esac
done <"$table"
set_queued_keys
for fixture in "$home"/fixtures/*.tpx; do
  queue_key "$fixture" configured 1
  queue_key "$fixture" default 0
done
set_queued_keys

# One file per case, named so that the cases list in table order, and the
# script that visits them.
printf '[Session]\ndefault=1\nConfigTitle=Home\ncommtype=7\nemulate=12\n' >"$folder/default.tpx"
script="$home/script.txt"
: >"$script"
count=0
current=""
while read -r kind name rest; do
  case "$kind" in
    case)
      count=$((count + 1))
      current=$(printf 'c%03d' "$count")
      echo "$name" >"$home/cases/$current.name"
      : >"$home/cases/$current.expect"
      file="$folder/$current.tpx"
      cp "$home/fixtures/$rest.tpx" "$file"
      queue_key "$file" Filename "$file"
      printf 'row %s\npage 0\n' "$count" >>"$script" ;;
    step) echo "$rest" >>"$script" ;;
    expect) echo "$rest" >>"$home/cases/$current.expect" ;;
  esac
done <"$table"
[ "$count" -gt 40 ] || fail "only $count cases in $table"
set_queued_keys
for before in "$folder"/c*.tpx; do
  id=$(basename "$before" .tpx)
  cp "$before" "$home/cases/$id.before"
done
echo "end apply" >>"$script"

"$program" --edit-script "$script" >"$home/out.txt" 2>"$home/err.txt"
status=$?
[ "$status" = 0 ] || fail "round trips: exit $status" "$home/err.txt"

# A case without expectations writes its file back byte for byte; the others
# differ from the fixture in exactly the keys expected.
for expect in "$home"/cases/*.expect; do
  case_file="${expect%.expect}"
  id=$(basename "$case_file")
  name=$(cat "$case_file.name")
  after="$folder/$id.tpx"
  if [ ! -s "$expect" ]; then
    cmp -s "$case_file.before" "$after" || fail "$name: changed" "$case_file.before" "$after"
    continue
  fi
  awk 'NR == FNR { i = index($0, "="); want[substr($0, 1, i - 1)] = substr($0, i + 1); order[++n] = substr($0, 1, i - 1); next }
       { i = index($0, "="); key = substr($0, 1, i - 1)
         if (i > 0 && key in want) { print key "=" want[key]; done[key] = 1 } else print }
       END { for (k = 1; k <= n; ++k) if (!(order[k] in done)) print order[k] "=" want[order[k]] }' \
    "$expect" "$case_file.before" | sort >"$case_file.want"
  sort "$after" >"$case_file.got"
  cmp -s "$case_file.want" "$case_file.got" || fail "$name: not as expected" "$expect" "$case_file.want" "$case_file.got"
done

# The class layouts: what "show" prints of the Emulation page for rows 0, 24
# and 25, and of the connection choices for row 25.
rm -f "$folder"/c*.tpx
cp "$home/fixtures/vt220.tpx" "$folder/term.tpx"
cat >"$home/show.txt" <<'EOF'
row 1
page 1
set emulation ADM1
show
set emulation IBM TN3270
show
set emulation IBM TN5250
show
page 0
show
end cancel
EOF
"$program" --edit-script "$home/show.txt" >"$home/out.txt" 2>"$home/err.txt"
status=$?
[ "$status" = 0 ] || fail "show: exit $status" "$home/err.txt"
# One line per "show": the controls it marks hidden.
awk '$1 == "label_5" || $1 == "label_15" { if (n++) print ""; printf "%s:", $1 }
     / \(hidden\)/ { printf " %s", $1 } END { print "" }' "$home/out.txt" >"$home/hidden.txt"
cat >"$home/hidden.want" <<'EOF'
label_5: ibmTerminalLabel ibmEmulation extendedCheckbox
label_5: vextendCheckbox fontSizeLabel fontSize qt_spinbox_lineedit lineLabel linesEdit columnLabel colsEdit
label_5: vextendCheckbox fontSizeLabel fontSize qt_spinbox_lineedit extendedCheckbox lineLabel linesEdit columnLabel colsEdit
label_15: localButton sshButton
EOF
cmp -s "$home/hidden.txt" "$home/hidden.want" || fail "class layouts" "$home/hidden.txt" "$home/out.txt"
[ "$(grep -c -x 'terminalTypeLabel LU Name' "$home/out.txt")" = 2 ] || fail "LU Name" "$home/out.txt"
grep -qx 'ibmEmulation IBM 3278-2 (24 x 80)' "$home/out.txt" || fail "3270 models" "$home/out.txt"
grep -qx 'ibmEmulation IBM 5555-C01' "$home/out.txt" || fail "5250 models" "$home/out.txt"
grep -qx 'telnetButton 1' "$home/out.txt" || fail "Telnet" "$home/out.txt"
echo "page round trip ok"
