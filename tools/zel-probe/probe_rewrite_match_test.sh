#!/bin/sh
# The probe's regular-expression, template and hook commands, whole output
# compared: each case gives the exit status, the expected output and the
# command. Usage: probe_rewrite_match_test.sh PATH-TO-ZEL-PROBE
probe=$1
failed=0
err=$(mktemp)
trap 'rm -f "$err"' EXIT
nl='
'

# expect STATUS OUTPUT COMMAND...: the status and the whole standard output.
# AddressSanitizer and UndefinedBehaviorSanitizer exit with 1 too, as a
# refusal does: a case fails on any sanitizer report in its standard error
# (the pattern of tools/expect-run.sh).
expect() {
  want=$1 text=$2
  shift 2
  out=$("$probe" "$@" 2>"$err")
  got=$?
  if [ "$got" -ne "$want" ] || [ "$out" != "$text" ] ||
     grep -Eq '(ERROR|SUMMARY): [A-Za-z]*Sanitizer|runtime error: ' "$err"; then
    echo "FAIL: zel-probe $(echo "$*" | cut -c1-80): status $got (want $want), output:"
    printf '%s\n' "$out" | head -8
    echo "expected:"
    printf '%s\n' "$text"
    echo "standard error:"
    head -20 "$err"
    failed=1
  fi
}

screen=$(awk 'BEGIN { for (r = 0; r < 24; r++) { for (c = 0; c < 80; c++) printf "a"; printf "\n" } }')

expect 0 "count 3${nl}group a 12 1 2${nl}group b 34 4 2${nl}group  12-34 1 5${nl}result yes" \
  regex '(?<a>\d+)-(?<b>\d+)' '12-34'
expect 0 "count 1${nl}group  abc 1 3${nl}result yes"  regex ABC abc --options IGNORECASE,PERL
expect 0 "count 0${nl}result no"                      regex ABC abc
expect 0 "count 0${nl}result yes"                     regex ABC abc --invert
expect 0 "count 1${nl}group  é 4 1${nl}result yes"    regex 'é' 'café'
expect 2 "error end pattern with unmatched parenthesis" regex 'a(' x
expect 2 "error retry-limit-in-match over"            regex '(a|aa)+b' "$screen"

expect 0 'Hello ann'  template 'Hello <user.name>' --global '{"user":{"name":"ann"}}'
expect 0 ''           template '<x.<v>>' --global '{"v":"<k>","k":"K","x":{"K":"injected"}}'
expect 0 "Acct: 123${nl}char U+0041${nl}char U+0063${nl}char U+0063${nl}char U+0074${nl}char U+003A${nl}char U+0020${nl}copy 6 2 3 1" \
  template 'Acct: $+{acct}' --item --context '{"acct":{"matchedString":"123","location":{"x":6,"y":2,"w":3,"h":1}}}'
expect 0 "é${nl}char U+00E9"  template 'é' --item
expect 1 ''                   template 'x' --global '{'
expect 0 "proc TAV_PROC_DUMP_ARGS {\"args\":{\"note\":\"A\"}}${nl}result 0${nl}global {\"a\":\"A\"}" \
  hook '{"proc":"TAV_PROC_DUMP_ARGS","args":{"note":"<a>"}}' --global '{"a":"A"}' --spy TAV_PROC_DUMP_ARGS
expect 0 "proc S \"<a>\"${nl}result 0" \
  hook '{"proc":"S","args":"<a>"}' --value null --spy S
expect 0 "result -1"  hook '"TAV_PROC_DUMP_ARGS"' --spy TAV_PROC_DUMP_ARGS
expect 0 "result -1"  hook '{"proc":"Unknown"}'
expect 0 "proc E {\"args\":\"2\",\"itemGroups\":{\"key\":{\"matchedString\":\"2\"}}}${nl}proc E {\"args\":\"1\",\"itemGroups\":{\"key\":{\"matchedString\":\"1\"}}}${nl}proc E {\"args\":\"0\",\"itemGroups\":{\"key\":{\"matchedString\":\"0\"}}}${nl}result 0${nl}global {\"l\":[1,2,3]}" \
  hook '{"foreach":"l","reversed":true,"procs":{"proc":"E","args":"$+{key}"}}' --spy E --global '{"l":[1,2,3]}'
exit $failed
