#!/bin/sh
# install-deps.sh run by a user who is not root, on a machine without sudo
# (a Debian installed with a root password): it installs nothing and says to
# run it as root. The user is zeltest when the test runs as root. Prints
# "install-deps without root ok"; exits 77 when run as root without the user
# zeltest or runuser.
set -u
script="$1"
bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
as_user() { "$@"; }
if [ "$(id -u)" = 0 ]; then
  if ! id zeltest >/dev/null 2>&1 || ! command -v runuser >/dev/null 2>&1; then
    echo "SKIP: no user zeltest or no runuser (tools/install-deps.sh)"
    exit 77
  fi
  as_user() { runuser -u zeltest -- "$@"; }
fi
# Only what the script needs before it looks for sudo: no sudo, no apt-get.
chmod 755 "$bin"
for tool in id dirname; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
out=$(as_user env PATH="$bin" "$(command -v bash)" "$script" 2>&1 </dev/null)
status=$?
[ "$status" = 1 ] || { echo "exit $status, not 1"; echo "$out"; exit 1; }
echo "$out" | grep -q "needs root, and there is no sudo here" || { echo "no reason given:"; echo "$out"; exit 1; }
echo "$out" | grep -q "Run it as root: su - -c" || { echo "no way out given:"; echo "$out"; exit 1; }
echo "install-deps without root ok"
