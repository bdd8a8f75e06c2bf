#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
# SPDX-License-Identifier: MIT

"""When does the first byte of a download reach a pipe? Serves SIZE bytes at
RATE bytes a second on 127.0.0.1 behind a 302 (whose page must not reach the
pipe), runs each command given with the URL as its last argument and its
standard output a pipe, and prints the time to the first byte and to the
end, and whether the stream is exactly the body.

    bench/pipefirstbyte.py [--size BYTES] [--rate BYTES_PER_S] -- CMD [ARGS] [-- CMD ...]

e.g. bench/pipefirstbyte.py -- build/bench/bench/pipehost -- build/dev/tools/remotefetch/remotefetch -q -o -
"""

import argparse
import http.server
import subprocess
import sys
import threading
import time

parser = argparse.ArgumentParser()
parser.add_argument("--size", type=int, default=10 * 1024 * 1024)
parser.add_argument("--rate", type=float, default=200 * 1000)
parser.add_argument("commands", nargs=argparse.REMAINDER)
args = parser.parse_args()
body = bytes((i * 7 + i // 4099) % 256 for i in range(args.size))
piece = 16 * 1024


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        if self.path == "/start":
            page = b"<p>Moved to /file</p>\n"
            self.send_response(302)
            self.send_header("Location", "/file")
            self.send_header("Content-Length", str(len(page)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(page)
            return
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        start = time.monotonic()
        for sent in range(0, len(body), piece):
            self.wfile.write(body[sent:sent + piece])
            self.wfile.flush()
            time.sleep(max(0.0, start + (sent + piece) / args.rate - time.monotonic()))

    def log_message(self, *_):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
threading.Thread(target=server.serve_forever, daemon=True).start()
url = f"http://127.0.0.1:{server.server_address[1]}/start"

commands, current = [], []
for word in args.commands + ["--"]:
    if word == "--":
        if current:
            commands.append(current)
        current = []
    else:
        current.append(word)
if not commands:
    sys.exit("give at least one command after --")


def measure(command):
    start = time.monotonic()
    process = subprocess.Popen(command + [url], stdout=subprocess.PIPE, bufsize=0)
    first = process.stdout.read(1)
    first_at = time.monotonic() - start
    rest = process.stdout.read()
    process.wait()
    total = time.monotonic() - start
    return command, first_at, total, process.returncode, (first + rest) == body


print(f"{args.size} bytes at {args.rate:.0f} bytes/s behind a 302")
threads, results = [], []
for command in commands:
    thread = threading.Thread(target=lambda c=command: results.append(measure(c)))
    thread.start()
    threads.append(thread)
for thread in threads:
    thread.join()
for command, first_at, total, status, exact in results:
    print(f"{' '.join(command)}: first byte {first_at:.3f} s, end {total:.1f} s, exit {status}, "
          f"stream {'is exactly the body' if exact else 'DIFFERS from the body'}")
