#!/bin/bash
# Instructions per host byte of zel-replay's VT220 engine (24 x 80, drawing
# held during full chunks and the final screen repainted), on the three
# streams of bench_vt, counted by valgrind's callgrind: the count of a run
# over the stream less the count of a run over no bytes, divided by the
# stream's length. Needs valgrind and a build in `build/` (or the folder
# given as the first argument).
set -euo pipefail
build=${1:-build}
replay="$build/tools/zel-replay/zel-replay"
streams=$(mktemp -d)
trap 'rm -rf "$streams"' EXIT
"$build/bench/bench_vt" --write-streams "$streams"
: > "$streams/empty.bin"
count() {
    valgrind --tool=callgrind --callgrind-out-file="$streams/callgrind.out" \
        "$replay" --emu vt220 --rows 24 --cols 80 "$1" 2>&1 >/dev/null |
        awk '/Collected :/ {print $4}'
}
base=$(count "$streams/empty.bin")
for name in dense sgr region; do
    file="$streams/$name.bin"
    total=$(count "$file")
    size=$(stat -c %s "$file")
    echo "$name: $(( (total - base) / size )) instructions per byte"
done
