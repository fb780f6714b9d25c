#!/usr/bin/env python3
"""Peer figures for bench_json: python3's json module on the same document.

    build/bench/bench_json --write-document /tmp/zel-bench.json
    python3 bench/json_peer.py /tmp/zel-bench.json
"""
import json
import sys
import time
import tracemalloc


def best_rate(action, size, rounds=30):
    best = float('inf')
    for _ in range(rounds):
        start = time.perf_counter()
        action()
        best = min(best, time.perf_counter() - start)
    return size / best / 1e6, best * 1e3


def best_parse_only(text, size, rounds=30):
    """json.loads with the result kept, so that freeing it is not timed."""
    kept = []
    best = float('inf')
    for _ in range(rounds):
        start = time.perf_counter()
        value = json.loads(text)
        best = min(best, time.perf_counter() - start)
        kept.append(value)
        if len(kept) > 2:
            kept.pop(0)
    return size / best / 1e6, best * 1e3


def main():
    text = open(sys.argv[1], encoding='utf-8').read()
    size = len(text.encode('utf-8'))
    value = json.loads(text)
    parse_rate, parse_ms = best_parse_only(text, size)
    parse_free_rate, parse_free_ms = best_rate(lambda: json.loads(text), size)
    written = json.dumps(value, separators=(',', ':'), ensure_ascii=False)
    write_rate, write_ms = best_rate(lambda: json.dumps(value, separators=(',', ':'),
                                                        ensure_ascii=False), len(written))
    tracemalloc.start()
    held = json.loads(text)
    current, peak = tracemalloc.get_traced_memory()
    tracemalloc.stop()
    del held
    print('document %d bytes' % size)
    print('python3 json.loads  %.1f MB/s (%.2f ms), result kept' % (parse_rate, parse_ms))
    print('python3 json.loads  %.1f MB/s (%.2f ms), result freed' % (parse_free_rate, parse_free_ms))
    print('python3 json.dumps  %.1f MB/s (%.2f ms)' % (write_rate, write_ms))
    print('python3 parsed heap %.2f x document (peak %.2f x)' % (current / size, peak / size))


if __name__ == '__main__':
    main()
