#!/bin/sh
# A print file and a capture file on a full file system: the run says on
# standard error which file lost what and why, and fails, instead of ending
# well with an empty file. The full file system is a small tmpfs mounted in a
# mount namespace of the test's own (a user namespace where the test is not
# root), so it goes with the test. Prints "full disk files ok"; exits 77 when
# no such namespace can be made here.
replay=$1
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
mkdir full
if ! unshare -rm sh -c 'mount -t tmpfs -o size=16k tmpfs full' 2>/dev/null; then
    echo "SKIP: no mount namespace for a small file system here"
    exit 77
fi
# kind|options|file|what the host sends|the title told
cases='print|--print-file|print.txt|a\033[5iPRINTED-TEXT\r\n\033[4ib|Printing stopped
binary|--print-binary --print-file|binary.prn|a\033[5iPRINTED-TEXT\r\n\033[4ib|Printing stopped
capture|--capture|capture.txt|CAPTURED-TEXT\r\nb|Capture stopped'
status=0
printf '%s\n' "$cases" | {
    while IFS='|' read -r kind options file host title; do
        # The file system is filled before the run, in the same namespace.
        unshare -rm sh -c '
            mount -t tmpfs -o size=16k tmpfs full || exit 3
            dd if=/dev/zero of=full/fill bs=1024 count=64 2>/dev/null
            printf "$1" | QT_QPA_PLATFORM=offscreen "$2" --emu VT220 --rows 2 --cols 40 $3 "full/$4" \
                >screen.txt 2>err.txt
            echo $? >status.txt' sh "$host" "$replay" "$options" "$file"
        file=full/$file
        replayed=$(cat status.txt)
        if [ "$replayed" != 1 ]; then
            echo "FAIL: $kind: zel-replay exited $replayed, want 1; standard error:"
            head -5 err.txt
            status=1
        fi
        if ! grep -q "^zel-replay: $title: The .* $dir/$file could not be written: No space left on device" err.txt; then
            echo "FAIL: $kind: standard error does not name the file and the full disk:"
            head -5 err.txt
            status=1
        fi
        if grep -Eq '(ERROR|SUMMARY): [A-Za-z]*Sanitizer|runtime error: ' err.txt; then
            echo "FAIL: $kind: sanitizer report:"
            head -20 err.txt
            status=1
        fi
        # The screen is still the run's output.
        if ! grep -q '^cursor ' screen.txt; then
            echo "FAIL: $kind: no screen printed"
            status=1
        fi
    done
    exit $status
} || status=1
[ $status = 0 ] && echo "full disk files ok"
exit $status
