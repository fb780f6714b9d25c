#!/usr/bin/env bash
# Start-up benchmark (not a test): zel-replay on empty input beside
# vterm-replay, a libvterm terminal with its screen layer fed the same way,
# in one run. Instructions from callgrind (they do not depend on load), page
# faults from perf stat, the shared libraries each maps, and hyperfine's wall
# time. Neither side draws on empty input beyond zel-replay's first clear.
# hyperfine gives the commands an empty standard input of its own.
# Usage: bench/startup.sh [BUILD_DIR] (default build/, a normal, not
# sanitizer, build with zel-replay and vterm-replay). Needs valgrind, perf
# and hyperfine (tools/install-deps.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$top/build}"
zel="$build/tools/zel-replay/zel-replay"
peer="$build/bench/vterm-replay"
for program in "$zel" "$peer"; do
  [ -x "$program" ] || { echo "startup.sh: no $program (build first)" >&2; exit 2; }
done
for tool in valgrind perf hyperfine; do
  command -v "$tool" >/dev/null || { echo "startup.sh: $tool is missing (tools/install-deps.sh)" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

zel_run=("$zel" --emu vt220 --rows 24 --cols 80)
peer_run=("$peer" 24 80)

instructions() {
  valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$@" </dev/null >/dev/null 2>"$work/cg.err"
  sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$work/cg.out"
}
faults() {
  perf stat -x, -e page-faults -o "$work/perf.txt" "$@" </dev/null >/dev/null
  awk -F, '/page-faults/ {print $1}' "$work/perf.txt"
}
libraries() {
  ldd "$1" | grep -c '=>' || true
}

zel_ins=$(instructions "${zel_run[@]}")
peer_ins=$(instructions "${peer_run[@]}")
zel_pf=$(faults "${zel_run[@]}")
peer_pf=$(faults "${peer_run[@]}")
hyperfine -N --warmup 5 --runs "${ZEL_STARTUP_RUNS:-100}" --export-json "$work/times.json" \
  -n zel-replay "${zel_run[*]}" -n vterm-replay "${peer_run[*]}" >/dev/null
read -r zel_ms peer_ms < <(python3 -c '
import json, sys
r = json.load(open(sys.argv[1]))["results"]
print(" ".join("%.2f" % (x["mean"] * 1000) for x in r))' "$work/times.json")

printf '%-13s %14s %12s %10s %10s\n' program instructions page-faults libraries "mean ms"
printf '%-13s %14s %12s %10s %10s\n' zel-replay "$zel_ins" "$zel_pf" "$(libraries "$zel")" "$zel_ms"
printf '%-13s %14s %12s %10s %10s\n' vterm-replay "$peer_ins" "$peer_pf" "$(libraries "$peer")" "$peer_ms"
python3 -c 'import sys; a, b = map(float, sys.argv[1:]); print("instructions: zel-replay / vterm-replay = %.1f" % (a / b))' "$zel_ins" "$peer_ins"
