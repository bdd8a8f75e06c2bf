// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

// A minimal host application: downloads one URL from inside its running event
// loop and prints the result code and message on two lines, then one line
// "RESULT TEXT" for each call the host made from its progress slot.
//
//   fetchhost URL DIRECTORY NAME [--exit-after MS] [--file-size-limit BYTES] [--as-nobody]
//             [--on-progress delete|deleteLater|call-again]
//
// --exit-after makes a host timer call QCoreApplication::exit() while the
// download blocks; --file-size-limit makes writes past that size fail (with
// SIGXFSZ ignored, the write reports EFBIG instead of killing the process);
// --as-nobody drops root, so that file permissions apply. --on-progress acts
// on the first progress report: deletes the fetcher, hands it to
// deleteLater(), or calls downloadFile (into NAME.again) and downloadInfo on
// it again while the download runs.

#include "remotefetcher.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <csignal>
#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;

    const int exitAt = args.indexOf(QStringLiteral("--exit-after"));
    if (exitAt > 0)
        QTimer::singleShot(args.value(exitAt + 1).toInt(), [] { QCoreApplication::exit(3); });

    // The file size limit and dropping root are POSIX's; elsewhere the host
    // refuses them rather than run without them.
    const int limitAt = args.indexOf(QStringLiteral("--file-size-limit"));
#ifndef Q_OS_UNIX
    if (limitAt > 0 || args.contains(QStringLiteral("--as-nobody")))
        return 2;
#else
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
#endif

    const QString onProgress = args.value(args.indexOf(QStringLiteral("--on-progress")) + 1);
    QPointer<RemoteFetcher> fetcher = new RemoteFetcher;
    QStringList calls;
    bool acted = false;
    QObject::connect(fetcher, &RemoteFetcher::sigProgress, [&] {
        if (acted)
            return;
        acted = true;
        if (onProgress == QLatin1String("delete")) {
            delete fetcher;
        } else if (onProgress == QLatin1String("deleteLater")) {
            fetcher->deleteLater();
        } else if (onProgress == QLatin1String("call-again")) {
            QString text;
            int result = fetcher->downloadFile(args.at(3) + QStringLiteral(".again"), args.at(1), args.at(2), text);
            calls << QString::number(result) + QLatin1Char(' ') + text;
            result = fetcher->downloadInfo(text, args.at(1));
            calls << QString::number(result) + QLatin1Char(' ') + text;
        }
    });
    QTimer::singleShot(0, [&] {
        QString message;
        const int result = fetcher->downloadFile(args.at(3), args.at(1), args.at(2), message);
        std::printf("%d\n%s\n", result, qPrintable(message));
        for (const QString &call : qAsConst(calls))
            std::printf("%s\n", qPrintable(call));
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    const int status = app.exec();
    delete fetcher;
    return status;
}
