#!/bin/sh
# tools/fuzz.sh fails on every kind of artifact a harness leaves, also when the
# fuzzer exited 0, and names each one. Stand-in harnesses (shell scripts in a
# scratch build folder, ZEL_FUZZ_NO_BUILD=1) write one artifact each.
# Usage: fuzz_findings_test.sh PATH-TO-TOOLS-FOLDER
tools=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/fuzz"

# harness name, artifact it leaves ("-" none), its exit status
cases='font slow-unit 0
json crash 1
ini leak 1
mqtt timeout 1
overlay oom 1
tpx slow-unit 0
utf8 - 0'
echo "$cases" | while read -r name kind code; do
  cat >"$dir/fuzz/${name}_fuzz" <<SCRIPT
#!/bin/sh
for arg in "\$@"; do
  case "\$arg" in -artifact_prefix=*) prefix=\${arg#-artifact_prefix=} ;; esac
done
[ "$kind" = - ] || : >"\${prefix}$kind-0123abcd"
echo "stat::average_exec_per_sec: 5"
exit $code
SCRIPT
  chmod +x "$dir/fuzz/${name}_fuzz"
done

out=$(ZEL_FUZZ_NO_BUILD=1 ZEL_FUZZ_BUILD_DIR="$dir" ZEL_FUZZ_ONLY="font json ini mqtt overlay tpx utf8" \
  ZEL_FUZZ_PARALLEL=2 sh -c "bash '$tools/fuzz.sh' 1" 2>&1)
status=$?
failed=0
if [ "$status" != 1 ]; then
  echo "FAIL: exit status $status, not 1"
  failed=1
fi
echo "$cases" | while read -r name kind code; do
  if [ "$kind" = - ]; then
    echo "$out" | grep -Eq "^$name +ok " || { echo "FAIL: $name is not ok"; exit 1; }
  else
    echo "$out" | grep -Eq "^$name +FAILED " || { echo "FAIL: $name did not fail"; exit 1; }
    echo "$out" | grep -Fq "$name: finding findings/$name/$kind-0123abcd" || { echo "FAIL: $name's $kind not named"; exit 1; }
  fi
done || failed=1
[ "$failed" = 0 ] || echo "$out"
exit "$failed"
