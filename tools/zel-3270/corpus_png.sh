#!/bin/sh
# Every case of the 3270 record corpus drawn record by record (each record at
# its own flush point) must give the same pixels as a full repaint of the
# final screen. Usage: corpus_png.sh ZEL_3270 CORPUS_DIR WORK_DIR
tool=$1 corpus=$2 work=$3
mkdir -p "$work" || exit 1
status=0
for case in "$corpus"/*.hex; do
    name=$(basename "$case" .hex)
    model=$(sed -n 's/^#! model \([1-4]\).*/\1/p' "$case")
    ext=
    grep -q '^#! ext' "$case" && ext=--ext
    header=
    grep -q '^#! tn3270e' "$case" && header='00 00 00 00 00 '
    grep -v '^#' "$case" | grep -v '^[[:space:]]*$' | sed "s/^/< $header/" |
        "$tool" --model "${model:-1}" $ext --png "$work/$name.png" --png-full "$work/$name-full.png" >/dev/null ||
        { echo "$name: zel-3270 failed"; status=1; continue; }
    cmp -s "$work/$name.png" "$work/$name-full.png" || { echo "$name: drawn record by record differs"; status=1; }
done
exit $status
