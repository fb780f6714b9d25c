#!/bin/sh
# The broker procedures through --run-proc against a mosquitto on a free port
# of 127.0.0.1: a publish after --mqtt-connect reaches a subscriber; a
# connect whose arguments name the broker and its password connects and
# publishes too, and with every trace category on the broker password
# reaches neither a trace nor a file.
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
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf 'listener %s 127.0.0.1\nallow_anonymous true\nuser root\nlog_type all\nlog_dest file %s/broker.log\n' \
  "$port" "$home" >"$home/broker.conf"
mosquitto -c "$home/broker.conf" >"$home/broker.out" 2>&1 &
broker_pid=$!
for _ in $(seq 2400); do
  grep -q "Opening ipv4 listen socket on port $port" "$home/broker.log" 2>/dev/null && break
  sleep 0.05
done

# One message on the topic, as hexadecimal, in the file named.
subscribe() {
  mosquitto_sub -h 127.0.0.1 -p "$port" -i "$1" -t zel/p -C 1 -F %x >"$home/$1.out" &
  sub_pid=$!
  for _ in $(seq 2400); do
    grep -q "Received SUBSCRIBE from $1" "$home/broker.log" 2>/dev/null && break
    sleep 0.05
  done
}
received() {
  for _ in $(seq 2400); do
    [ -s "$home/$1.out" ] && break
    sleep 0.05
  done
  cat "$home/$1.out"
}

subscribe first
printf '[Session]\ndefault=1\nmqttbroker=mqtt://127.0.0.1:%s\nmqttclientid=zelprocs\n' "$port" >"$folder/default.tpx"
status=0
"$program" --mqtt-connect --run-proc TAV_PROC_MQTT_PUBLISH '{"args":{"topic":"zel/p","value":"abc"}}' \
  --run-proc TAV_PROC_MQTT_PUBLISH '"zel/p"' >"$home/out.txt" 2>"$home/err.txt" || status=$?
[ "$status" = 0 ] || { echo "exit $status"; cat "$home/err.txt"; exit 1; }
[ "$(cat "$home/out.txt")" = "result 1
result 0" ] || { cat "$home/out.txt" "$home/err.txt"; exit 1; }
[ "$(received first)" = 61626300 ] || { echo "subscriber got: $(cat "$home/first.out")"; exit 1; }
wait "$sub_pid" 2>/dev/null || true

# The broker from the procedure's arguments, which hold a password.
secret=broker-Pw-0815
subscribe second
printf '[debug]\nmask=2147483647\nroute=2\n' >"$folder/Quillon-ZEL.conf"
printf '[Session]\ndefault=1\nmqttclientid=zelprocs\n' >"$folder/default.tpx"
"$program" --run-proc TAV_PROC_MQTT_CONNECT \
    "{\"args\":{\"mqttbroker\":\"mqtt://127.0.0.1:$port\",\"mqttuser\":\"u\",\"mqttpasswd\":\"$secret\",\"user\":\"x\"}}" \
  --run-proc TAV_PROC_MQTT_PUBLISH '{"args":{"topic":"zel/p","value":"def"}}' \
  >"$home/out.txt" 2>"$home/err.txt" || status=$?
[ "$status" = 0 ] || { echo "exit $status"; tail -40 "$home/err.txt"; exit 1; }
[ "$(cat "$home/out.txt")" = "result 1
result 1" ] || { cat "$home/out.txt"; tail -40 "$home/err.txt"; exit 1; }
[ "$(received second)" = 64656600 ] || { echo "subscriber got: $(cat "$home/second.out")"; exit 1; }
grep -q 'app_proc_mqtt_connect setting \[mqttpasswd\] = \[\*\*\*\]$' "$home/err.txt" ||
  { echo "no masked setting line"; exit 1; }
# The broker's own log is not the program's.
leaks=$(grep -rl -e "$secret" "$home" --exclude=broker.log || true)
[ -z "$leaks" ] || { echo "the broker password in: $leaks"; exit 1; }
echo "procs mqtt ok"
