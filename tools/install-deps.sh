#!/usr/bin/env bash
# Installs from Debian every package that building, running and testing
# Quillon-ZEL needs, then makes sure the tests' login user exists.
set -euo pipefail
# Installing packages and adding the test user take root: the script runs as
# root, or calls sudo for those steps. A Debian machine installed with a root
# password has no sudo, and its user is not allowed to use one by default.
needs_root() {
  echo "install-deps.sh: installing packages needs root, and $1." >&2
  echo "Run it as root: su - -c \"bash $(cd "$(dirname "$0")" && pwd)/install-deps.sh\"" >&2
  exit 1
}
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || needs_root "there is no sudo here"
  sudo -v || needs_root "sudo did not let this user act as root"
  sudo="sudo"
fi
packages=(
  build-essential cmake ninja-build ccache pkg-config python3 locales
  qt6-base-dev qt6-base-dev-tools libqt6printsupport6 libgl-dev
  libssh-dev libssl-dev libfreetype-dev libfontconfig-dev libonig-dev zlib1g-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  fonts-dejavu-core fonts-droid-fallback fonts-unifont fonts-liberation2 poppler-utils
  xfonts-utils xfonts-base
  xvfb xauth x11-apps netpbm tmux xterm rxvt-unicode stterm time libx11-dev hyperfine valgrind linux-perf
  python3-pyte libvterm-dev ncurses-term ncurses-bin vttest
  xdotool xclip inetutils-telnetd openssh-server openssh-client openssl vim
  mosquitto mosquitto-clients s3270 hercules clang-14 libclang-rt-14-dev clang-format-14 lld
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -ne 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# A throwaway login for the tests that log in to telnetd and sshd on
# 127.0.0.1. It has no other use; the tests read the same name and password.
test_user=zeltest
test_password='zel-test-Pw1'
if ! id "$test_user" >/dev/null 2>&1; then
  $sudo useradd --create-home --shell /bin/bash "$test_user"
fi
echo "$test_user:$test_password" | $sudo chpasswd

# The SSH connection tests start sshd under the name "zel-sshd-prompt"; sshd
# takes its PAM service name from its program name, so this service puts a
# question that does not begin with "Password" (and holds a '%') before the
# usual password prompt of keyboard-interactive logins.
pam_prompt=/etc/pam.d/zel-sshd-prompt
if [ ! -f "$pam_prompt" ]; then
  $sudo tee "$pam_prompt" >/dev/null <<'PAM'
# Quillon-ZEL tests only: sshd started as "zel-sshd-prompt".
auth     optional  pam_echo.so Verification 100%% sure
@include common-auth
account  required  pam_permit.so
session  required  pam_permit.so
PAM
fi
