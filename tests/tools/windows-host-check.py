#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
# SPDX-License-Identifier: MIT

"""Runs a Windows host (tests/winhost) under wine against a server of its own
on 127.0.0.1 and checks that it downloads, times out and refuses as on Linux:
0 with identical bytes, -5 after no less than 10 s with the partial file
removed, -6 for a missing directory and a name Windows refuses, -4 for a 404
(page kept), a refused connection and an ftp: URL; and, as a host that
downloads on a worker thread (over http, and over https from a TLS server of
its own, whose CA the prefix trusts), 0 with identical bytes and an exit once
the worker has ended. The cases run side by side. WINEPATH and WINEPREFIX
come from the environment."""

import http.server
import os
import random
import ssl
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


# The same answers on a connection that stays open after them, as most
# servers keep it: the host's network library then holds it when the call
# returns.
class KeepAliveHandler(Handler):
    protocol_version = "HTTP/1.1"


def serve(handler, tls=None):
    s = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    s.daemon_threads = True
    if tls:
        s.socket = tls.wrap_socket(s.socket, server_side=True)
    threading.Thread(target=s.serve_forever, daemon=True).start()
    return s, "%s://127.0.0.1:%d" % ("https" if tls else "http", s.server_address[1])


# TLS with the test certificates. The host trusts the test CA through the
# prefix's ROOT store (wine_prefixes puts it there), not through --ca, so that
# nothing loads Qt's TLS backend before the worker's call does.
certs = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "certs")
tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
tls.load_cert_chain(os.path.join(certs, "server.pem"), os.path.join(certs, "server.key"))
servers = [serve(Handler), serve(KeepAliveHandler), serve(KeepAliveHandler, tls)]
base, keep_alive_base, tls_base = (url for _, url in servers)
failures = []


def case(name, url, directory, file_name, code, check=None, options=()):
    start = time.monotonic()
    # A host that has not exited within the ceiling has hung.
    try:
        out = subprocess.run(["wine", host, *options, url, directory, file_name], capture_output=True, timeout=60)
    except subprocess.TimeoutExpired as hung:
        out = subprocess.CompletedProcess(hung.cmd, None, hung.stdout or b"", b"did not exit within 60 s")
    elapsed = time.monotonic() - start
    lines = out.stdout.decode("utf-8", "replace").replace("\r", "").split("\n")
    problem = None
    if out.returncode is None:
        problem = "hung after printing %r" % "/".join(lines[:2])
    elif out.returncode != 0 or not lines[0].lstrip("-").isdigit():
        problem = "host failed (status %d): %s" % (out.returncode, out.stderr.decode(errors="replace")[-500:])
    elif int(lines[0]) != code:
        problem = "result %s (%s), expected %d" % (lines[0], lines[1], code)
    elif check:
        # The file as Linux names it, whichever form the host was given.
        unix_directory = directory[2:].replace("\\", "/") if directory.startswith("Z:") else directory
        problem = check(os.path.join(unix_directory, file_name), elapsed)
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
windows_work = "Z:" + work.replace("/", "\\")
cases = [
    ("5 MiB download", base + "/big.bin", work, "big.bin", 0, same_bytes),
    ("stalled server", base + "/stall.bin", work, "stall.bin", -5, removed_after_10s),
    ("missing directory", base + "/big.bin", os.path.join(work, "missing"), "a.bin", -6, nothing_created),
    ("name Windows refuses (a<b.bin)", base + "/big.bin", work, "a<b.bin", -6, nothing_created),
    ("404 keeps its page", base + "/missing", work, "missing.html", -4, page_kept),
    ("refused connection", "http://127.0.0.1:1/", work, "refused.bin", -4),
    ("ftp: URL", "ftp://127.0.0.1/x", work, "ftp.bin", -4, nothing_created),
    # The directory as a Windows application names it (Z: is wine's drive
    # for the Unix root): given so, a 64-bit Qt 6 host whose worker had run a
    # regular expression hung at exit 3 of 3, given as a Unix path it exited.
    ("on a worker thread, then exit", keep_alive_base + "/big.bin", windows_work, "worker.bin", 0, same_bytes,
     ["--in-worker"]),
    ("https on a worker thread, then exit", tls_base + "/big.bin", windows_work, "worker-tls.bin", 0, same_bytes,
     ["--in-worker"]),
]
threads = [threading.Thread(target=case, args=c) for c in cases]
for t in threads:
    t.start()
for t in threads:
    t.join()
for s, _ in servers:
    s.shutdown()
scratch.cleanup()
print("%d of %d host cases passed" % (len(cases) - len(failures), len(cases)))
sys.exit(1 if failures else 0)
