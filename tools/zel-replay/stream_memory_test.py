#!/usr/bin/env python3
"""zel-replay feeds host bytes as it reads them: the peak memory of a run over
a long piped stream is about that of a short one, where reading the whole
stream first grows with it. Usage: stream_memory_test.py PATH-TO-ZEL-REPLAY"""
import os
import resource
import subprocess
import sys

replay = sys.argv[1]
BLOCK = b'x' * 79 + b'\r\n' + b'y' * 943  # 1024 bytes: text and a line end


def peak_kib(megabytes):
    """Peak resident size (KiB) of one run fed megabytes of text through a pipe."""
    pid = os.fork()
    if pid == 0:
        # A child of our own, so that its peak is the only one it reports.
        proc = subprocess.Popen([replay, '--emu', 'vt100', '--rows', '4', '--cols', '80'],
                                stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
        for _ in range(megabytes * 1024):
            proc.stdin.write(BLOCK)
        proc.stdin.close()
        status = proc.wait()
        os._exit(status)
    _, status = os.waitpid(pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit('zel-replay failed on %d MB' % megabytes)
    return resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss


small = peak_kib(1)
large = peak_kib(48)
print('peak resident size: 1 MB in %d KiB, 48 MB in %d KiB' % (small, large))
# Reading everything first takes at least the 48 MB more.
if large - small > 24 * 1024:
    sys.exit('memory grows with the stream: %d KiB more for 47 MB more' % (large - small))
