#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
# SPDX-License-Identifier: MIT

"""How many bytes does the server send for a download cut at half and then
continued? Serves SIZE bytes (one version, with an ETag, taking ranges) on
127.0.0.1; the first request gets the first half and a close. Runs the
command given (the URL and then -o and a file in a temporary directory are
appended) until it succeeds, at most three times, and prints the body bytes
the server sent in all, the runs, and whether the file is exactly the body.

    bench/resumebytes.py [--size BYTES] -- CMD [ARGS]

e.g. bench/resumebytes.py -- build/dev/tools/remotefetch/remotefetch -q -c
     bench/resumebytes.py -- build/dev/tools/remotefetch/remotefetch -q --retry 1
"""

import argparse
import hashlib
import http.server
import os
import re
import subprocess
import sys
import tempfile
import threading

parser = argparse.ArgumentParser()
parser.add_argument("--size", type=int, default=1 << 30)
parser.add_argument("command", nargs=argparse.REMAINDER)
args = parser.parse_args()
command = [word for word in args.command if word != "--"]
if not command:
    sys.exit("give the command after --")
if os.sep in command[0]:
    command[0] = os.path.abspath(command[0])  # it runs in the temporary directory
size = args.size
block = bytes(range(256)) * 4096  # 1 MiB that repeats
sent = 0
requests = 0
lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        global sent, requests
        with lock:
            requests += 1
            first = requests == 1
        start, end = 0, size
        match = re.fullmatch(r"bytes=(\d+)-", self.headers.get("Range", ""))
        if match and self.headers.get("If-Range") == '"v1"' and int(match.group(1)) < size:
            start = int(match.group(1))
            self.send_response(206)
            self.send_header("Content-Range", f"bytes {start}-{size - 1}/{size}")
        else:
            self.send_response(200)
        self.send_header("ETag", '"v1"')
        self.send_header("Content-Length", str(end - start))
        self.send_header("Connection", "close")
        self.end_headers()
        stop = size // 2 if first else end
        position = start
        try:
            while position < stop:
                offset = position % len(block)
                piece = block[offset:offset + min(len(block) - offset, stop - position)]
                self.wfile.write(piece)
                position += len(piece)
                with lock:
                    sent += len(piece)
        except OSError:
            pass
        self.close_connection = True

    def log_message(self, *_):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
threading.Thread(target=server.serve_forever, daemon=True).start()
url = f"http://127.0.0.1:{server.server_address[1]}/big.bin"

with tempfile.TemporaryDirectory() as directory:
    target = os.path.join(directory, "big.bin")
    runs, status = 0, None
    while runs < 3 and status != 0:
        runs += 1
        status = subprocess.run(command + [url, "-o", target], cwd=directory).returncode
    exact = False
    if status == 0:
        digest = hashlib.sha256()
        for position in range(0, size, len(block)):
            digest.update(block[:min(len(block), size - position)])
        with open(target, "rb") as saved:
            exact = hashlib.file_digest(saved, "sha256").digest() == digest.digest()
print(f"{size} bytes, cut at half: {' '.join(command)}: {runs} run(s), exit {status}, "
      f"{sent} body bytes sent ({sent / size:.3f} of the size), file "
      f"{'is exactly the body' if exact else 'DIFFERS from the body'}")
