// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

// A minimal host application: downloads one URL from inside its running event
// loop and prints the result code and message on two lines.
//
//   fetchhost URL DIRECTORY NAME [--exit-after MS] [--file-size-limit BYTES] [--as-nobody]
//
// --exit-after makes a host timer call QCoreApplication::exit() while the
// download blocks; --file-size-limit makes writes past that size fail (with
// SIGXFSZ ignored, the write reports EFBIG instead of killing the process);
// --as-nobody drops root, so that file permissions apply.

#include "remotefetcher.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>

#include <csignal>
#include <cstdio>
#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;

    const int exitAt = args.indexOf(QStringLiteral("--exit-after"));
    if (exitAt > 0)
        QTimer::singleShot(args.value(exitAt + 1).toInt(), [] { QCoreApplication::exit(3); });

    const int limitAt = args.indexOf(QStringLiteral("--file-size-limit"));
    if (limitAt > 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlim_t limit = args.value(limitAt + 1).toULongLong();
        const rlimit rl = {limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &rl) != 0)
            return 2;
    }

    if (args.contains(QStringLiteral("--as-nobody")) && geteuid() == 0) {
        const gid_t nobody = 65534;
        if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)
            return 2;
    }

    RemoteFetcher fetcher;
    QTimer::singleShot(0, [&] {
        QString message;
        const int result = fetcher.downloadFile(args.at(3), args.at(1), args.at(2), message);
        std::printf("%d\n%s\n", result, qPrintable(message));
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    return app.exec();
}
