#!/usr/bin/env bash
# Builds the tree with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test with CTest. The build folder is build-asan/ beside this script's
# tree; the compiler cache lives outside the tree (ccache's own folder).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${ZEL_TEST_BUILD_DIR:-$top/build-asan}"
jobs="${ZEL_JOBS:-$(nproc)}"
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
  # Paths below the tree are hashed relative to it, so a clone in another
  # folder (CI's) finds what an earlier build of the same sources cached.
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$top}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
  ccache --max-size=5G >/dev/null 2>&1 || true
fi
# The one source format first: it costs seconds and names every file that
# strays from .clang-format, before the long build.
fmt=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$fmt" ]; then
  echo "run-tests: clang-format is not installed (tools/install-deps.sh installs it)" >&2
  exit 1
fi
(cd "$top" && git ls-files -z '*.cpp' '*.h' | xargs -0 -n 50 "$fmt" --dry-run -Werror)

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZEL_SANITIZE=ON "${launcher[@]}"
cmake --build "$build" -j "$jobs"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
# tools/install-deps.sh installed every peer the tests talk to (telnetd, sshd,
# mosquitto, s3270, hercules, Xvfb, openssl and the rest): a test that finds
# one missing fails and names it instead of skipping, since a skip counts as
# a pass (support/tests/missing_peer.h, tools/missing_peer.sh).
# ZEL_REQUIRE_PEERS=0 lets them skip on a machine that lacks some.
export ZEL_REQUIRE_PEERS="${ZEL_REQUIRE_PEERS:-1}"
cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 1500

# Then every fuzz harness for a short time on its seed corpus, with a fixed
# seed (tools/fuzz.sh; its own clang build in build-fuzz/). A finding fails the
# run. ZEL_SKIP_FUZZ=1 leaves the step out while iterating locally.
if [ "${ZEL_SKIP_FUZZ:-0}" != 1 ]; then
  parallel=4
  [ "$jobs" -lt "$parallel" ] && parallel=$jobs
  ZEL_FUZZ_SEED=1 ZEL_FUZZ_PARALLEL=$parallel ZEL_JOBS=$jobs bash "$top/tools/fuzz.sh" "${ZEL_FUZZ_SECONDS:-20}"
fi
