#!/bin/sh
# The print tests own their print server: a print server of the machine that
# takes connections at 127.0.0.1:631 and never answers (a busy or hung CUPS)
# must not hold them. Runs the session tests' print cases in a network
# namespace of their own, beside such a server there, so that no other
# program of the machine meets it. Prints "busy print server ok"; exits 77
# where no network namespace can be made.
# Usage: busy_print_server_test.sh ZEL_SESSION_TESTS (the session tests program)
tests="$1"
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
unshare -n true 2>/dev/null || { echo "no network namespace can be made here"; exit 77; }
cat >"$work/server.py" <<'PEER'
import socket, sys, threading
held = []
def serve(listener):
    while True:
        connection, _ = listener.accept()
        held.append(connection)
for family, address in ((socket.AF_INET, "127.0.0.1"), (socket.AF_INET6, "::1")):
    try:
        listener = socket.socket(family, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind((address, 631))
        listener.listen(64)
    except OSError:
        continue
    threading.Thread(target=serve, args=(listener,), daemon=True).start()
print("listening", flush=True)
threading.Event().wait()
PEER
export work tests
unshare -n sh -c '
  ip link set lo up || exit 1
  python3 "$work/server.py" >"$work/server.out" 2>&1 &
  server=$!
  for _ in $(seq 1200); do grep -q listening "$work/server.out" && break; kill -0 $server 2>/dev/null || break; sleep 0.1; done
  grep -q listening "$work/server.out" || { echo "the print server did not start"; cat "$work/server.out"; exit 1; }
  QT_QPA_PLATFORM=offscreen "$tests" --gtest_filter="PrintTest.*:PrintFullDiskTest.*" >"$work/run.txt" 2>&1
  status=$?
  kill $server
  exit $status
'
status=$?
if [ $status != 0 ]; then
  echo "the print cases failed beside a print server that never answers (exit $status):"
  grep -E "FAILED|TIMEOUT|Failure" "$work/run.txt" | head -20
  exit 1
fi
echo "busy print server ok"
