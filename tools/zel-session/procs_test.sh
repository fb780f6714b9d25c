#!/bin/sh
# --run-proc on the offscreen platform: procedures called as a key binding
# calls them print their results; with every trace category on, neither the
# password given to CHANGE_SETTINGS nor the passwords of the settings file
# reach standard error, the context dump or any file the program writes.
set -eu
program="$1"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" QT_QPA_PLATFORM=offscreen
folder="$XDG_CONFIG_HOME/Quillon-ZEL"
mkdir -p "$folder/macros"
password=pw-Tool-4711
given=pw-Given-0042
broker=broker-Tool-0815
printf '[debug]\nmask=2147483647\nroute=2\n' > "$folder/Quillon-ZEL.conf"
printf '[Session]\ndefault=1\nemulate=12\npassword=%s\nmqttpasswd=%s\n' "$password" "$broker" \
  > "$folder/default.tpx"
printf '{"n": 1}\n' > "$folder/macros/doc.json"

status=0
"$program" --run-proc SetVariable '{"args": {"name": "a.b", "value": "x"}}' \
  --run-proc TAV_PROC_CHANGE_SETTINGS \
    "{\"args\": {\"settings\": {\"password\": \"$given\", \"cols\": \"100\"}, \"setSafeValues\": false}}" \
  --run-proc LoadJSON '{"args": {"file": "doc.json", "context": "doc"}}' \
  --run-proc LoadJSON '{"args": {"file": "../Quillon-ZEL.conf", "context": "conf"}}' \
  --run-proc TAV_PROC_DUMP_CONTEXT null \
  --run-proc NO_SUCH_PROC null \
  >"$home/out.txt" 2>"$home/err.txt" || status=$?
[ "$status" = 0 ] || { echo "exit $status"; cat "$home/err.txt"; exit 1; }
want='result 0
result 0
result 0
result 1
result 0
result -1'
got=$(cat "$home/out.txt")
[ "$got" = "$want" ] || { printf 'results:\n%s\n' "$got"; cat "$home/err.txt"; exit 1; }
# The dump is the line after its heading.
dump=$(sed -n '/app_proc_dump_context:$/{n;p;}' "$home/err.txt")
for part in '"a":{"b":"x"}' '"doc":{"n":1}' '"cols":"100"'; do
  case "$dump" in *"$part"*) ;; *) echo "dump without $part: $dump"; exit 1 ;; esac
done
case "$dump" in *'"conf"'*|*'"password"'*|*'"mqttpasswd"'*) echo "dump: $dump"; exit 1 ;; esac
grep -q 'app_proc_update_settings: \[password\] = \[\*\*\*\]$' "$home/err.txt" ||
  { echo "no masked setting line"; exit 1; }
grep -q 'app_proc_load_json: Invalid arguments$' "$home/err.txt" || { echo "no refusal"; exit 1; }
leaks=$(grep -rl -e "$password" -e "$given" -e "$broker" "$home" || true)
[ -z "$leaks" ] || { echo "a password in: $leaks"; exit 1; }

status=0
"$program" --run-proc SetVariable '{"args":' 2>"$home/err.txt" || status=$?
[ "$status" = 2 ] || { echo "bad JSON: exit $status"; exit 1; }
grep -qx 'zel-session: --run-proc SetVariable: not JSON: {"args":' "$home/err.txt" ||
  { cat "$home/err.txt"; exit 1; }
echo "procs ok"
