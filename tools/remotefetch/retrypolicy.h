// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#ifndef RETRYPOLICY_H
#define RETRYPOLICY_H

#include <remotefetcher.h>

// Which failed tries --retry tries again, and when.
namespace RetryPolicy {

// A try that may go through if made again: a time-out, a refused
// connection, a connection that broke or closed before the answer was whole.
// An answer from the server (any HTTP status, a redirect) is not: asking
// again gets the same answer. Decided from the library's result code and the
// outcome's failure kind.
bool isTransient(int result, RemoteFetcher::Outcome::Failure failure);

// How long to wait before retry number retry (0 for the first): base, then
// twice as long each time, at most 30 s.
int delayMs(int retry, int baseMs = 1000);

} // namespace RetryPolicy

// The exit status (options.h's ExitStatus) of a call that ended with result
// and failure.
int exitStatusFor(int result, RemoteFetcher::Outcome::Failure failure);

#endif // RETRYPOLICY_H
