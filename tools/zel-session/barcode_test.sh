#!/bin/sh
# Overlay windows, hotspots and barcode matches against a Telnet host that
# draws "ITEM:" and logs what it receives: the recognised screen shows a
# bordered overlay with an "onTouch" hook and writes "[ OK ]" with a hotspot
# onto the session's screen, and arms an EAN13 barcode match. Clicks on the
# overlay and on "[ OK ]" run their hooks (spies), an EAN13 scan runs the
# match, a QR scan is typed to the host. Then a message published to the
# session's broker topic reaches a barcode match of type "MQTT".
set -u
program="$1"
peer_script="$2"
home=$(mktemp -d)
peer=""
broker_pid=""
cleanup() {
  [ -n "$peer" ] && kill "$peer" 2>/dev/null
  [ -n "$broker_pid" ] && kill "$broker_pid" 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
folder="$home/config/Quillon-ZEL"
mkdir -p "$folder/macros"
export XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" QT_QPA_PLATFORM=offscreen

fail() { echo "$1"; shift; for f in "$@"; do echo "--- $f"; cat "$f"; done; exit 1; }

cat >"$folder/macros/matching-items.json" <<'JSON'
{"screenOptions": {"dataThreshold": 0},
 "screens": [{"matches": [{"regex": "ITEM:", "location": "all"}],
   "destinations": [
     {"proc": "ShowOverlay", "args": {"id": "help", "rect": {"x": 30, "y": 2, "w": 10, "h": 3},
        "text": {"value": "HELP", "border": true}, "onTouch": {"proc": "Seen", "args": "TOUCHED"}}},
     {"rewrite": [{"mainScreen": true, "text": "[ OK ]", "location": [10, 5, 6, 1],
        "hotspot": {"proc": "Seen", "args": "HOT"}}]}],
   "barcodeMatches": [{"regex": "^\\d+$", "type": "EAN13", "destinations": [{"proc": "Seen", "args": "SCAN $&"}]},
                      {"regex": "^(?<code>\\w+)", "type": "MQTT", "destinations": [{"proc": "Seen", "args": "MQTT $+{code}"},
                        {"proc": "ShowOverlay", "args": {"id": "mqtt", "rect": {"x": 1, "y": 10, "w": 12, "h": 1}, "text": "MQTT $+{code}"}}]}]}]}
JSON

start_peer() {
  rm -f "$home/peer.out" "$home/received"
  python3 "$peer_script" --clear --text "ITEM:" --log "$home/received" >"$home/peer.out" &
  peer=$!
  for _ in $(seq 600); do [ -s "$home/peer.out" ] && break; sleep 0.1; done
  port=$(sed -n 's/^PORT //p' "$home/peer.out")
  [ -n "$port" ] || fail "the host did not start"
}

start_peer
printf '[Session]\ndefault=1\nconfigured=1\nnode=127.0.0.1\nport=%s\ncommtype=1\nemulate=12\n' "$port" \
  >"$folder/default.tpx"
"$program" --spy Seen --messages --wait-for "[ OK ]" --timeout 120 --wait-for "HELP" --timeout 120 \
  --click 30 2 --click 9 4 --click 15 4 --barcode EAN13 12345 --barcode QR 999 \
  --dump "$home/dump.txt" >"$home/out.txt" 2>"$home/err.txt" &
session=$!
for _ in $(seq 1200); do [ "$(cat "$home/received" 2>/dev/null)" = 999 ] && break; sleep 0.1; done
wait "$session"
status=$?
[ "$status" = 0 ] || fail "exit $status" "$home/err.txt" "$home/dump.txt"
grep -q '│HELP    │' "$home/dump.txt" || fail "the overlay is not shown" "$home/dump.txt"
grep -q '^         \[ OK \]' "$home/dump.txt" || fail "no [ OK ]" "$home/dump.txt"
grep '^proc Seen' "$home/err.txt" | sed 's/,"itemGroups".*//' >"$home/calls.txt"
printf '%s\n' 'proc Seen "TOUCHED"' 'proc Seen "HOT"' 'proc Seen {"args":"SCAN 12345"' >"$home/want.txt"
cmp -s "$home/calls.txt" "$home/want.txt" || fail "spy calls" "$home/calls.txt" "$home/want.txt" "$home/err.txt"
[ "$(cat "$home/received")" = 999 ] || fail "the host received" "$home/received"
kill "$peer" 2>/dev/null
wait "$peer" 2>/dev/null
peer=""

# The broker: a publish to the session's topic arrives as a scan of type MQTT.
. "$(dirname "$0")/../missing_peer.sh"
command -v mosquitto >/dev/null && command -v mosquitto_pub >/dev/null ||
  missing_peer "mosquitto or mosquitto_pub is not installed (packages mosquitto, mosquitto-clients)"
broker_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf 'listener %s 127.0.0.1\nallow_anonymous true\nuser root\nlog_type all\nlog_dest file %s/broker.log\n' \
  "$broker_port" "$home" >"$home/broker.conf"
mosquitto -c "$home/broker.conf" >"$home/broker.out" 2>&1 &
broker_pid=$!
for _ in $(seq 2400); do
  grep -q "Opening ipv4 listen socket on port $broker_port" "$home/broker.log" 2>/dev/null && break
  sleep 0.05
done
start_peer
printf '[Session]\ndefault=1\nconfigured=1\nnode=127.0.0.1\nport=%s\ncommtype=1\nemulate=12\nmqttbroker=mqtt://127.0.0.1:%s\nmqttclientid=zelitems\nmqtttopic=zel/scan\n' \
  "$port" "$broker_port" >"$folder/default.tpx"
"$program" --spy Seen --messages --wait-for "[ OK ]" --timeout 120 --mqtt-connect --wait-for "MQTT A42" --timeout 120 \
  >"$home/out.txt" 2>"$home/err.txt" &
session=$!
for _ in $(seq 1200); do
  grep -q "Received SUBSCRIBE from zelitems" "$home/broker.log" 2>/dev/null && break
  sleep 0.1
done
mosquitto_pub -h 127.0.0.1 -p "$broker_port" -t zel/scan -m 'A42 rest'
wait "$session"
status=$?
[ "$status" = 0 ] || fail "mqtt: exit $status" "$home/err.txt" "$home/broker.log"
grep -q '^proc Seen {"args":"MQTT A42"' "$home/err.txt" || fail "the MQTT scan" "$home/err.txt" "$home/broker.log"
echo "barcode ok"
