#!/bin/sh
# The probe's JSON and session-file commands tell failures from results:
# each case gives the exit status and a text its output or message must hold.
# Usage: probe_errors_test.sh PATH-TO-ZEL-PROBE
probe=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failed=0

printf '{"a":{"b":[1,null,{"c":2}]},"n":null}' >"$dir/doc.json"
printf '[session]\nport=23\n' >"$dir/ok.tpx"
mkdir "$dir/folder.tpx"
# Over the size limit of a session file; sparse, so it costs no disk.
truncate -s 17M "$dir/huge.tpx"
deep=$(awk 'BEGIN { for (i = 0; i < 520; i++) printf "d."; printf "x" }')
near=$(awk 'BEGIN { for (i = 0; i < 510; i++) printf "d."; printf "x" }')

# expect STATUS TEXT COMMAND...: the status, and TEXT in stdout or stderr.
# AddressSanitizer and UndefinedBehaviorSanitizer exit with 1 too, as a
# refusal does: a case fails on any sanitizer report (the pattern of
# tools/expect-run.sh).
expect() {
  want=$1 text=$2
  shift 2
  out=$("$probe" "$@" 2>&1)
  got=$?
  if [ "$got" -ne "$want" ] || ! printf '%s' "$out" | grep -qF -- "$text" ||
     printf '%s' "$out" | grep -Eq '(ERROR|SUMMARY): [A-Za-z]*Sanitizer|runtime error: '; then
    echo "FAIL: zel-probe $(echo "$*" | cut -c1-80): status $got (want $want), output:"
    printf '%s\n' "$out" | cut -c1-200 | head -5
    failed=1
  fi
}

expect 0 '2'                                json-get "$dir/doc.json" a.b.2.c
expect 0 'null'                             json-get "$dir/doc.json" a.b.1
expect 0 'null'                             json-get "$dir/doc.json" n
expect 1 'nothing at a.x'                   json-get "$dir/doc.json" a.x
expect 1 'nothing at a.b.3'                 json-get "$dir/doc.json" a.b.3
expect 1 'nothing at a.b.c'                 json-get "$dir/doc.json" a.b.c
expect 1 'nothing at a.b.99999999999999'    json-get "$dir/doc.json" a.b.99999999999999
expect 0 '"z":[true]'                       json-set "$dir/doc.json" a.z '[true]'
expect 0 '"n":7'                            json-set "$dir/doc.json" n 7
expect 0 '"x":1'                            json-set "$dir/doc.json" "$near" 1
expect 1 'deeper than the nesting limit'    json-set "$dir/doc.json" "$deep" 1
expect 1 'deeper than the nesting limit'    json-set "$dir/doc.json" "$near" '[[[[[1]]]]]'
expect 1 'nothing stored at a.b.c.d'        json-set "$dir/doc.json" a.b.c.d 1

expect 0 '23'                               tpx-get "$dir/ok.tpx" port
expect 1 'not found'                        tpx-get "$dir/ok.tpx" host
expect 2 'no such file'                     tpx-get "$dir/missing.tpx" port
expect 2 'it is a folder'                   tpx-get "$dir/folder.tpx" port
expect 2 'not a regular file'               tpx-get /dev/null port
expect 2 'more than a session file may be'  tpx-get "$dir/huge.tpx" port
expect 2 'it is a folder'                   tpx-set "$dir/folder.tpx" port 1
# tpx-set - takes FILE<tab>KEY<tab>VALUE lines; it stops at the first bad
# line, with the keys before it saved.
expect_input() {
  input=$1
  shift
  printf "$input" >"$dir/input.txt"
  expect "$@" tpx-set - <"$dir/input.txt"
}
printf "$dir/b.tpx\tport\t24\n$dir/b.tpx\tnode\ta b" | "$probe" tpx-set - || {
  echo "FAIL: zel-probe tpx-set - of two good lines: status $?"
  failed=1
}
expect 0 '24'                               tpx-get "$dir/b.tpx" port
expect 0 'a b'                              tpx-get "$dir/b.tpx" node
expect_input "$dir/b.tpx\tport\t25\n$dir/b.tpx port 26\n" 2 'line 2 is not FILE<tab>KEY<tab>VALUE'
expect 0 '25'                               tpx-get "$dir/b.tpx" port
expect_input "$dir/b.tpx\tnode\tc\n$dir/folder.tpx\tport\t1\n$dir/b.tpx\tport\t27" 2 'it is a folder'
expect 0 'c'                                tpx-get "$dir/b.tpx" node
expect 0 '25'                               tpx-get "$dir/b.tpx" port
if [ "$(id -u)" -ne 0 ]; then
  printf '[s]\nport=1\n' >"$dir/locked.tpx"
  chmod 000 "$dir/locked.tpx"
  expect 2 'Permission denied'              tpx-get "$dir/locked.tpx" port
fi
exit $failed
