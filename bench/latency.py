# SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
# SPDX-License-Identifier: MIT

"""Reads "start end" pairs in seconds, one call a line; prints calls/s,p50,p99 (ms)."""
import sys

pairs = [tuple(map(float, line.split())) for line in sys.stdin if line.strip()]
latencies = sorted(end - start for start, end in pairs)
total = pairs[-1][1] - pairs[0][0]
pick = lambda q: latencies[int(q * (len(latencies) - 1))] * 1000
print(f"{len(latencies) / total:.1f},{pick(0.5):.3f},{pick(0.99):.3f}")
