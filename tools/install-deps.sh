#!/usr/bin/env bash
# Installs from Debian every package that building, running and testing
# Quillon-ZEL needs. Does nothing when all of them are there already.
set -euo pipefail
packages=(
  build-essential cmake ninja-build ccache pkg-config python3 locales
  qt6-base-dev qt6-base-dev-tools libqt6printsupport6 libgl-dev
  libssh-dev libssl-dev libfreetype-dev libonig-dev zlib1g-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  fonts-dejavu-core fonts-droid-fallback
  xfonts-utils xfonts-base
  xvfb xauth tmux
  python3-pyte libvterm-dev ncurses-term ncurses-bin vttest
  xdotool inetutils-telnetd openssh-server openssh-client openssl
  mosquitto mosquitto-clients s3270 clang-14 libclang-rt-14-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
