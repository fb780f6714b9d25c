#!/bin/sh
# A box the program queued in the turn of the event loop that ends the run is
# still shown and printed by --messages: Print Screen to a PDF file whose name
# a folder holds queues "Printing stopped" once the pages are written, and the
# --wait-for after it is met in the same turn, as its text already stands.
# A job whose PDF file cannot be opened at all says so the same way.
set -u
program="$1"
peer_script="$2"
home=$(mktemp -d)
peer=""
cleanup() {
  [ -n "$peer" ] && kill "$peer" 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
mkdir -p "$home/config/Quillon-ZEL" "$home/taken"
: >"$home/taken/file"
export XDG_CONFIG_HOME="$home/config" QT_QPA_PLATFORM=offscreen

# The host takes one session: each run has one of its own.
start_host() {
  [ -n "$peer" ] && kill "$peer" 2>/dev/null
  : >"$home/peer.out"
  python3 "$peer_script" --log "$home/received" --text "ready" >"$home/peer.out" &
  peer=$!
  for _ in $(seq 600); do [ -s "$home/peer.out" ] && break; sleep 0.1; done
  port=$(sed -n 's/^PORT //p' "$home/peer.out")
  [ -n "$port" ] || { echo "the host did not start"; exit 1; }
  printf '[Session]\ndefault=1\nconfigured=1\nnode=127.0.0.1\nport=%s\ncommtype=1\nemulate=12\nlines=24\ncol=80\n' \
    "$port" >"$home/config/Quillon-ZEL/default.tpx"
}

start_host
"$program" --messages --print-pdf "$home/taken" --wait-for ready --timeout 120 --print-screen \
  --wait-for ready >"$home/run.txt" 2>&1
status=$?
cat "$home/run.txt"  # for the sanitizers' reports
[ "$status" = 0 ] || { echo "exit $status"; exit 1; }
grep -q "^message: Printing stopped: The PDF file $home/taken could not be written" "$home/run.txt" ||
  { echo "the box queued at the end was not printed"; exit 1; }

# A PDF file in a folder that does not exist: the job cannot start, and the
# box says so rather than only a trace line.
start_host
"$program" --messages --print-pdf "$home/nowhere/out.pdf" --wait-for ready --timeout 120 --print-screen \
  --wait-for ready >"$home/run2.txt" 2>&1
status=$?
cat "$home/run2.txt"
[ "$status" = 0 ] || { echo "exit $status"; exit 1; }
grep -q "^message: Printing not started: The file $home/nowhere/out.pdf could not be opened" "$home/run2.txt" ||
  { echo "a job that could not start said nothing"; exit 1; }
[ ! -e "$home/nowhere" ] || { echo "the missing folder was made"; exit 1; }
echo "queued box ok"
