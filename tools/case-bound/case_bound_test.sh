#!/bin/sh
# The test programs' watch on each case (cmake/zel_test_main.cpp): a case
# that runs past its bound ends its program with exit 124, named, and the
# program it started is ended with it; the bound comes from
# ZEL_TEST_CASE_SECONDS or from the case itself.
set -u
probe="$1"
out=$(mktemp)
trap 'rm -f "$out"' EXIT

# $1: the case; $2: the bound it should be ended at; the rest: the
# environment it runs with.
check() {
  case_name="$1"
  bound="$2"
  shift 2
  start=$(date +%s)
  env "$@" "$probe" --gtest_filter="CaseBoundProbe.$case_name" >"$out" 2>&1
  status=$?
  elapsed=$(($(date +%s) - start))
  [ "$status" = 124 ] || { echo "$case_name: exit $status"; cat "$out"; exit 1; }
  [ "$elapsed" -lt 60 ] || { echo "$case_name: ended after ${elapsed}s"; exit 1; }
  grep -q "^\[  TIMEOUT \] CaseBoundProbe.$case_name ran past its bound of $bound s" "$out" ||
    { echo "$case_name: not named"; cat "$out"; exit 1; }
  child=$(sed -n 's/^child //p' "$out")
  [ -n "$child" ] || { echo "$case_name: no child"; cat "$out"; exit 1; }
  grep -q "ending process $child " "$out" || { echo "$case_name: child not ended"; cat "$out"; exit 1; }
  # Ended, and reaped by init once its parent was gone.
  for _ in $(seq 100); do
    kill -0 "$child" 2>/dev/null || break
    sleep 0.1
  done
  ! kill -0 "$child" 2>/dev/null || { echo "$case_name: child $child still runs"; kill "$child"; exit 1; }
}

check HangsWithAChild 1 ZEL_TEST_CASE_SECONDS=1
check SetsItsOwnBoundAndHangs 2 -u ZEL_TEST_CASE_SECONDS
# The environment's bound rules over the case's own.
check SetsItsOwnBoundAndHangs 1 ZEL_TEST_CASE_SECONDS=1
echo "case bound ok"
