#!/usr/bin/env bash
# First-window benchmark (not a test): the time from starting the program to
# the X server mapping its first top-level window, with the processor time
# and page faults it took, zel beside its peers in the same run, on a
# virtual X server of the script's own. zel opens its default session, which
# does not connect; each peer opens its default shell. Runs
# alternate between the programs so that the machine's load falls on each
# alike; the commands run on the pinned cores, the X server on one of them.
# Usage: bench/first-window.sh [BUILD_DIR] (default build/, a normal, not
# sanitizer, build with zel and first-map). ZEL_FIRST_WINDOW_RUNS (default
# 20) sets the runs, ZEL_BENCH_CPUS (default 6,7) the cores,
# ZEL_FIRST_WINDOW_PEERS (default "xterm urxvt stterm") the peers, those not
# installed left out. Needs Xvfb and taskset (tools/install-deps.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$top/build}"
zel="$build/src/exe/zel/zel"
first_map="$build/bench/first-map"
runs="${ZEL_FIRST_WINDOW_RUNS:-20}"
cpus="${ZEL_BENCH_CPUS:-6,7}"
for program in "$zel" "$first_map"; do
  [ -x "$program" ] || { echo "first-window.sh: no $program (build first)" >&2; exit 2; }
done
for tool in Xvfb taskset python3; do
  command -v "$tool" >/dev/null || { echo "first-window.sh: $tool is missing (tools/install-deps.sh)" >&2; exit 2; }
done
peers=()
for peer in ${ZEL_FIRST_WINDOW_PEERS:-xterm urxvt stterm}; do
  command -v "$peer" >/dev/null && peers+=("$peer")
done

. "$top/bench/x_server.sh"
bench_x_start first-window.sh "${cpus##*,}"

# zel's configuration: a VT220 default session of 24 rows by 80 columns that
# waits for the user to connect. The first run writes what a first start
# writes (the keyboards, the Qt settings); it is a warm-up and not counted.
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME/Quillon-ZEL"
printf '[Session]\ndefault=1\nconfigured=0\nnode=127.0.0.1\nport=23\ncommtype=1\nemulate=12\nlines=24\ncol=80\n' \
  >"$XDG_CONFIG_HOME/Quillon-ZEL/default.tpx"

names=(zel "${peers[@]}")
command_of() {
  case "$1" in
    zel) echo "env QT_QPA_PLATFORM=xcb $zel" ;;
    xterm) echo "xterm -geometry 80x24" ;;
    urxvt) echo "urxvt -geometry 80x24" ;;
    stterm) echo "stterm -g 80x24" ;;
    *) echo "$1" ;;
  esac
}

measure() {
  # shellcheck disable=SC2046
  taskset -c "$cpus" "$first_map" -t 60 $(command_of "$1")
}

for name in "${names[@]}"; do
  measure "$name" >/dev/null
done
for _ in $(seq "$runs"); do
  for name in "${names[@]}"; do
    echo "$name $(measure "$name")" >>"$work/times.txt"
  done
done

load=$(cut -d' ' -f1-3 /proc/loadavg)
python3 - "$work/times.txt" "$runs" "$cpus" "$load" <<'PY'
import statistics, sys
runs = {}
for line in open(sys.argv[1]):
    name, wall, cpu, faults = line.split()
    runs.setdefault(name, []).append((float(wall), float(cpu), int(faults)))
print("first mapped window over %s runs, cores %s, load average %s" % (sys.argv[2], sys.argv[3], sys.argv[4]))
print("%-8s %9s %9s %9s %9s %9s %8s" % ("program", "wall mean", "stddev", "median", "fastest", "cpu ms", "faults"))
median = {}
for name, values in runs.items():
    wall = [v[0] for v in values]
    median[name] = (statistics.median(wall), statistics.median(v[1] for v in values))
    print("%-8s %9.1f %9.1f %9.1f %9.1f %9.1f %8d" % (name, statistics.mean(wall), statistics.pstdev(wall),
          median[name][0], min(wall), median[name][1], statistics.median(v[2] for v in values)))
for name in runs:
    if name != "zel":
        print("%s / zel (medians): wall %.2f, processor time %.2f" % (
            name, median[name][0] / median["zel"][0], median[name][1] / median["zel"][1]))
PY
