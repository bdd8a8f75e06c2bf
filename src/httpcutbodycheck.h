// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#ifndef HTTPCUTBODYCHECK_H
#define HTTPCUTBODYCHECK_H

// Whether the network library this process runs with ends an HTTP reply in an
// error when it finds the connection gone before the body's end (a chunked
// body without its last chunk, a body short of its Content-Length). Qt as
// released declares such a reply complete; the project's Qt builds carry a fix
// (scripts/winqt-patches/qt*-http-cut-body.patch), which marks itself with an
// exported symbol.
bool httpReportsCutBody();

#endif // HTTPCUTBODYCHECK_H
