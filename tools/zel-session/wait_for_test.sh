#!/bin/sh
# --wait-for (or the step named second, such as --wait-file): what never
# comes ends the program with exit 3 at its --timeout, the dump still
# written; bad uses are refused.
set -u
program="$1"
step="${2:---wait-for}"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_CONFIG_HOME="$home/config" QT_QPA_PLATFORM=offscreen
awaited="$home/no such text"

start=$(date +%s)
"$program" --dump "$home/dump.txt" "$step" "$awaited" --timeout 1 2>"$home/err.txt"
status=$?
elapsed=$(( $(date +%s) - start ))
[ "$status" = 3 ] || { echo "time-out: exit $status"; cat "$home/err.txt"; exit 1; }
[ "$elapsed" -lt 20 ] || { echo "time-out took ${elapsed}s"; exit 1; }
grep -qF "time-out at $step $awaited" "$home/err.txt" || { cat "$home/err.txt"; exit 1; }
grep -qx 'windows 1' "$home/dump.txt" || { echo "no dump"; exit 1; }

for bad in "$step" "$step x --timeout -1" "$step x --timeout soon"; do
  # shellcheck disable=SC2086
  "$program" $bad --quit-after 5 2>/dev/null
  [ $? = 2 ] || { echo "accepted: $bad"; exit 1; }
done
echo "${step#--} ok"
