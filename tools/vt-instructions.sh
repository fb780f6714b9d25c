#!/bin/bash
# Instructions per host byte of zel-replay's VT220 engine (24 x 80), on the
# five streams of bench_vt, counted by valgrind's callgrind: the count of a
# run over the stream less the count of a run over no bytes, divided by the
# stream's length. Two figures per stream: "held" (the session's path: drawing
# held during full chunks, the final screen repainted) and "per burst" (every
# 4 KiB drawn as it comes). Needs valgrind and a build in `build/` (or the
# folder given as the first argument).
set -euo pipefail
build=${1:-build}
replay="$build/tools/zel-replay/zel-replay"
streams=$(mktemp -d)
trap 'rm -rf "$streams"' EXIT
"$build/bench/bench_vt" --write-streams "$streams"
: > "$streams/empty.bin"
count() {
    valgrind --tool=callgrind --callgrind-out-file="$streams/callgrind.out" \
        "$replay" --emu vt220 --rows 24 --cols 80 "$@" 2>&1 >/dev/null |
        awk '/Collected :/ {print $4}'
}
base=$(count "$streams/empty.bin")
for name in dense sgr cursor region cjk; do
    file="$streams/$name.bin"
    size=$(stat -c %s "$file")
    held=$(count "$file")
    burst=$(count --bursts "$file")
    echo "$name: $(( (held - base) / size )) held, $(( (burst - base) / size )) per burst instructions per byte"
done
