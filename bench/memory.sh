#!/usr/bin/env bash
# Memory benchmark (not a test): the largest resident set (VmHWM, from
# /usr/bin/time) of zel showing a 50 MB ASCII flood in an 80x24 VT220 session
# with its scrollback of 10,000 rows, and showing an empty stream, beside
# urxvt with 10,000 lines of scrollback showing the same bytes with cat, on a
# virtual X server of the script's own. zel takes the bytes from a host on
# 127.0.0.1 that closes when it has sent them; its session closes its tab on
# the close and the program ends with its last window. Each figure is the
# median of the runs.
# Usage: bench/memory.sh [BUILD_DIR] (default build/, a normal, not
# sanitizer, build). ZEL_MEMORY_RUNS (default 3) sets the runs, ZEL_FLOOD_MB
# (default 50) the size, ZEL_BENCH_CPUS (default 6,7) the cores. Needs Xvfb,
# urxvt (rxvt-unicode) and GNU time (tools/install-deps.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$top/build}"
zel="$build/src/exe/zel/zel"
runs="${ZEL_MEMORY_RUNS:-3}"
megabytes="${ZEL_FLOOD_MB:-50}"
cpus="${ZEL_BENCH_CPUS:-6,7}"
[ -x "$zel" ] || { echo "memory.sh: no $zel (build first)" >&2; exit 2; }
for tool in Xvfb urxvt /usr/bin/time taskset python3; do
  command -v "$tool" >/dev/null || { echo "memory.sh: $tool is missing (tools/install-deps.sh)" >&2; exit 2; }
done

. "$top/bench/x_server.sh"
bench_x_start memory.sh "${cpus##*,}"

python3 "$top/bench/flood_streams.py" ascii "$megabytes" "$work/ascii.txt"
: >"$work/empty.txt"

for stream in ascii empty; do
  python3 "$top/bench/flood_peer.py" "$work/$stream.txt" >"$work/peer-$stream.out" &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/peer-$stream.out" ] && break; sleep 0.1; done
  port=$(sed -n 's/^PORT //p' "$work/peer-$stream.out")
  [ -n "$port" ] || { echo "memory.sh: the peer did not start" >&2; exit 1; }
  config="$work/config-$stream/Quillon-ZEL"
  mkdir -p "$config"
  printf '[Session]\ndefault=1\nconfigured=1\nnode=127.0.0.1\nport=%s\ncommtype=1\nemulate=12\nlines=24\ncol=80\nclosedisc=1\n' \
    "$port" >"$config/default.tpx"
done

# Largest resident set in KiB of one run of a command.
resident() {
  /usr/bin/time -f '%M' -o "$work/time.out" taskset -c "$cpus" "$@" >/dev/null 2>&1
  tail -n 1 "$work/time.out"
}

# A first run of each writes what a first start writes; it is not counted.
for stream in ascii empty; do
  XDG_CONFIG_HOME="$work/config-$stream" resident env QT_QPA_PLATFORM=xcb "$zel" >/dev/null
done
for _ in $(seq "$runs"); do
  for stream in ascii empty; do
    echo "zel $stream $(XDG_CONFIG_HOME="$work/config-$stream" resident env QT_QPA_PLATFORM=xcb "$zel")" >>"$work/kib.txt"
    echo "urxvt $stream $(resident urxvt -sl 10000 -geometry 80x24 -e cat "$work/$stream.txt")" >>"$work/kib.txt"
  done
done

# Every zel run took the whole flood before the host closed.
whole=$(grep -c "^SENT $((megabytes << 20))\$" "$work/peer-ascii.out" || true)
[ "$whole" = $((runs + 1)) ] || { echo "memory.sh: $whole of $((runs + 1)) zel runs took the whole flood" >&2; exit 1; }

load=$(cut -d' ' -f1-3 /proc/loadavg)
python3 - "$work/kib.txt" "$runs" "$megabytes" "$load" <<'PY'
import statistics, sys
kib = {}
for line in open(sys.argv[1]):
    name, stream, value = line.split()
    kib.setdefault((name, stream), []).append(int(value))
print("largest resident set, MiB, median of %s runs; load average %s" % (sys.argv[2], sys.argv[4]))
for stream, label in (("ascii", "%s MB ASCII flood" % sys.argv[3]), ("empty", "empty stream")):
    ours = statistics.median(kib[("zel", stream)]) / 1024
    peer = statistics.median(kib[("urxvt", stream)]) / 1024
    print("%-18s zel %6.1f  urxvt -sl 10000 %6.1f  zel/urxvt %.2f" % (label, ours, peer, ours / peer))
PY
