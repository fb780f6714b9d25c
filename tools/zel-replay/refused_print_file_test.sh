#!/bin/sh
# What a host sends for the printer alone is the printer's or nobody's: with a
# print file that is refused (a folder, a named pipe, a link, another user's
# file) the screen shows only the text around the printer's, as it does with
# a file that opens, and the refused file is left as it was. Each family's
# printer-only mode. Prints "refused print file ok".
replay=$1
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
status=0
mkdir folder
mkfifo pipe
echo KEEP >target
ln -s target link
kinds="folder pipe link"
if [ "$(id -u)" = 0 ]; then
    # Only root can give a file away.
    echo KEEP >foreign
    chown 65534:65534 foreign && kinds="$kinds foreign"
fi
# emulation, start of the printer-only mode, its end
families='VT220 \033[5i \033[4i
SCOANSI \033[5i \033[4i
VT52 \033W \033X
WYSE50 \030 \024
TVI950 \033` \033a
PCTERM \033` \033a
IBM3151 \020\022 \020\024'
check() {
    emulation=$1 start=$2 end=$3 file=$4
    printf "a${start}PRINTED-SECRET\r\n${end}b" |
        QT_QPA_PLATFORM=offscreen "$replay" --emu "$emulation" --rows 2 --cols 40 --print-file "$file" \
            >screen.txt 2>err.txt
    replayed=$?
    shown=$(sed -n 2,3p screen.txt | tr '\n' '|')
    if [ "$replayed" -ne 0 ] || grep -Eq '(ERROR|SUMMARY): [A-Za-z]*Sanitizer|runtime error: ' err.txt; then
        echo "FAIL: $emulation, $file: zel-replay exited $replayed; standard error:"
        head -20 err.txt
        status=1
    fi
    if [ "$shown" != "ab||" ]; then
        echo "FAIL: $emulation, $file: the screen shows [$shown], want [ab||]"
        status=1
    fi
}
echo "$families" | while read -r emulation start end; do
    for kind in $kinds; do
        check "$emulation" "$start" "$end" "$kind"
    done
    rm -f good.txt
    check "$emulation" "$start" "$end" good.txt
    [ "$(cat good.txt)" = "PRINTED-SECRET" ] || { echo "FAIL: $emulation: the file that opens holds [$(cat good.txt)]"; exit 1; }
    [ $status = 0 ] || exit 1
done || status=1
[ -d folder ] && [ -p pipe ] && [ -L link ] && [ "$(cat target)" = KEEP ] || { echo "FAIL: a refused file changed"; status=1; }
[ $status = 0 ] && echo "refused print file ok"
exit $status
