#!/bin/sh
# Macros against the console of a Hercules mainframe emulator on 127.0.0.1,
# a 3270 session ("emulate" 24) whose automatic log-in plays them: a wait
# for the text "Hercules" anywhere on the screen followed by a key resumes at
# the first record end and plays to its end; so does a wait for the logo
# screen's hash, read from the "hash" line of a first run's dump. Exit 77
# (skipped) without hercules.
set -u
program="$1"
. "$(dirname "$0")/../missing_peer.sh"
command -v hercules >/dev/null 2>&1 || missing_peer "hercules is not installed (package hercules)"
home=$(mktemp -d)
hercules_pid=""
# Killed outright, as hercules_test.sh does: its orderly shutdown can take
# minutes and holds nothing the test needs.
cleanup() {
  [ -n "$hercules_pid" ] && kill -KILL "$hercules_pid" 2>/dev/null && wait "$hercules_pid" 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
{
  printf 'CPUSERIAL 000611\nCPUMODEL 3090\nMAINSIZE 2\nXPNDSIZE 0\nNUMCPU 1\n'
  printf 'ARCHMODE ESA/390\nCNSLPORT 127.0.0.1:%s\n' "$port"
  for device in 0700 0701 0702 0703 0704 0705; do
    printf '%s 3270\n' "$device"
  done
} >"$home/hercules.cnf"
(cd "$home" && exec hercules -d -f hercules.cnf) </dev/null >"$home/hercules.log" 2>&1 &
hercules_pid=$!
for _ in $(seq 1200); do
  grep -q "Waiting for console connection" "$home/hercules.log" 2>/dev/null && break
  sleep 0.1
done
grep -q "Waiting for console connection" "$home/hercules.log" || { echo "hercules did not start"; cat "$home/hercules.log"; exit 1; }

export XDG_CONFIG_HOME="$home/config" QT_QPA_PLATFORM=offscreen
folder="$XDG_CONFIG_HOME/Quillon-ZEL"
mkdir -p "$folder/macros"
# Macro traces (0x200000) on standard error.
printf '[debug]\nmask=2097152\nroute=2\n' >"$folder/Quillon-ZEL.conf"
printf '[Session]\ndefault=1\nconfigured=1\nnode=127.0.0.1\nport=%s\ncommtype=1\nemulate=24\nautologin=1\nautologinMacroHash=logo.mac\n' \
  "$port" >"$folder/default.tpx"

# run NAME: plays macros/logo.mac until the logo shows; the macro must have
# played to its end.
run() {
  "$program" --messages --dump "$home/dump.txt" --wait-for "My PC thinks it's a MAINFRAME" --timeout 120 \
    2>"$home/err.txt"
  status=$?
  [ "$status" = 0 ] || { echo "$1: exit $status"; cat "$home/err.txt" "$home/dump.txt"; exit 1; }
  grep -q "macro playback done" "$home/err.txt" || { echo "$1: not played to its end"; cat "$home/err.txt"; exit 1; }
  grep -q "sending key 0041" "$home/err.txt" || { echo "$1: no key"; cat "$home/err.txt"; exit 1; }
}

printf 'a 0 0 Hercules\nk 65\n' >"$folder/macros/logo.mac"
run "text wait"
echo "text wait played"
hash=$(sed -n 's/^hash //p' "$home/dump.txt")
[ -n "$hash" ] || { echo "no hash in the dump"; cat "$home/dump.txt"; exit 1; }
printf 'h %s\nk 65\n' "$hash" >"$folder/macros/logo.mac"
run "hash wait"
grep -q "Received screenhash of $hash (looking for $hash)" "$home/err.txt" ||
  { echo "hash not compared"; cat "$home/err.txt"; exit 1; }
echo "hash wait played"
