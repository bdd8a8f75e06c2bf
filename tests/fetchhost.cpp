// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

// A minimal host application: downloads one URL from inside its running event
// loop and prints the result code and message on two lines, then one line
// "RESULT TEXT" for each call the host made from its progress slot.
//
//   fetchhost URL DIRECTORY NAME [--file-size-limit BYTES] [--as-nobody]
//             [--on-progress exit|delete|deleteLater|deleteLater-from-thread|call-again] [--text]
//             [--memory-limit MIB] [--no-application | --from-thread | --after-exit | --on-about-to-quit | --in-worker]
//
// --file-size-limit makes writes past that size fail (with
// SIGXFSZ ignored, the write reports EFBIG instead of killing the process);
// --as-nobody drops root, so that file permissions apply. --on-progress acts
// on the first progress report: calls QCoreApplication::exit() while the
// download blocks, deletes the fetcher, hands it to
// deleteLater() (from this thread or another), or calls downloadFile (into
// NAME.again) and downloadInfo on it again while the download runs.
//
// --text makes the call downloadInfo (its text, or its size on success, is
// printed), and --memory-limit then limits the address space to what the
// process uses after a first download of the URL into /dev/null plus MIB, and calls once more with
// an ftp: URL to show that the object took no lasting harm. The next four
// make the call the way a host may get it wrong: with no application object,
// from another thread than the fetcher's, after QCoreApplication::exit() in
// the same slot, or from a handler of aboutToQuit(). --in-worker makes the
// call on a fetcher of a worker thread's own, and the host then exits.

#include "remotefetcher.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include <cstdio>
#include <cstring>

#ifdef Q_OS_UNIX
#include <csignal>
#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

static void print(int result, const QString &text)
{
    std::printf("%d\n%s\n", result, qPrintable(text));
    std::fflush(stdout);
}

#ifdef Q_OS_UNIX
// The address space in use now, from /proc/self/status.
static rlim_t addressSpaceInUse()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmSize:"))
            return rlim_t(line.mid(7).trimmed().split(' ').value(0).toULongLong()) * 1024;
    }
    return 0;
}
#endif

// Limits the address space to what is in use now plus mib MiB.
static bool limitAddressSpace(qulonglong mib)
{
#ifdef Q_OS_UNIX
    const rlim_t limit = addressSpaceInUse() + rlim_t(mib) * 1024 * 1024;
    const rlimit rl = {limit, limit};
    return setrlimit(RLIMIT_AS, &rl) == 0;
#else
    Q_UNUSED(mib);
    return false;
#endif
}

// Runs work on a thread of its own and waits for it.
template<typename Work>
static void runOnOtherThread(Work work)
{
    QThread *other = QThread::create(work);
    other->start();
    other->wait();
    delete other;
}

int main(int argc, char **argv)
{
    if (argc >= 5 && std::strcmp(argv[4], "--no-application") == 0) {
        RemoteFetcher fetcher;
        QString message;
        const int result = fetcher.downloadFile(QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[1]),
                                                QString::fromLocal8Bit(argv[2]), message);
        print(result, message);
        return 0;
    }
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;

    // The file size limit, the memory limit and dropping root are POSIX's; elsewhere the host
    // refuses them rather than run without them.
    const int limitAt = args.indexOf(QStringLiteral("--file-size-limit"));
#ifndef Q_OS_UNIX
    if (limitAt > 0 || args.contains(QStringLiteral("--as-nobody")) || args.contains(QStringLiteral("--memory-limit")))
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
        if (onProgress == QLatin1String("exit")) {
            QCoreApplication::exit(3);
        } else if (onProgress == QLatin1String("delete")) {
            delete fetcher;
        } else if (onProgress == QLatin1String("deleteLater")) {
            fetcher->deleteLater();
        } else if (onProgress == QLatin1String("deleteLater-from-thread")) {
            runOnOtherThread([target = fetcher.data()] { target->deleteLater(); });
        } else if (onProgress == QLatin1String("call-again")) {
            QString text;
            int result = fetcher->downloadFile(args.at(3) + QStringLiteral(".again"), args.at(1), args.at(2), text);
            calls << QString::number(result) + QLatin1Char(' ') + text;
            result = fetcher->downloadInfo(text, args.at(1));
            calls << QString::number(result) + QLatin1Char(' ') + text;
        }
    });
    const auto downloadWith = [&](RemoteFetcher *with) {
        QString message;
        int result;
        if (args.contains(QStringLiteral("--text"))) {
            result = with->downloadInfo(message, args.at(1));
            if (result == RemoteFetcher::Success)
                message = QString::number(message.size());
        } else {
            result = with->downloadFile(args.at(3), args.at(1), args.at(2), message);
        }
        print(result, message);
    };
    const auto download = [&] { downloadWith(fetcher); };
    const int memoryAt = args.indexOf(QStringLiteral("--memory-limit"));
    if (memoryAt > 0) {
        QTimer::singleShot(0, [&] {
            // The network library's thread, its stack and its allocator arena
            // exist from the first transfer on; the limit is counted from there.
            QString warmUp;
            fetcher->downloadFile(QStringLiteral("null"), args.at(1), QStringLiteral("/dev"), warmUp);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (!limitAddressSpace(args.value(memoryAt + 1).toULongLong())) {
                QCoreApplication::exit(2);
                return;
            }
            download();
            QString text;
            const int again = fetcher->downloadInfo(text, QStringLiteral("ftp://127.0.0.1/again"));
            std::printf("%d %s\n", again, qPrintable(text));
            QCoreApplication::exit(0);
        });
    } else if (args.contains(QStringLiteral("--from-thread"))) {
        QTimer::singleShot(0, [&] {
            runOnOtherThread(download);
            QCoreApplication::exit(0);
        });
    } else if (args.contains(QStringLiteral("--in-worker"))) {
        QTimer::singleShot(0, [&] {
            runOnOtherThread([&] {
                RemoteFetcher own;
                downloadWith(&own);
            });
            QCoreApplication::exit(0);
        });
    } else if (args.contains(QStringLiteral("--after-exit"))) {
        QTimer::singleShot(0, [&] {
            QCoreApplication::exit(0);
            download();
        });
    } else if (args.contains(QStringLiteral("--on-about-to-quit"))) {
        QObject::connect(&app, &QCoreApplication::aboutToQuit, download);
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    } else {
        QTimer::singleShot(0, [&] {
            download();
            for (const QString &call : qAsConst(calls))
                std::printf("%s\n", qPrintable(call));
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
    }
    const int status = app.exec();
    delete fetcher;
    return status;
}
