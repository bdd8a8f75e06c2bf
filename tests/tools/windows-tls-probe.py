#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
# SPDX-License-Identifier: MIT

"""Where do HTTPS failures under wine come from? Serves 5 MiB over TLS from
Linux (Python's ssl, OpenSSL) on 127.0.0.1 with the test certificates, so the
server is not wine's, and runs a Windows host (tests/winhost) under wine
against it: with the test CA given to Qt (--ca), and with it in the prefix's
ROOT store (--trust-in-store), several rounds each, with a Content-Length
(big.bin) and with none, the body ended by the server's close (close.bin).
A third server sends its chain with the CA instead of its own certificate
alone: a CA given to Qt is enough under wine only then (a fresh scratch
prefix, without the test CA in its store, shows it).
Prints each result, and how many rounds reported 0 for a short body.
Usage: windows-tls-probe.py HOST.EXE CERTS_DIR [ROUNDS]
WINEPATH and WINEPREFIX come from the environment (use a scratch prefix: the
ROOT store of this one is changed)."""

import http.server
import os
import random
import ssl
import subprocess
import sys
import tempfile
import threading

host, certs = sys.argv[1], sys.argv[2]
rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 8
body = random.Random(11).randbytes(5 * 1024 * 1024)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        # /close.bin: HTTP/1.0 with no length, the body ended by the close.
        if self.path == "/close.bin":
            self.protocol_version = "HTTP/1.0"
        self.send_response(200)
        if self.path != "/close.bin":
            self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True

    def log_message(self, *args):
        pass


def serve(maximum, certificate):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.maximum_version = maximum
    context.load_cert_chain(certificate, os.path.join(certs, "server.key"))
    server.socket = context.wrap_socket(server.socket, server_side=True)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


scratch = tempfile.TemporaryDirectory(prefix="tlsprobe-")
work = scratch.name
ca = os.path.join(certs, "ca.pem")
leaf = os.path.join(certs, "server.pem")
chain = os.path.join(work, "chain.pem")
with open(chain, "w") as out:
    out.write(open(leaf).read() + open(ca).read())
servers = [(label, serve(maximum, certificate))
           for label, maximum, certificate in (("TLS 1.2", ssl.TLSVersion.TLSv1_2, leaf),
                                               ("TLS 1.3", ssl.TLSVersion.TLSv1_3, leaf),
                                               ("TLS 1.3, chain sent", ssl.TLSVersion.TLSv1_3, chain))]
# --ca first: once the CA is in the prefix's ROOT store, it stays there.
for mode in ("--ca", "--trust-in-store"):
    for (label, server), kind in [(pair, kind) for pair in servers for kind in ("big.bin", "close.bin")]:
        url = "https://127.0.0.1:%d/%s" % (server.server_address[1], kind)
        label = "%s %s" % (label, kind)
        complete = short_zero = 0
        for i in range(rounds):
            path = os.path.join(work, "big.bin")
            if os.path.exists(path):
                os.remove(path)
            out = subprocess.run(["wine", host, mode, ca, url, work, "big.bin"], capture_output=True, timeout=60)
            lines = out.stdout.decode("utf-8", "replace").replace("\r", "").split("\n") + [""]
            size = os.path.getsize(path) if os.path.exists(path) else -1
            whole = lines[0] == "0" and size == len(body) and open(path, "rb").read() == body
            complete += whole
            short_zero += lines[0] == "0" and not whole
            print("%s %-17s round %d: result %s %s, %d bytes%s" % (label, mode, i + 1, lines[0], lines[1], size,
                                                                   " (whole)" if whole else ""))
        print("%s %-17s: %d of %d whole, %d reported 0 but short" % (label, mode, complete, rounds, short_zero))
for _, server in servers:
    server.shutdown()
scratch.cleanup()
