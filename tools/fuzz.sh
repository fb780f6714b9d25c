#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ with clang (build-fuzz/ beside this
# script's tree) and runs every one for SECONDS (default 60) on its seed
# corpus and dictionary, with the libFuzzer flags of fuzz/NAME.options when
# there is one (one flag a line, # comments). What a run finds stays in the
# build folder:
#   build-fuzz/corpus/NAME/     inputs that reached new code (the seeds are not touched)
#   build-fuzz/findings/NAME/   the input of a crash, leak, hang or failed check
#   build-fuzz/logs/NAME.log    the fuzzer's output, with its final statistics
# A finding becomes a test of the library it hit; nothing found is written
# into the tree. Every artifact libFuzzer leaves (crash-, leak-, timeout-,
# slow-unit-, oom-) is a finding, also when the fuzzer itself exited 0 (it
# does after a slow unit): each is named, and the exit status is 1 when any
# harness found something or could not run.
#
# Environment: ZEL_FUZZ_BUILD_DIR (build folder), ZEL_FUZZ_SEED (default 1),
# ZEL_FUZZ_PARALLEL (harnesses run at once, default 4), ZEL_FUZZ_ONLY (names of
# the harnesses to run, blank-separated), ZEL_JOBS (compile jobs),
# ZEL_FUZZ_NO_BUILD=1 (run the programs already in the build folder).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds="${1:-60}"
build="${ZEL_FUZZ_BUILD_DIR:-$top/build-fuzz}"
seed="${ZEL_FUZZ_SEED:-1}"
parallel="${ZEL_FUZZ_PARALLEL:-4}"
jobs="${ZEL_JOBS:-4}"
case "$seconds" in
  ''|*[!0-9]*) echo "usage: tools/fuzz.sh [SECONDS]" >&2; exit 2 ;;
esac

launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
fi
if [ "${ZEL_FUZZ_NO_BUILD:-0}" != 1 ]; then
  CC=clang-14 CXX=clang++-14 cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DZEL_FUZZ=ON -DZEL_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
  cmake --build "$build" --target zel_fuzz -j "$jobs"
fi

names=()
for source in "$top"/fuzz/*_fuzz.cpp; do
  name=$(basename "$source" _fuzz.cpp)
  if [ -n "${ZEL_FUZZ_ONLY:-}" ] && [[ " $ZEL_FUZZ_ONLY " != *" $name "* ]]; then
    continue
  fi
  names+=("$name")
done

# A quarantine of 64 MB instead of 256: a use after free is still caught
# while the freed block waits among the last 64 MB freed, and a harness that
# frees much per input reuses warm memory instead of faulting in fresh pages
# (the rewrite_document seed "hooks" took 5 s of CPU with 256, 2 s with 64;
# on a loaded machine it crossed the slow-unit and time-out limits).
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:quarantine_size_mb=64"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
mkdir -p "$build/logs"

# One harness: a fresh working corpus seeded from fuzz/seeds/NAME, so that a
# run with the same seed and time explores the same way.
run_one() {
  local name=$1
  local program="$build/fuzz/${name}_fuzz"
  local corpus="$build/corpus/$name" findings="$build/findings/$name"
  local log="$build/logs/$name.log"
  rm -rf "$corpus" "$findings"
  mkdir -p "$corpus" "$findings"
  local args=(-seed="$seed" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048
              -print_final_stats=1 -artifact_prefix="$findings/")
  [ -f "$top/fuzz/$name.dict" ] && args+=(-dict="$top/fuzz/$name.dict")
  if [ -f "$top/fuzz/$name.options" ]; then
    local flag
    while read -r flag; do
      case "$flag" in ''|'#'*) ;; *) args+=("$flag") ;; esac
    done <"$top/fuzz/$name.options"
  fi
  local seeds=()
  [ -d "$top/fuzz/seeds/$name" ] && seeds=("$top/fuzz/seeds/$name")
  if [ ! -x "$program" ]; then
    echo "$name: not built" >"$log"
    return 1
  fi
  "$program" "${args[@]}" "$corpus" "${seeds[@]}" >"$log" 2>&1
}

status=0
pids=()
pid_names=()
wait_one() {
  local pid=${pids[0]} name=${pid_names[0]}
  pids=("${pids[@]:1}")
  pid_names=("${pid_names[@]:1}")
  local exited=0
  wait "$pid" || exited=$?
  local artifacts=()
  local file
  for file in "$build/findings/$name"/*; do
    [ -e "$file" ] && artifacts+=("$file")
  done
  if [ "$exited" = 0 ] && [ "${#artifacts[@]}" = 0 ]; then
    report "$name" ok
  else
    report "$name" FAILED
    [ "$exited" != 0 ] && echo "$name: the fuzzer exited with status $exited"
    for file in "${artifacts[@]}"; do
      echo "$name: finding ${file#"$build"/}"
    done
    status=1
  fi
}
report() {
  local log="$build/logs/$1.log"
  local execs cov ft corp
  # A log without statistics (a harness that never started) leaves them blank.
  execs=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1 || true)
  cov=$(grep -Eo 'cov: [0-9]+' "$log" | tail -1 | cut -d' ' -f2 || true)
  ft=$(grep -Eo 'ft: [0-9]+' "$log" | tail -1 | cut -d' ' -f2 || true)
  corp=$(grep -Eo 'corp: [0-9]+' "$log" | tail -1 | cut -d' ' -f2 || true)
  printf '%-16s %-6s %8s exec/s  cov %6s  ft %6s  corpus %5s  (%s s)\n' "$1" "$2" \
    "${execs:--}" "${cov:--}" "${ft:--}" "${corp:--}" "$seconds"
  if [ "$2" != ok ]; then
    echo "--- $log (end) ---"
    tail -40 "$log"
    echo "--- findings: $build/findings/$1/ ---"
  fi
}

for name in "${names[@]}"; do
  if [ "${#pids[@]}" -ge "$parallel" ]; then
    wait_one
  fi
  run_one "$name" &
  pids+=($!)
  pid_names+=("$name")
done
while [ "${#pids[@]}" -gt 0 ]; do
  wait_one
done
exit "$status"
