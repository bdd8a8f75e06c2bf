// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

// Prints the body of the URL given on the command line, fetched twice: as a
// text, and into a buffer as a resumed download from nothing held, each
// checked by its outcome.
#include <remotefetcher.h>

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>

#include <cstdio>

#if REMOTEFETCHER_VERSION < REMOTEFETCHER_VERSION_CHECK(1, 4, 0)
#error "the outcome and resuming need RemoteFetcher 1.4"
#endif

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const QString url = QString::fromLocal8Bit(argv[1]);
    RemoteFetcher fetcher;
    QString info;
    RemoteFetcher::Outcome outcome;
    const int result = fetcher.downloadInfo(info, url, &outcome);
    if (result != RemoteFetcher::Success || outcome.failure() != RemoteFetcher::Outcome::None
        || outcome.status() != 200) {
        std::fprintf(stderr, "text: %d, failure %d, status %d\n", result, int(outcome.failure()), outcome.status());
        return 1;
    }

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const RemoteFetcher::ResumeFrom resume(outcome, 0);
    QString message;
    RemoteFetcher::Outcome again;
    if (fetcher.downloadToDevice(&buffer, url, resume, message, &again) != RemoteFetcher::Success
        || again.bytesDelivered() != outcome.bytesDelivered() || buffer.data() != info.toUtf8()) {
        std::fprintf(stderr, "device: failure %d, %lld bytes\n", int(again.failure()), again.bytesDelivered());
        return 1;
    }
    std::fputs(info.toUtf8().constData(), stdout);
    return 0;
}
