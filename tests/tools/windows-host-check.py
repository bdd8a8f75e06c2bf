#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
# SPDX-License-Identifier: MIT

"""Runs a Windows host (tests/winhost) under wine against a server of its own
on 127.0.0.1 and checks that it downloads, times out and refuses as on Linux:
0 with identical bytes, -5 after no less than 10 s with the partial file
removed, -6 for a missing directory and a name Windows refuses, -4 for a 404
(page kept), a refused connection and an ftp: URL. The cases run side by side.
WINEPATH and WINEPREFIX come from the environment."""

import http.server
import os
import random
import subprocess
import sys
import tempfile
import threading
import time

host = sys.argv[1]
big = random.Random(7).randbytes(5 * 1024 * 1024)


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path == "/big.bin":
            body, status = big, 200
        elif self.path == "/stall.bin":
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(b"s" * 5000)
            self.wfile.flush()
            # Silent until the host's watchdog gives up and closes (a ceiling
            # of 60 s, the case's own limit), however long the host takes.
            self.connection.settimeout(60)
            try:
                while self.connection.recv(4096):
                    pass
            except OSError:
                pass
            return
        else:
            body, status = b"not here", 404
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
threading.Thread(target=server.serve_forever, daemon=True).start()
base = "http://127.0.0.1:%d" % server.server_address[1]
failures = []


def case(name, url, directory, file_name, code, check=None):
    start = time.monotonic()
    out = subprocess.run(["wine", host, url, directory, file_name], capture_output=True, timeout=60)
    elapsed = time.monotonic() - start
    lines = out.stdout.decode("utf-8", "replace").replace("\r", "").split("\n")
    problem = None
    if out.returncode != 0 or not lines[0].lstrip("-").isdigit():
        problem = "host failed (status %d): %s" % (out.returncode, out.stderr.decode(errors="replace")[-500:])
    elif int(lines[0]) != code:
        problem = "result %s (%s), expected %d" % (lines[0], lines[1], code)
    elif check:
        problem = check(os.path.join(directory, file_name), elapsed)
    print("%-6s %-40s %5.1f s  %s" % ("FAILED" if problem else "passed", name, elapsed,
                                       problem or "%s %s" % (lines[0], lines[1])))
    if problem:
        failures.append(name)


def same_bytes(path, _):
    with open(path, "rb") as f:
        return None if f.read() == big else "the file differs from what was served"


def removed_after_10s(path, elapsed):
    if elapsed < 10:
        return "timed out after %.1f s" % elapsed
    return "the partial file is still there" if os.path.exists(path) else None


def page_kept(path, _):
    with open(path, "rb") as f:
        return None if f.read() == b"not here" else "the 404 page is not in the file"


def nothing_created(path, _):
    return "%s was created" % path if os.path.exists(path) else None


# The downloads' directory, removed at the end (5 MiB a run).
scratch = tempfile.TemporaryDirectory(prefix="winhost-")
work = scratch.name
cases = [
    ("5 MiB download", base + "/big.bin", work, "big.bin", 0, same_bytes),
    ("stalled server", base + "/stall.bin", work, "stall.bin", -5, removed_after_10s),
    ("missing directory", base + "/big.bin", os.path.join(work, "missing"), "a.bin", -6, nothing_created),
    ("name Windows refuses (a<b.bin)", base + "/big.bin", work, "a<b.bin", -6, nothing_created),
    ("404 keeps its page", base + "/missing", work, "missing.html", -4, page_kept),
    ("refused connection", "http://127.0.0.1:1/", work, "refused.bin", -4),
    ("ftp: URL", "ftp://127.0.0.1/x", work, "ftp.bin", -4, nothing_created),
]
threads = [threading.Thread(target=case, args=c) for c in cases]
for t in threads:
    t.start()
for t in threads:
    t.join()
server.shutdown()
scratch.cleanup()
print("%d of %d host cases passed" % (len(cases) - len(failures), len(cases)))
sys.exit(1 if failures else 0)
