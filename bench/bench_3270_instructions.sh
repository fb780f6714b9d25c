#!/bin/sh
# Instructions per 3270 record under callgrind, for both sides of bench_3270:
# a run of N records less a run of none, divided by N, so that start-up and
# the screen's first drawing do not count. s3270 runs under callgrind itself
# (ZEL_S3270_PREFIX); the bench program that serves it does not.
#
#   sh bench/bench_3270_instructions.sh BUILD/bench/bench_3270 [N]
set -eu
bench=$1
n=${2:-40}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Instructions of one run: the callgrind totals of the files it left. A file
# holds its count twice (its summary line and its totals line): one of them
# is taken per file.
total() {
    awk 'FNR == 1 { sum += last; last = 0 } /^(summary|totals):/ { last = $2 } END { printf "%.0f\n", sum + last }' \
        "$out"/cg.* 2>/dev/null
}
ours() {
    rm -f "$out"/cg.*
    QT_QPA_PLATFORM=offscreen valgrind --tool=callgrind --callgrind-out-file="$out/cg.%p" \
        "$bench" --records "$1" --size "$2" $3 >/dev/null 2>&1
    total
}
peer() {
    rm -f "$out"/cg.*
    ZEL_S3270_PREFIX="valgrind --tool=callgrind --callgrind-out-file=$out/cg.%p" \
        "$bench" --records "$1" --size "$2" --s3270 >/dev/null 2>&1
    total
}
per_record() {
    echo $(( ($1 - $2) / n ))
}

for size in 24x80 27x132; do
    drawn=$(per_record "$(ours "$n" $size "")" "$(ours 0 $size "")")
    plain=$(per_record "$(ours "$n" $size --plain-text)" "$(ours 0 $size --plain-text)")
    parsed=$(per_record "$(ours "$n" $size --no-draw)" "$(ours 0 $size --no-draw)")
    s3270=$(per_record "$(peer "$n" $size)" "$(peer 0 $size)")
    echo "$size instructions per record: ours drawn $drawn (text pictures off: $plain), ours parsed $parsed, s3270 $s3270"
done
