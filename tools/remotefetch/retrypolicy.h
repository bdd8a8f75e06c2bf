// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#ifndef RETRYPOLICY_H
#define RETRYPOLICY_H

#include <QtCore/QString>

// Which failed tries --retry tries again, and when.
namespace RetryPolicy {

// A try that may go through if made again: a time-out, a refused
// connection, a connection that broke or closed before the answer was whole.
// An answer from the server (any HTTP status, a redirect) is not: asking
// again gets the same answer. Decided from the library's result code and its
// error text.
bool isTransient(int result, const QString &message);

// How long to wait before retry number retry (0 for the first): base, then
// twice as long each time, at most 30 s.
int delayMs(int retry, int baseMs = 1000);

} // namespace RetryPolicy

#endif // RETRYPOLICY_H
