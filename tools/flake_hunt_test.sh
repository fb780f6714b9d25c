#!/bin/sh
# tools/flake-hunt.sh over a stand-in build folder: a test that fails in one
# round and hangs in another is named with those rounds and its cases, a
# steady test is not, and the hunt's exit status says something failed.
set -u
hunt="$(dirname "$0")/flake-hunt.sh"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/build"
# Each run of "uneven" counts itself: the second fails a case, the third is
# ended by the case watch, the others pass.
cat >"$home/uneven.sh" <<'SCRIPT'
n=$(($(cat "$1/count" 2>/dev/null || echo 0) + 1))
echo "$n" >"$1/count"
case "$n" in
  2) echo "[  FAILED  ] Fake.Breaks (3 ms)"; exit 1 ;;
  3) echo "[  TIMEOUT ] Fake.Hangs ran past its bound of 1 s and is ended"; exit 124 ;;
esac
echo "[       OK ] Fake.Breaks (1 ms)"
SCRIPT
cat >"$home/build/CTestTestfile.cmake" <<CTEST
add_test(fake:Uneven "sh" "$home/uneven.sh" "$home")
add_test(fake:Steady "true")
CTEST
bash "$hunt" -b "$home/build" -n 4 -o "$home/out" >"$home/hunt.txt" 2>&1
status=$?
[ "$status" = 1 ] || { echo "hunt: exit $status"; cat "$home/hunt.txt"; exit 1; }
summary="$home/out/summary.txt"
grep -qx 'test fake:Uneven failed in 2 of 4 rounds (round:how 2:Failed 3:Failed)' "$summary" ||
  { echo "uneven test not named"; cat "$summary"; exit 1; }
grep -qx 'case Fake.Breaks failed in 1 of 4 rounds (rounds 2)' "$summary" ||
  { echo "failed case not named"; cat "$summary"; exit 1; }
grep -qx 'case Fake.Hangs(hung) failed in 1 of 4 rounds (rounds 3)' "$summary" ||
  { echo "hung case not named"; cat "$summary"; exit 1; }
! grep -q Steady "$summary" || { echo "steady test named"; cat "$summary"; exit 1; }
# A steady choice passes.
bash "$hunt" -b "$home/build" -n 2 -p 2 -R Steady -o "$home/out2" >"$home/hunt2.txt" 2>&1 ||
  { echo "steady hunt failed"; cat "$home/hunt2.txt"; exit 1; }
grep -qx 'no test failed or hung' "$home/out2/summary.txt" || { cat "$home/out2/summary.txt"; exit 1; }
# A choice of no test is refused.
bash "$hunt" -b "$home/build" -n 1 -R no-such-test -o "$home/out3" >/dev/null 2>&1
[ $? = 2 ] || { echo "no test chosen, yet it ran"; exit 1; }
echo "flake hunt ok"
