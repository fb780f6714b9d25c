#!/bin/sh
# Printing against a host that streams a file to a VT220 session whose first
# printer is the print job ("prnopt" 0): with --print-pdf the host's
# printer-controller output (ESC [ 5 i ... ESC [ 4 i) becomes one PDF whose
# text is what the host sent and which the screen does not show, and
# --print-screen then prints the screen, line for line the dump's rows. With
# --print-cancel nothing prints and what the host sends after it reaches the
# screen. A printer of type "File" with no file named says so in a box and
# shows nothing of the report. PDF files read with pdftotext -layout
# (poppler-utils).
set -u
program="$1"
peer_script="$2"
home=$(mktemp -d)
peer=""
cleanup() {
  [ -n "$peer" ] && kill "$peer" 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
mkdir -p "$home/config/Quillon-ZEL" "$home/out"
export XDG_CONFIG_HOME="$home/config" QT_QPA_PLATFORM=offscreen
# The print server Qt asks for printers is a socket here that nothing serves,
# never the machine's (127.0.0.1:631), whose load or hang would hold the test.
export CUPS_SERVER="$home/no-print-server"

fail() { echo "$1"; shift; for f in "$@"; do echo "--- $f"; cat "$f"; done; exit 1; }

# 23 screen lines, the report for the printer, then the last row.
{
  printf '\033[H\033[2J'
  for n in $(seq 23); do printf 'screen line %s\r\n' "$n"; done
  printf '\033[5iQuarterly report\r\nItem one 10\r\nItem two 20\r\n\033[4i'
  printf 'after print'
} >"$home/stream"
printf 'Quarterly report\nItem one 10\nItem two 20\n' >"$home/report.txt"

# Starts the host with the stream and writes a settings file for it. The host
# stays until its standard input, a pipe this script holds open, closes.
start_host() {
  if [ -n "$peer" ]; then
    exec 4>&-
    wait "$peer"
  fi
  rm -f "$home/peer.out" "$home/peer.in"
  mkfifo "$home/peer.in"
  python3 "$peer_script" "$home/stream" <"$home/peer.in" >"$home/peer.out" &
  peer=$!
  exec 4>"$home/peer.in"
  for _ in $(seq 600); do [ -s "$home/peer.out" ] && break; sleep 0.1; done
  port=$(sed -n 's/^PORT //p' "$home/peer.out")
  [ -n "$port" ] || fail "the host did not start" "$home/peer.out"
  printf '[Session]\ndefault=1\nconfigured=1\nnode=127.0.0.1\nport=%s\ncommtype=1\nemulate=12\nlines=24\ncol=80\nprnopt=%s\n' \
    "$port" "${1:-0}" >"$home/config/Quillon-ZEL/default.tpx"
}

# A PDF's text as pdftotext -layout reads it: trailing blanks, page breaks
# and trailing empty lines left out.
pdf_text() {
  pdftotext -layout "$1" - | tr -d '\f' | sed 's/[[:space:]]*$//' | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'
}

start_host
"$program" --messages --print-pdf "$home/out/job.pdf" --dump "$home/dump.txt" \
  --wait-for "after print" --timeout 120 --print-screen >"$home/run.txt" 2>&1
status=$?
cat "$home/run.txt"  # for the sanitizers' reports
[ "$status" = 0 ] || fail "print: exit $status" "$home/run.txt"
[ "$(ls "$home/out")" = "job-2.pdf
job.pdf" ] || fail "print: files $(ls "$home/out")" "$home/run.txt"
pdf_text "$home/out/job.pdf" >"$home/job.txt"
cmp -s "$home/job.txt" "$home/report.txt" || fail "the host's report printed otherwise" "$home/job.txt"
! grep -q "Quarterly" "$home/dump.txt" || fail "the report reached the screen" "$home/dump.txt"
tail -n +6 "$home/dump.txt" >"$home/rows.txt"
[ "$(sed -n 24p "$home/rows.txt")" = "after print" ] || fail "screen" "$home/dump.txt"
pdf_text "$home/out/job-2.pdf" >"$home/screen.txt"
cmp -s "$home/screen.txt" "$home/rows.txt" || fail "the screen printed otherwise" "$home/screen.txt" "$home/rows.txt"

start_host
"$program" --messages --print-cancel --dump "$home/dump.txt" --wait-for "after print" --timeout 120 \
  >"$home/run.txt" 2>&1
status=$?
cat "$home/run.txt"
[ "$status" = 0 ] || fail "cancel: exit $status" "$home/run.txt" "$home/dump.txt"
[ "$(ls "$home/out" | wc -l)" = 2 ] || fail "cancel: a file was printed" "$home/run.txt"
grep -q "^after print$" "$home/dump.txt" || fail "cancel: screen" "$home/dump.txt"

# The first printer prints to "File" with no file named: no job starts, one
# box says why, and the report reaches neither the screen nor a file.
start_host 2
"$program" --messages --dump "$home/dump.txt" --wait-for "after print" --timeout 120 >"$home/run.txt" 2>&1
status=$?
cat "$home/run.txt"
[ "$status" = 0 ] || fail "no file: exit $status" "$home/run.txt" "$home/dump.txt"
[ "$(grep -c '^message: Printing not started: No print file is named' "$home/run.txt")" = 1 ] ||
  fail "no file: the box" "$home/run.txt"
grep -q 'Browse\.\.\.' "$home/run.txt" || fail "no file: the box does not say how to choose the file" "$home/run.txt"
! grep -q "Quarterly\|Item" "$home/dump.txt" || fail "no file: the report reached the screen" "$home/dump.txt"
[ "$(ls "$home/out" | wc -l)" = 2 ] || fail "no file: a file was printed" "$home/run.txt"
grep -q "^after print$" "$home/dump.txt" || fail "no file: screen" "$home/dump.txt"
echo "print ok"
