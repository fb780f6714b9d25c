#!/usr/bin/env python3
"""zel-probe telnet --expect keeps only what a match can still need: a host
that sends 30 MB before the awaited text costs the probe no more memory than
one that sends 30 KB. Peak memory (maximum resident size) of the two runs is
compared; keeping everything costs the size of the data at least once more.
Usage: probe_expect_memory_test.py PATH-TO-ZEL-PROBE PATH-TO-SCRIPTED-HOST
"""
import os
import resource
import subprocess
import sys

probe, host = sys.argv[1], sys.argv[2]


def run(flood):
    peer = subprocess.Popen(["python3", host, "--step", "flood:%d" % flood, "--step", "send:" + b"END!".hex()],
                            stdout=subprocess.PIPE, text=True)
    port = peer.stdout.readline().split()[1]
    before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    # Under the address checker freed blocks wait in its quarantine, which
    # would count as kept: without it only live memory counts.
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":quarantine_size_mb=0"
    result = subprocess.run([probe, "telnet", "127.0.0.1", port, "--expect", "END!", "--quit-after", "300"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    peer.kill()
    peer.wait()
    if result.returncode != 0:
        print("FAIL: the probe did not find the text after %d bytes (status %d)" % (flood, result.returncode))
        sys.exit(1)
    # RUSAGE_CHILDREN keeps the largest child so far: the small run goes first.
    return peak, before


small, _ = run(30 * 1000)
large, _ = run(30 * 1000 * 1000)
grown_mb = (large - small) / 1024.0
print("peak memory: %d KB after 30 KB, %d KB after 30 MB" % (small, large))
if grown_mb > 20:
    print("FAIL: 30 MB before the text made the probe %.0f MB larger" % grown_mb)
    sys.exit(1)
print("ok")
