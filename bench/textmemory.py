#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
# SPDX-License-Identifier: MIT

"""Peak resident memory of a text fetch (downloadInfo) against a server on
127.0.0.1 that sends a body of a given size, or an endless chunked body, as
fast as the host reads it. Runs the test suite's fetchhost under
/usr/bin/time -v and prints one line per case.

    bench/textmemory.py BUILD_DIR [--size BYTES ...] [--endless] [--rounds N]

A Windows build's host runs under wine through the build's wine-run.sh.
"""

import argparse
import os
import re
import socket
import subprocess
import sys
import tempfile
import threading

parser = argparse.ArgumentParser()
parser.add_argument("build", help="a build directory with tests/fetchhost")
parser.add_argument("--size", type=int, action="append", default=[], help="a body of this many bytes")
parser.add_argument("--endless", action="store_true", help="an endless chunked body")
parser.add_argument("--rounds", type=int, default=3)
args = parser.parse_args()
host = [os.path.join(args.build, "tests", "fetchhost")]
if os.path.exists(host[0] + ".exe"):
    host = ["/bin/sh", os.path.join(args.build, "wine-run.sh"), host[0] + ".exe"]
cases = [("endless chunked", None)] if args.endless else []
cases += [(f"{size} bytes", size) for size in args.size]
piece = b"a" * (256 * 1024)


def serve(listener, size):
    while True:
        try:
            connection, _ = listener.accept()
        except OSError:
            return
        with connection:
            try:
                connection.recv(65536)
                if size is None:
                    connection.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
                    chunk = b"%x\r\n" % len(piece) + piece + b"\r\n"
                    while True:
                        connection.sendall(chunk)
                else:
                    connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % size)
                    left = size
                    while left > 0:
                        connection.sendall(piece[: min(left, len(piece))])
                        left -= min(left, len(piece))
            except OSError:
                pass


for name, size in cases:
    peaks = []
    for _ in range(args.rounds):
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen()
        threading.Thread(target=serve, args=(listener, size), daemon=True).start()
        url = f"http://127.0.0.1:{listener.getsockname()[1]}/text"
        with tempfile.TemporaryDirectory() as directory:
            run = subprocess.run(["/usr/bin/time", "-v", *host, url, directory, "t", "--text"],
                                 capture_output=True, text=True)
        listener.close()
        peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", run.stderr).group(1))
        peaks.append(peak)
        result = " ".join(run.stdout.split("\n")[:2])
    print(f"{name}: peak RSS {min(peaks) / 1024:.0f} to {max(peaks) / 1024:.0f} MiB ({args.rounds} runs); "
          f"last result: {result[:120]}")
    sys.stdout.flush()
