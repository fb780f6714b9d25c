#!/usr/bin/env bash
# Runs chosen CTest tests of a build folder again and again and lists every
# test, and every GoogleTest case in it, that failed or hung in any round: a
# test that passes only most of the time fails CI at random. Run it while the
# machine is loaded (the other configuration's build beside it, or --load),
# which is when an order the test left to chance comes out the other way.
#
#   tools/flake-hunt.sh [-b BUILD] [-n ROUNDS] [-j JOBS] [-p ROUNDS] [-o OUT] [-t SEC]
#                       [--load N] [-R REGEX]... [-L LABEL]... [-E REGEX]
#
#   -b BUILD   the build folder (default build-asan beside this script's tree)
#   -n ROUNDS  rounds (default 20)
#   -j JOBS    tests run at once within a round (default 2)
#   -p ROUNDS  rounds run at once, each its own CTest (default 1): many rounds
#              of a few slow tests in less time, and a load of their own
#   -o OUT     where each round's output and the summary go (default a new
#              folder under /tmp)
#   -t SEC     CTest's time-out for one test (default 1500, CI's)
#   --load N   N processes that keep a core busy each, for the rounds
#   -R, -L, -E chose tests as CTest does; repeated -R are joined with "|"
#
# The environment is CI's (tools/run-tests.sh) where not set already. The
# summary names each test that failed with the rounds it failed in and how
# (Failed, Timeout...), each case that failed ("[  FAILED  ]") or that its
# program ended for running past its bound ("[  TIMEOUT ]"); the exit status
# is 1 when anything failed.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-asan"
rounds=20
jobs=2
parallel=1
out=""
timeout=1500
load=0
regex=""
labels=()
exclude=()
while [ $# -gt 0 ]; do
  case "$1" in
    -b) build="$2"; shift 2 ;;
    -n) rounds="$2"; shift 2 ;;
    -j) jobs="$2"; shift 2 ;;
    -p) parallel="$2"; shift 2 ;;
    -o) out="$2"; shift 2 ;;
    -t) timeout="$2"; shift 2 ;;
    --load) load="$2"; shift 2 ;;
    -R) regex="${regex:+$regex|}$2"; shift 2 ;;
    -L) labels+=(-L "$2"); shift 2 ;;
    -E) exclude=(-E "$2"); shift 2 ;;
    -h|--help) sed -n '2,27p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "flake-hunt: unknown option $1 (--help)" >&2; exit 2 ;;
  esac
done
for number in "$rounds" "$jobs" "$parallel" "$timeout" "$load"; do
  case "$number" in
    ''|*[!0-9]*) echo "flake-hunt: \"$number\" is no count" >&2; exit 2 ;;
  esac
done
[ -f "$build/CTestTestfile.cmake" ] || { echo "flake-hunt: $build is no configured build folder" >&2; exit 2; }
[ -n "$out" ] || out=$(mktemp -d /tmp/flake-hunt.XXXXXX)
mkdir -p "$out"
select=("${labels[@]}" "${exclude[@]}")
[ -n "$regex" ] && select+=(-R "$regex")

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export ZEL_REQUIRE_PEERS="${ZEL_REQUIRE_PEERS:-1}"

burners=()
stop_load() {
  for pid in "${burners[@]}"; do
    kill "$pid" 2>/dev/null
  done
  burners=()
}
trap stop_load EXIT
trap 'stop_load; exit 130' INT TERM
for _ in $(seq "$load"); do
  sh -c 'while :; do :; done' &
  burners+=($!)
done

if ! ctest --test-dir "$build" -N "${select[@]}" >"$out/tests.txt" 2>&1 ||
  ! grep -q '^Total Tests: [1-9]' "$out/tests.txt"; then
  echo "flake-hunt: no test chosen" >&2
  cat "$out/tests.txt" >&2
  exit 2
fi
echo "flake-hunt: $(sed -n 's/^Total Tests: //p' "$out/tests.txt") tests, $rounds rounds ($parallel at once, -j $jobs each), in $build; output in $out"

# One line per failure found in a round's output: "test NAME HOW" for a CTest
# test, "case NAME TEST" for a GoogleTest case (the failing test's output
# follows its status line).
failures() {
  awk '
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
      name = $0; sub(/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: /, "", name); sub(/ .*/, "", name)
      current = ""
      if ($0 ~ /\*\*\*|Subprocess|Exception|Not Run/) {
        how = $0; sub(/^.*(\*\*\*|\.\.\.\.)/, "", how); sub(/ +[0-9.]+ sec.*$/, "", how)
        gsub(/ /, "_", how)
        print "test", name, how
        current = name
      }
      next
    }
    current != "" && /^\[  FAILED  \] [^ ]+\.[^ ]+/ {
      c = $4; if (!seen[current, c]++) print "case", c, current
    }
    current != "" && /^\[  TIMEOUT \] / && !/ending process/ {
      c = $4; if (!seen[current, c]++) print "case", c "(hung)", current
    }
  ' "$1"
}

: >"$out/failures.txt"
# One round: CTest over the chosen tests, then what failed in it.
run_round() {
  round="$1"
  log="$out/round-$round.txt"
  started=$(date +%s)
  ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout "$timeout" "${select[@]}" >"$log" 2>&1
  status=$?
  failures "$log" | sed "s/^/$round /" >"$out/round-$round.failures"
  summary=$(grep -E '^[0-9]+% tests passed' "$log" || echo "no CTest summary (exit $status)")
  {
    echo "round $round/$rounds: $summary in $(($(date +%s) - started)) s, load $(cut -d' ' -f1-3 /proc/loadavg)"
    sed 's/^[0-9]* /  /' "$out/round-$round.failures"
  } >"$out/round-$round.line"
}
round=0
while [ "$round" -lt "$rounds" ]; do
  batch=()
  for _ in $(seq "$parallel"); do
    [ "$round" -lt "$rounds" ] || break
    round=$((round + 1))
    run_round "$round" &
    batch+=("$round:$!")
  done
  for entry in "${batch[@]}"; do
    wait "${entry#*:}"
    cat "$out/round-${entry%%:*}.line"
    cat "$out/round-${entry%%:*}.failures" >>"$out/failures.txt"
  done
done

{
  echo "rounds: $rounds in $build ($parallel at once, -j $jobs each, --load $load)"
  if [ ! -s "$out/failures.txt" ]; then
    echo "no test failed or hung"
  else
    awk '$2 == "test" { n[$3]++; how[$3] = how[$3] " " $1 ":" $4 }
         END { for (t in n) printf "test %s failed in %d of %d rounds (round:how%s)\n", t, n[t], rounds, how[t] }' \
      rounds="$rounds" "$out/failures.txt" | sort
    awk '$2 == "case" { n[$3]++; r[$3] = r[$3] " " $1 }
         END { for (c in n) printf "case %s failed in %d of %d rounds (rounds%s)\n", c, n[c], rounds, r[c] }' \
      rounds="$rounds" "$out/failures.txt" | sort
  fi
} | tee "$out/summary.txt"
[ ! -s "$out/failures.txt" ]
