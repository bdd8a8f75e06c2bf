// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "retrypolicy.h"

#include "options.h"

using Failure = RemoteFetcher::Outcome::Failure;

namespace RetryPolicy {

bool isTransient(int result, Failure failure)
{
    if (result == RemoteFetcher::TimedOut)
        return true;
    if (result != RemoteFetcher::TransferError)
        return false;
    switch (failure) {
    case Failure::ConnectionRefused:
    case Failure::ConnectionLost:
    case Failure::TimedOut:
        return true;
    default:
        return false;
    }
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

int exitStatusFor(int result, Failure failure)
{
    switch (result) {
    case RemoteFetcher::Success:
        return Success;
    case RemoteFetcher::TimedOut:
        return TimedOut;
    case RemoteFetcher::FileOpenError:
        return CannotOpen;
    default:
        break;
    }
    switch (failure) {
    case Failure::HttpError:
        return HttpErrorAnswer;
    case Failure::Tls:
        return TlsFailure;
    case Failure::ConnectionRefused:
    case Failure::HostNotFound:
    case Failure::ConnectionLost:
    case Failure::Proxy:
        return NetworkFailure;
    case Failure::TimedOut:
        return TimedOut;
    default:
        return OtherError;
    }
}
