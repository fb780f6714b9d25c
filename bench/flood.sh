#!/usr/bin/env bash
# Flood benchmark (not a test): a host on 127.0.0.1 sends 50 MB and closes;
# zel shows it in an 80x24 VT220 session on a virtual X server until the
# connection closes (the session closes its tab on the disconnect, and the
# program ends with its last window). Beside it, in the same run and on the
# same X server, the peers show the same bytes with cat: urxvt (with zel's
# 10,000 rows of scrollback), st (stterm, no scrollback) and, when asked for,
# xterm. Four streams (bench/flood_streams.py): dense ASCII rows, coloured
# words, UTF-8 CJK rows, short rows. hyperfine times every command per stream;
# the wall times and the fastest peer's time over zel's are printed.
# Usage: bench/flood.sh [BUILD_DIR] (default build/, a normal, not sanitizer,
# build). ZEL_FLOOD_RUNS (default 3), ZEL_FLOOD_MB (default 50),
# ZEL_FLOOD_STREAMS (default "ascii sgr cjk short"), ZEL_FLOOD_PEERS (default
# "urxvt stterm"; add xterm, which takes about ten times as long) and
# ZEL_BENCH_CPUS (default 6,7: the terminal and the X server; the host runs
# elsewhere) change the run. Needs Xvfb, the peers, taskset and hyperfine
# (tools/install-deps.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$top/build}"
zel="$build/src/exe/zel/zel"
runs="${ZEL_FLOOD_RUNS:-3}"
megabytes="${ZEL_FLOOD_MB:-50}"
streams="${ZEL_FLOOD_STREAMS:-ascii sgr cjk short}"
cpus="${ZEL_BENCH_CPUS:-6,7}"
[ -x "$zel" ] || { echo "flood.sh: no $zel (build first)" >&2; exit 2; }
for tool in Xvfb hyperfine taskset python3; do
  command -v "$tool" >/dev/null || { echo "flood.sh: $tool is missing (tools/install-deps.sh)" >&2; exit 2; }
done
peers=()
for peer in ${ZEL_FLOOD_PEERS:-urxvt stterm}; do
  if command -v "$peer" >/dev/null; then peers+=("$peer"); else echo "flood.sh: $peer is missing, left out" >&2; fi
done

# The peers decode UTF-8 as zel's sessions do (MBMode=1 below).
export LC_ALL=C.UTF-8
. "$top/bench/x_server.sh"
bench_x_start flood.sh "$cpus"

peer_command() {
  case "$1" in
    xterm) echo "xterm -geometry 80x24 -e cat $2" ;;
    urxvt) echo "urxvt -sl 10000 -geometry 80x24 -e cat $2" ;;
    stterm) echo "stterm -g 80x24 -e cat $2" ;;
  esac
}

for stream in $streams; do
  python3 "$top/bench/flood_streams.py" "$stream" "$megabytes" "$work/$stream.txt"
  python3 "$top/bench/flood_peer.py" "$work/$stream.txt" >"$work/peer-$stream.out" &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/peer-$stream.out" ] && break; sleep 0.1; done
  port=$(sed -n 's/^PORT //p' "$work/peer-$stream.out")
  [ -n "$port" ] || { echo "flood.sh: the peer did not start" >&2; exit 1; }

  # zel's configuration: the default session connects at start, as a VT220
  # of 24 rows by 80 columns taking UTF-8, and closes its tab when the host
  # closes.
  config="$work/config-$stream/Quillon-ZEL"
  mkdir -p "$config"
  printf '[Session]\ndefault=1\nconfigured=1\nnode=127.0.0.1\nport=%s\ncommtype=1\nemulate=12\nlines=24\ncol=80\nMBMode=1\nclosedisc=1\n' \
    "$port" >"$config/default.tpx"

  commands=(--command-name zel "env XDG_CONFIG_HOME=$work/config-$stream QT_QPA_PLATFORM=xcb taskset -c $cpus $zel")
  for peer in "${peers[@]}"; do
    commands+=(--command-name "$peer" "taskset -c $cpus $(peer_command "$peer" "$work/$stream.txt")")
  done
  # st ends with status 1 when the end of cat's output reaches it before the
  # news of cat's exit (it cannot read the closed terminal): failures are
  # ignored, and zel's runs are checked by the host instead.
  hyperfine --ignore-failure --runs "$runs" --warmup 1 --export-json "$work/times-$stream.json" "${commands[@]}" >"$work/hyperfine-$stream.txt" || { cat "$work/hyperfine-$stream.txt"; exit 1; }

  # Every zel run took the whole flood before the host closed.
  whole=$(grep -c "^SENT $((megabytes << 20))\$" "$work/peer-$stream.out" || true)
  [ "$whole" = $((runs + 1)) ] || { echo "flood.sh: $stream: $whole of $((runs + 1)) zel runs took the whole flood" >&2; exit 1; }
  kill "${pids[-1]}"
done

load=$(cut -d' ' -f1-3 /proc/loadavg)
python3 - "$work" "$megabytes" "$cpus" "$load" $streams <<'PY'
import json, sys
work, megabytes, cpus, load = sys.argv[1:5]
print("%s MB floods, 80x24, wall seconds (mean ± stddev); cores %s; load average %s" % (megabytes, cpus, load))
for stream in sys.argv[5:]:
    results = json.load(open("%s/times-%s.json" % (work, stream)))["results"]
    zel = next(r for r in results if r["command"] == "zel")
    others = [r for r in results if r["command"] != "zel"]
    cells = ["%s %.2f ± %.2f" % (r["command"], r["mean"], r["stddev"] or 0.0) for r in results]  # none after one run
    line = "%-6s %s" % (stream, ", ".join(cells))
    if others:
        fastest = min(others, key=lambda r: r["mean"])
        line += "; %s/zel %.2f" % (fastest["command"], fastest["mean"] / zel["mean"])
    print(line)
PY
