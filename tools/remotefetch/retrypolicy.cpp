// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "retrypolicy.h"

#include <remotefetcher.h>

#include <QtCore/QRegularExpression>

namespace RetryPolicy {

bool isTransient(int result, const QString &message)
{
    if (result == RemoteFetcher::TimedOut)
        return true;
    if (result != RemoteFetcher::TransferError)
        return false;
    // The network library's texts for a refused, reset or closed connection
    // (ConnectionRefusedError, RemoteHostClosedError, a reset read as either),
    // and the library's own for a body shorter than its length. Anchored, so
    // that a server's reason phrase ("server replied: Connection refused")
    // never counts: an answer is not retried.
    const QRegularExpression transient(
        QStringLiteral("\\A(?:Connection refused|Connection closed|Remote host closed the connection|"
                       "Connection reset by peer|The remote host closed the connection|"
                       "Connection closed after \\d+ of \\d+ bytes\\.)"));
    return transient.match(message).hasMatch();
}

int delayMs(int retry, int baseMs)
{
    constexpr int CapMs = 30000;
    qint64 delay = baseMs;
    for (int i = 0; i < retry && delay < CapMs; ++i)
        delay *= 2;
    return int(qMin<qint64>(delay, CapMs));
}

} // namespace RetryPolicy
