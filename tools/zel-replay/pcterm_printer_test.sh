#!/bin/sh
# PC TERM printer controller through a real print file: ESC @ prints and
# shows, ESC ` only prints; ESC A / ESC a or DC4 end them, and the bytes after
# the end reach the screen. Each row: host bytes, expected screen row, expected
# file contents.
replay=$1
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
status=0
# zel-replay must also exit 0 with no sanitizer report: a sanitizer abort
# after the screen and the file were written would otherwise pass.
check() {
    rm -f out.txt
    printf "$1" | QT_QPA_PLATFORM=offscreen "$replay" --emu PCTERM --rows 2 --cols 20 --print-file out.txt \
        >screen.txt 2>err.txt
    replayed=$?
    shown=$(sed -n 2p screen.txt)
    printed=$(cat out.txt 2>/dev/null)
    if [ "$replayed" -ne 0 ] || grep -Eq '(ERROR|SUMMARY): [A-Za-z]*Sanitizer|runtime error: ' err.txt; then
        echo "FAIL: $1: zel-replay exited $replayed; standard error:"
        head -20 err.txt
        status=1
    fi
    if [ "$shown" != "$2" ] || [ "$printed" != "$3" ]; then
        echo "FAIL: $1: screen [$shown] (want [$2]), file [$printed] (want [$3])"
        status=1
    fi
}
check 'a\033@text\033Ab' 'atextb' 'text'
check 'a\033`text\033ab' 'ab' 'text'
check 'a\033@text\024b' 'atextb' 'text'
check 'a\033`text\024b' 'ab' 'text'
exit $status
