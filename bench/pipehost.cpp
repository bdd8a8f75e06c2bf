// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

// Streams URL into its standard output (a pipe) with downloadToDevice,
// following redirects itself from the outcome: no temporary copy, and no
// redirect page in the stream. Exit status 0 on success, 1 otherwise.
#include <remotefetcher.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    QFile out;
    if (!out.open(1, QIODevice::WriteOnly | QIODevice::Unbuffered))
        return 2;
    RemoteFetcher fetcher;
    QString url = QString::fromLocal8Bit(argv[1]);
    for (int hop = 0; hop <= 5; ++hop) {
        RemoteFetcher::Outcome outcome;
        QString message;
        const int result = fetcher.downloadToDevice(&out, url, message, &outcome);
        if (outcome.failure() == RemoteFetcher::Outcome::Redirect && outcome.redirectTarget().isValid()) {
            url = outcome.redirectTarget().toString();
            continue;
        }
        if (result != RemoteFetcher::Success)
            std::fprintf(stderr, "pipehost: %d, failure %d, status %d\n", result, int(outcome.failure()),
                         outcome.status());
        return result == RemoteFetcher::Success ? 0 : 1;
    }
    std::fputs("pipehost: too many redirects\n", stderr);
    return 1;
}
