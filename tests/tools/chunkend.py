#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
# SPDX-License-Identifier: MIT

"""How downloads end when the server stops a chunked body right after a chunk:
a server on 127.0.0.1 writes the chunks without a pause and then resets the
connection (SO_LINGER 0) or closes it, never sending the last chunk. Runs the
test suite's fetchhost for a number of rounds and prints how many ended with
each result and how long the slowest took; every round should give -4 at once.

    tests/tools/chunkend.py BUILD_DIR [--rounds N] [--chunks N] [--close]

A Windows build's host runs under wine through the build's wine-run.sh.
"""

import argparse
import collections
import os
import socket
import struct
import subprocess
import tempfile
import threading
import time

parser = argparse.ArgumentParser()
parser.add_argument("build", help="a build directory with tests/fetchhost")
parser.add_argument("--rounds", type=int, default=40)
parser.add_argument("--chunks", type=int, default=8, help="chunks of 256 KiB before the end")
parser.add_argument("--close", action="store_true", help="close the connection instead of resetting it")
args = parser.parse_args()
host = [os.path.join(args.build, "tests", "fetchhost")]
if os.path.exists(host[0] + ".exe"):
    host = ["/bin/sh", os.path.join(args.build, "wine-run.sh"), host[0] + ".exe"]
piece = b"c" * (256 * 1024)
chunk = b"%x\r\n" % len(piece) + piece + b"\r\n"
ended = []  # when the server ended each connection


def serve(listener):
    while True:
        try:
            connection, _ = listener.accept()
        except OSError:
            return
        try:
            request = b""
            while b"\r\n\r\n" not in request:
                data = connection.recv(65536)
                if not data:
                    break
                request += data
            connection.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
            for _ in range(args.chunks):
                connection.sendall(chunk)
            if not args.close:
                connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        except OSError:
            pass
        connection.close()
        ended.append(time.monotonic())


listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(8)
threading.Thread(target=serve, args=(listener,), daemon=True).start()
url = "http://127.0.0.1:%d/chunked.bin" % listener.getsockname()[1]
results = collections.Counter()
times = []
with tempfile.TemporaryDirectory() as directory:
    for round_ in range(args.rounds):
        del ended[:]
        with subprocess.Popen(host + [url, directory, "r%d.bin" % round_], stdout=subprocess.PIPE, text=True) as run:
            result = run.stdout.readline().strip()
            printed = time.monotonic()
            run.communicate()
        results[result or "no result (status %d)" % run.returncode] += 1
        if ended:
            times.append(printed - ended[0])
listener.close()
end = "close" if args.close else "reset"
counts = ", ".join("%s: %d" % item for item in sorted(results.items()))
times.sort()
print(
    f"{end} after {args.chunks} chunks of 256 KiB, {args.rounds} rounds: {counts}; "
    f"the result {times[len(times) // 2]:.2f} s after the end (median), {times[-1]:.2f} s at most"
)
