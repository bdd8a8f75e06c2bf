#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
# SPDX-License-Identifier: MIT

"""Serves the files of one directory on 127.0.0.1 at a fixed pace, so that a
download takes long enough to watch. Writes the port it got to --port-file."""

import argparse
import http.server
import os
import time

parser = argparse.ArgumentParser()
parser.add_argument("--root", required=True)
parser.add_argument("--rate", type=float, default=12.0, help="MiB per second")
parser.add_argument("--port-file", required=True)
args = parser.parse_args()
root = os.path.realpath(args.root)
piece = 64 * 1024
pause = piece / (args.rate * 1024 * 1024)


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        path = os.path.realpath(os.path.join(root, self.path.split("?")[0].lstrip("/")))
        if not path.startswith(root + os.sep) or not os.path.isfile(path):
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Length", str(os.path.getsize(path)))
        self.end_headers()
        start = time.monotonic()
        sent = 0
        with open(path, "rb") as source:
            while data := source.read(piece):
                self.wfile.write(data)
                sent += 1
                time.sleep(max(0.0, start + sent * pause - time.monotonic()))

    def log_message(self, *_):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(args.port_file + ".tmp", "w") as out:
    out.write(str(server.server_address[1]))
os.replace(args.port_file + ".tmp", args.port_file)
server.serve_forever()
