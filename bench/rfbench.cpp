// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

// The library's side of the benchmark, a host like any other.
//
//   rfbench file URL PATH [--ca FILE]      one downloadFile into PATH; prints
//                                          wall s, CPU s of the caller's, the
//                                          network and other threads, and the
//                                          queued calls received
//   rfbench info URL COUNT [--ca FILE]     COUNT downloadInfo calls in a row;
//                                          prints calls/s, p50 and p99 in ms,
//                                          then the median call and teardown
#include "benchcommon.h"

#include <remotefetcher.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = benchArguments(app);
    if (args.size() < 4)
        return 2;
    const QString url = args.at(2);
    RemoteFetcher fetcher;

    if (args.at(1) == QLatin1String("file")) {
        const QFileInfo target(args.at(3));
        QString message;
        QueuedCallCounter counter;
        app.installEventFilter(&counter);
        QElapsedTimer clock;
        clock.start();
        // The directory is the link's own, so a symlink target stays a link.
        const int result = fetcher.downloadFile(target.fileName(), url, target.path(), message);
        // The library hands its manager to deferred deletion, which has not
        // run yet: the network thread is still there to be read.
        printTransfer(clock.nsecsElapsed() / 1e9, threadCpu(), counter.count);
        if (result != RemoteFetcher::Success)
            std::fprintf(stderr, "rfbench: %d %s\n", result, qPrintable(message));
        return result == RemoteFetcher::Success ? 0 : 1;
    }

    const bool ok = timeCalls(args.at(3).toInt(), [&](Laps &laps) {
        QString info;
        const bool done = fetcher.downloadInfo(info, url) == RemoteFetcher::Success && !info.isEmpty();
        laps.mark();
        if (!done)
            std::fprintf(stderr, "rfbench: %s\n", qPrintable(info));
        // What the host's event loop would do between two calls: this is
        // where the call's manager, its thread and its reply go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        laps.mark();
        return done;
    });
    return ok ? 0 : 1;
}
