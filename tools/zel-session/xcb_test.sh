#!/bin/sh
# zel-session's start-up on the xcb platform under a virtual X server.
set -u
program="$1"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
# Test programs run side by side: each X server starts its search for a free
# display at its own number, so two of them do not race for one.
# -noreset as in every test's X server (tools/xvfb_script.py says why).
start=$(( $$ % 900 + 100 ))
# libxkbcommon-x11 (the xcb platform's keymap) takes names with strndup from
# buffers that hold no terminating zero, which is correct for strndup but is
# reported under strict_string_checks.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:strict_string_checks=0"
XDG_CONFIG_HOME="$home" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -n "$start" -s '-noreset -screen 0 1024x768x24' "$program" --quit-after 1 --dump "$home/dump.txt"
status=$?
cat "$home/dump.txt"
echo "exit $status"
