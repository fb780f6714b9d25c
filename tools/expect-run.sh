#!/bin/sh
# expect-run.sh STATUS PATTERN COMMAND [ARG...]
#
# Runs COMMAND and passes only if it exits with exactly STATUS, its output
# (stdout and stderr together) matches PATTERN, and no sanitizer reported
# anything. CTest's PASS_REGULAR_EXPRESSION ignores the exit status and
# WILL_FAIL takes any failure, so either passes on a sanitizer abort.
#
# PATTERN is a regular expression searched for in the whole output, over
# bytes: "^" is the start of the output, "$" its very end, "." any byte
# including a line feed. An exit of 77 (skipped) is passed on when STATUS
# is not 77, for tests with SKIP_RETURN_CODE 77.
set -u
[ $# -ge 3 ] || { echo "usage: expect-run.sh STATUS PATTERN COMMAND [ARG...]" >&2; exit 2; }
want_status="$1"
pattern="$2"
shift 2
out=$(mktemp)
trap 'rm -f "$out"' EXIT

"$@" >"$out" 2>&1
status=$?
cat "$out"

if [ "$status" = 77 ] && [ "$want_status" != 77 ]; then
  exit 77
fi
failed=0
if grep -Eq '(ERROR|SUMMARY): [A-Za-z]*Sanitizer|runtime error: ' "$out"; then
  echo "expect-run: a sanitizer reported"
  failed=1
fi
if [ "$status" != "$want_status" ]; then
  echo "expect-run: exit $status, expected $want_status"
  failed=1
fi
if ! python3 -c '
import os, re, sys
pattern = os.fsencode(sys.argv[1])
# "$" is the end of the output, not also the place before a final line feed.
if pattern.endswith(b"$") and not pattern.endswith(b"\\$"):
    pattern = pattern[:-1] + b"\\Z"
with open(sys.argv[2], "rb") as f:
    sys.exit(0 if re.search(pattern, f.read(), re.S) else 1)
' "$pattern" "$out"; then
  printf 'expect-run: the output does not match\n%s\n' "$pattern"
  failed=1
fi
exit $failed
