// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#ifndef HEADERS_H
#define HEADERS_H

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>

// What the tool reads in an HTTP exchange, and how -v shows it.
namespace Headers {

// An answer's status line and headers as the server sent them.
struct Response
{
    int status = 0;
    QByteArray reason;
    QList<QPair<QByteArray, QByteArray>> headers;

    // The first header of that name (case-insensitive), or a null array.
    QByteArray value(const QByteArray &name) const;
};

// -v's lines for the request of url: the URL (without a password), the
// request line and the Host header, each line escaped with printable().
QString requestLines(const QString &url);
// -v's lines for an answer: "< HTTP/1.1 200 OK", then each header, each
// line escaped with printable().
QString responseLines(const Response &response);

// The file name a Content-Disposition value gives: filename* (RFC 8187:
// UTF-8 or ISO-8859-1, percent-encoded) before filename, and of either only
// what follows the last '/' or '\'. An empty string where it gives none, or
// only "." or "..". The name is not checked further: the caller applies the
// rules of every name the tool saves under.
QString contentDispositionName(const QByteArray &value);

// The time an HTTP date gives (RFC 9110: "Sun, 06 Nov 1994 08:49:37 GMT",
// and the obsolete "Sunday, 06-Nov-94 08:49:37 GMT" and "Sun Nov  6 08:49:37
// 1994"), in UTC; an invalid QDateTime for anything else.
QDateTime httpDate(const QByteArray &value);

} // namespace Headers

#endif // HEADERS_H
