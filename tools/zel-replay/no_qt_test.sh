#!/bin/sh
# zel-replay maps no Qt library: a headless terminal starts without loading
# one (its window layer is opened with winheadless and linked --as-needed).
# Prints "no Qt", or the Qt libraries the program would map.
program="$1"
libraries=$(ldd "$program") || { echo "ldd cannot read $program"; exit 1; }
qt=$(printf '%s\n' "$libraries" | grep -o 'libQt[^ ]*' | sort -u | tr '\n' ' ')
if [ -n "$qt" ]; then
  echo "maps $qt"
  exit 1
fi
echo "no Qt"
