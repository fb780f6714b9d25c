#!/bin/sh
# A 3270 session ("emulate" 24) to the console of a Hercules mainframe
# emulator on 127.0.0.1 shows Hercules' logo screen for the models 2 to 5,
# with and without extended attributes, as s3270 shows it for the same host:
# the dump's rows against s3270's Ascii(), except the device-number and
# subchannel lines (each connect gets a device of its own). Exit 77 (skipped)
# without hercules or s3270.
set -u
program="$1"
. "$(dirname "$0")/../missing_peer.sh"
command -v hercules >/dev/null 2>&1 || missing_peer "hercules is not installed (package hercules)"
command -v s3270 >/dev/null 2>&1 || missing_peer "s3270 is not installed (package s3270)"
home=$(mktemp -d)
hercules_pid=""
# Killed outright: once consoles have come and gone, Hercules' orderly
# shutdown after a SIGTERM can sit in "Releasing configuration" for minutes,
# and it holds nothing the test needs ended in order.
cleanup() {
  [ -n "$hercules_pid" ] && kill -KILL "$hercules_pid" 2>/dev/null && wait "$hercules_pid" 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
# No operating system: the devices are only there for the console to hand
# out, one per connect, so no connect waits for a device left taken.
{
  printf 'CPUSERIAL 000611\nCPUMODEL 3090\nMAINSIZE 2\nXPNDSIZE 0\nNUMCPU 1\n'
  printf 'ARCHMODE ESA/390\nCNSLPORT 127.0.0.1:%s\n' "$port"
  for device in 0700 0701 0702 0703 0704 0705 0706 0707 0708 0709 070A 070B 070C 070D 070E 070F \
                0710 0711 0712 0713; do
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

# The rows that must agree: the screen without the lines that name the device.
comparable() {
  sed -e 's/[[:space:]]*$//' | grep -v -e "Device number" -e "Subchannel"
}

export XDG_CONFIG_HOME="$home/config" QT_QPA_PLATFORM=offscreen
folder="$XDG_CONFIG_HOME/Quillon-ZEL"
mkdir -p "$folder"
failed=0
for index in 0 1 2 3; do
  model=$((index + 2))
  for extended in 0 1; do
    name="3278-$model"
    [ "$extended" = 1 ] && name="$name-E"
    printf '[Session]\ndefault=1\nconfigured=1\nnode=127.0.0.1\nport=%s\ncommtype=1\nemulate=24\nem3270idx=%s\nTE3270EnExAtt=%s\n' \
      "$port" "$index" "$extended" >"$folder/default.tpx"
    "$program" --messages --dump "$home/dump.txt" --wait-for "My PC thinks it's a MAINFRAME" --timeout 120 \
      2>"$home/err.txt"
    status=$?
    if [ "$status" != 0 ]; then
      echo "$name: zel-session exit $status"; cat "$home/err.txt" "$home/dump.txt"; failed=1; continue
    fi
    # The dump: six header lines (the last the screen hash), then the rows
    # from the top.
    sed -n '7,30p' "$home/dump.txt" | comparable >"$home/ours.txt"
    # Rows past the logo's 24 stay blank.
    if sed -n '31,$p' "$home/dump.txt" | grep -q '[^[:space:]]'; then
      echo "$name: text below row 24"; cat "$home/dump.txt"; failed=1
    fi
    printf 'Connect(127.0.0.1:%s)\nWait(20,Output)\nAscii()\nQuit()\n' "$port" |
      timeout 30 s3270 -model "$name" -utf8 >"$home/s3270.txt" 2>&1
    sed -n 's/^data: //p' "$home/s3270.txt" | comparable >"$home/theirs.txt"
    if ! grep -q "MAINFRAME" "$home/theirs.txt"; then
      echo "$name: s3270 showed no logo"; cat "$home/s3270.txt"; failed=1; continue
    fi
    if ! diff -u "$home/theirs.txt" "$home/ours.txt"; then
      echo "$name: the screens differ"; failed=1
    fi
  done
done
[ "$failed" = 0 ] || exit 1
echo "hercules logo ok"
