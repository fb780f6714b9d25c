#!/bin/sh
# What a host sends for the printer alone is the printer's or nobody's: with a
# print file that is refused (a folder, a named pipe, a link, another user's
# file, a new file in a folder the user cannot write) the screen shows only
# the text around the printer's, as it does with a file that opens, the
# refused file is left as it was, and the run fails (exit status 1): the
# printer's text is in no file. Each family's printer-only mode. The folder
# that cannot be written is tried as the user zeltest when the test runs as
# root, to whom every folder is open. Prints "refused print file ok".
replay=$1
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
status=0
mkdir folder
mkfifo pipe
echo KEEP >target
ln -s target link
mkdir locked
# print file, exit status wanted, user it runs as ("-": this one)
cases='folder 1 -
pipe 1 -
link 1 -
good.txt 0 -'
if [ "$(id -u)" = 0 ]; then
    # Only root can give a file away.
    echo KEEP >foreign
    chown 65534:65534 foreign && cases="$cases
foreign 1 -"
    if id zeltest >/dev/null 2>&1 && command -v runuser >/dev/null 2>&1 &&
        runuser -u zeltest -- test -x "$replay"; then
        chmod 0711 "$dir"
        chown zeltest locked
        cases="$cases
locked/new.txt 1 zeltest"
    else
        echo "note: no user zeltest, runuser, or a path zeltest can run: a folder it cannot write is not tried"
    fi
else
    cases="$cases
locked/new.txt 1 -"
fi
chmod 0555 locked
# emulation, start of the printer-only mode, its end
families='VT220 \033[5i \033[4i
SCOANSI \033[5i \033[4i
VT52 \033W \033X
WYSE50 \030 \024
TVI950 \033` \033a
PCTERM \033` \033a
IBM3151 \020\022 \020\024'
check() {
    emulation=$1 start=$2 end=$3 file=$4 want=$5 user=$6
    as=""
    [ "$user" = - ] || as="runuser -u $user --"
    printf "a${start}PRINTED-SECRET\r\n${end}b" |
        QT_QPA_PLATFORM=offscreen $as "$replay" --emu "$emulation" --rows 2 --cols 40 --print-file "$file" \
            >screen.txt 2>err.txt
    replayed=$?
    shown=$(sed -n 2,3p screen.txt | tr '\n' '|')
    if [ "$replayed" -ne "$want" ] || grep -Eq '(ERROR|SUMMARY): [A-Za-z]*Sanitizer|runtime error: ' err.txt; then
        echo "FAIL: $emulation, $file: zel-replay exited $replayed, want $want; standard error:"
        head -20 err.txt
        status=1
    fi
    if [ "$want" -ne 0 ] && ! grep -q "^zel-replay: Printing not started: The print file .*$file was not written" err.txt; then
        echo "FAIL: $emulation, $file: standard error does not say the file was not written:"
        head -20 err.txt
        status=1
    fi
    if [ "$shown" != "ab||" ]; then
        echo "FAIL: $emulation, $file: the screen shows [$shown], want [ab||]"
        status=1
    fi
}
echo "$families" | while read -r emulation start end; do
    rm -f good.txt
    echo "$cases" | {
        while read -r file want user; do
            check "$emulation" "$start" "$end" "$file" "$want" "$user"
        done
        exit $status
    } || exit 1
    [ "$(cat good.txt)" = "PRINTED-SECRET" ] || { echo "FAIL: $emulation: the file that opens holds [$(cat good.txt)]"; exit 1; }
done || status=1
[ -d folder ] && [ -p pipe ] && [ -L link ] && [ "$(cat target)" = KEEP ] && [ -z "$(ls -A locked)" ] ||
    { echo "FAIL: a refused file changed"; status=1; }
if [ -e foreign ] && [ "$(cat foreign)" != KEEP ]; then
    echo "FAIL: another user's file changed"
    status=1
fi
[ $status = 0 ] && echo "refused print file ok"
exit $status
