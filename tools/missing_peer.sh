# Sourced by the tool tests that need a program the machine may lack (telnetd,
# s3270, hercules, mosquitto, Xvfb and the like). missing_peer WHY, where WHY
# names the program: exits 77, which CTest counts as skipped
# (SKIP_RETURN_CODE), or, with ZEL_REQUIRE_PEERS=1 as tools/run-tests.sh sets
# it after tools/install-deps.sh installed every one, exits 1 naming it, since
# a skip counts as a pass. The GoogleTest programs do the same through
# support/tests/missing_peer.h.
missing_peer() {
  if [ "${ZEL_REQUIRE_PEERS:-0}" = 1 ]; then
    echo "missing peer (ZEL_REQUIRE_PEERS=1 wants every one): $1" >&2
    exit 1
  fi
  echo "$1"
  exit 77
}
