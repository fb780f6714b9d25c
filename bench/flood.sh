#!/usr/bin/env bash
# Flood benchmark (not a test): a host on 127.0.0.1 sends 50 MB of dense
# 80-column text and closes; zel shows it in an 80x24 VT220 session on a
# virtual X server until the connection closes (the session closes its tab on
# the disconnect, and the program ends with its last window). Beside it, in
# the same run and on the same X server, xterm shows the same bytes with cat.
# hyperfine times both; the wall times and their ratio are printed.
# Usage: bench/flood.sh [BUILD_DIR] (default build/, a normal, not sanitizer,
# build). Needs Xvfb, xterm and hyperfine (tools/install-deps.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$top/build}"
zel="$build/src/exe/zel/zel"
runs="${ZEL_FLOOD_RUNS:-5}"
megabytes="${ZEL_FLOOD_MB:-50}"
[ -x "$zel" ] || { echo "flood.sh: no $zel (build first)" >&2; exit 2; }
for tool in Xvfb xterm hyperfine python3; do
  command -v "$tool" >/dev/null || { echo "flood.sh: $tool is missing (tools/install-deps.sh)" >&2; exit 2; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Dense text: every row full to the 80th column, then CR LF.
python3 - "$work/flood.txt" "$megabytes" <<'PY'
import sys
size = int(sys.argv[2]) << 20
out = bytearray(b"\x1b[H\x1b[2J")
i = 0
while len(out) < size:
    line = ("%d " % i).encode()
    line += bytes(65 + (len(line) + j + i) % 26 for j in range(80 - len(line)))
    out += line + b"\r\n"
    i += 1
open(sys.argv[1], "wb").write(out[:size])
PY

# The virtual X server; it names its display once it is ready.
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 20 display <&"$displayfd" || { echo "flood.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"

python3 "$top/bench/flood_peer.py" "$work/flood.txt" >"$work/peer.out" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/peer.out" ] && break; sleep 0.1; done
port=$(sed -n 's/^PORT //p' "$work/peer.out")
[ -n "$port" ] || { echo "flood.sh: the peer did not start" >&2; exit 1; }

# zel's configuration: the default session connects at start, as a VT220 of
# 24 rows by 80 columns, and closes its tab when the host closes.
config="$work/config/Quillon-ZEL"
mkdir -p "$config"
printf '[Session]\ndefault=1\nconfigured=1\nnode=127.0.0.1\nport=%s\ncommtype=1\nemulate=12\nlines=24\ncol=80\nclosedisc=1\n' \
  "$port" >"$config/default.tpx"

hyperfine --runs "$runs" --warmup 1 --export-json "$work/times.json" \
  --command-name zel "env XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=xcb $zel" \
  --command-name xterm "xterm -geometry 80x24 -e cat $work/flood.txt"

# Every zel run took the whole flood before the host closed.
whole=$(grep -c "^SENT $((megabytes << 20))\$" "$work/peer.out" || true)
[ "$whole" = $((runs + 1)) ] || { echo "flood.sh: $whole of $((runs + 1)) zel runs took the whole flood" >&2; exit 1; }

python3 - "$work/times.json" "$megabytes" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
zel, xterm = results["zel"], results["xterm"]
print("%s MB: zel %.2f s (± %.2f), xterm %.2f s (± %.2f), xterm/zel %.2f" % (
    sys.argv[2], zel["mean"], zel["stddev"], xterm["mean"], xterm["stddev"], xterm["mean"] / zel["mean"]))
PY
