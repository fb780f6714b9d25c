"""The tool tests' missing peer in Python, as tools/missing_peer.sh does it.

missing_peer(why), where `why` names the missing program: exits 77 (skipped),
or 1 naming it with ZEL_REQUIRE_PEERS=1 (tools/run-tests.sh), since a skip
counts as a pass.
"""
import os
import sys


def missing_peer(why):
    if os.environ.get("ZEL_REQUIRE_PEERS") == "1":
        sys.stderr.write("missing peer (ZEL_REQUIRE_PEERS=1 wants every one): %s\n" % why)
        sys.exit(1)
    print(why)
    sys.exit(77)
