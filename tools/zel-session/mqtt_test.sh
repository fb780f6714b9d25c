#!/bin/sh
# zel-session's broker options against a mosquitto on a free port of
# 127.0.0.1: a publish reaches a subscriber with its zero byte, and the dump
# shows the connection's status; a broker that is not there is reported.
set -eu
program="$1"
home=$(mktemp -d)
broker_pid=
sub_pid=
cleanup() {
  [ -n "$sub_pid" ] && kill "$sub_pid" 2>/dev/null || true
  [ -n "$broker_pid" ] && kill "$broker_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" QT_QPA_PLATFORM=offscreen
folder="$XDG_CONFIG_HOME/Quillon-ZEL"
mkdir -p "$folder"
. "$(dirname "$0")/go_ahead.sh"
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
port=$(free_port)
printf 'listener %s 127.0.0.1\nallow_anonymous true\nuser root\nlog_type all\nlog_dest file %s/broker.log\n' \
  "$port" "$home" > "$home/broker.conf"
mosquitto -c "$home/broker.conf" > "$home/broker.out" 2>&1 &
broker_pid=$!
for _ in $(seq 2400); do
  grep -q "Opening ipv4 listen socket on port $port" "$home/broker.log" 2>/dev/null && break
  sleep 0.05
done

mosquitto_sub -h 127.0.0.1 -p "$port" -i zelsub -t zel/t -C 1 -F %x > "$home/sub.out" &
sub_pid=$!
for _ in $(seq 2400); do
  grep -q "Received SUBSCRIBE from zelsub" "$home/broker.log" 2>/dev/null && break
  sleep 0.05
done

printf '[Session]\ndefault=1\nmqttbroker=mqtt://127.0.0.1:%s\nmqttclientid=zelsession\n' "$port" > "$folder/default.tpx"
# The program stays up until the subscriber has the message (or 120 s
# passed), then ends after its last step.
"$program" --dump "$home/dump.txt" --mqtt-connect --mqtt-publish zel/t=abc --wait-file "$home/received" --timeout 120 &
session=$!
go_ahead_when "$session" "$home/received" test -s "$home/sub.out"
wait "$session"
[ "$(cat "$home/sub.out")" = 61626300 ] || { echo "subscriber got: $(cat "$home/sub.out")"; exit 1; }
grep -qx 'mqtt.status Connected' "$home/dump.txt" || { cat "$home/dump.txt"; exit 1; }
grep -qx 'mqtt.errorMsg ' "$home/dump.txt"
for _ in $(seq 2400); do
  grep -q "Received DISCONNECT from zelsession" "$home/broker.log" && break
  sleep 0.05
done
grep -q "Received DISCONNECT from zelsession" "$home/broker.log"

# No broker on the port any more: the attempt fails, is reported, and the
# publish step is still waiting at the end.
kill "$broker_pid"
wait "$broker_pid" 2>/dev/null || true
broker_pid=
status=0
"$program" --dump "$home/dump.txt" --mqtt-connect --mqtt-publish zel/t=abc --quit-after 1 2> "$home/err.txt" || status=$?
[ "$status" = 3 ] || { echo "exit $status"; cat "$home/err.txt"; exit 1; }
grep -qx 'mqtt.status Disconnected' "$home/dump.txt" || { cat "$home/dump.txt"; exit 1; }
grep -q '^mqtt.errorMsg .*refused' "$home/dump.txt" || { cat "$home/dump.txt"; exit 1; }
echo "mqtt ok"
