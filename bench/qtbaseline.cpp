// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

// What a Qt program does without the library: a fresh manager, one GET, a
// local loop, readAll and write on every readyRead, no read-buffer bound.
// With --bound, what the library does with the reply and the file, and no
// more: the read-buffer bound, an unbuffered file, one buffer for every write,
// and a write only once the reply holds --batch bytes (or has finished).
//
//   qtbaseline file URL PATH [--bound BYTES [--batch BYTES]] [--watchdog MS [--coarse]] [--ca FILE]
//       prints what rfbench file prints; on standard error the readyRead
//       signals and the file's write calls. --watchdog starts a precise (or
//       coarse) timer of MS anew on every readyRead, as the library once did
//       (bench/notes.md, Windows)
//   qtbaseline info URL COUNT fresh|shared [--ca FILE] prints calls/s, p50, p99,
//       then the median of each phase in ms: creating the manager (fresh only),
//       the request (get, which starts the manager's thread on its first
//       call), the transfer, the teardown
#include "benchcommon.h"

#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

#include <memory>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = benchArguments(app);
    if (args.size() < 4)
        return 2;
    const QUrl url(args.at(2));

    if (args.at(1) == QLatin1String("file")) {
        const auto option = [&args](const char *name) {
            const int at = args.indexOf(QLatin1String(name));
            return at > 0 ? args.value(at + 1).toLongLong() : 0;
        };
        const qint64 bound = option("--bound");
        const qint64 batchSize = option("--batch");
        const int watchdogMs = int(option("--watchdog"));
        const Qt::TimerType timerType = args.contains(QLatin1String("--coarse")) ? Qt::CoarseTimer : Qt::PreciseTimer;
        QFile file(args.at(3));
        if (!file.open(bound > 0 ? QIODevice::WriteOnly | QIODevice::Unbuffered : QIODevice::WriteOnly))
            return 1;
        QByteArray batch;
        batch.reserve(int(bound));
        qint64 readyReads = 0, writes = 0;
        const auto write = [&](QNetworkReply *reply) {
            if (bound == 0) {
                ++writes;
                file.write(reply->readAll());
                return;
            }
            batch.resize(int(reply->bytesAvailable()));
            const qint64 size = reply->read(batch.data(), batch.size());
            for (qint64 done = 0; done < size;) {
                ++writes;
                const qint64 n = file.write(batch.constData() + done, size - done);
                if (n <= 0)
                    break;
                done += n;
            }
        };
        QueuedCallCounter counter;
        app.installEventFilter(&counter);
        QElapsedTimer clock;
        clock.start();
        QNetworkAccessManager manager;
        QNetworkRequest request(url);
        // Qt 6 would otherwise negotiate HTTP/2 over TLS; the library keeps to 1.1.
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        QNetworkReply *reply = manager.get(request);
        if (bound > 0)
            reply->setReadBufferSize(bound);
        QEventLoop loop;
        QTimer watchdog;
        watchdog.setTimerType(timerType);
        if (watchdogMs > 0)
            watchdog.start(watchdogMs);
        QObject::connect(reply, &QNetworkReply::readyRead, [&] {
            ++readyReads;
            if (watchdogMs > 0)
                watchdog.start(watchdogMs);
            if (reply->bytesAvailable() >= batchSize || reply->isFinished())
                write(reply);
        });
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        if (reply->bytesAvailable() > 0)
            write(reply);
        file.flush();
        printTransfer(clock.nsecsElapsed() / 1e9, threadCpu(), counter.count);
        std::fprintf(stderr, "readyRead %lld writes %lld\n", static_cast<long long>(readyReads),
                     static_cast<long long>(writes));
        const bool ok = reply->error() == QNetworkReply::NoError;
        if (!ok)
            std::fprintf(stderr, "qtbaseline: %s\n", qPrintable(reply->errorString()));
        delete reply;
        return ok ? 0 : 1;
    }

    const bool shared = args.value(4) == QLatin1String("shared");
    std::unique_ptr<QNetworkAccessManager> sharedManager(shared ? new QNetworkAccessManager : nullptr);
    const bool ok = timeCalls(args.at(3).toInt(), [&](Laps &laps) {
        std::unique_ptr<QNetworkAccessManager> fresh;
        if (!shared) {
            fresh.reset(new QNetworkAccessManager);
            laps.mark();
        }
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        std::unique_ptr<QNetworkReply> reply((shared ? sharedManager.get() : fresh.get())->get(request));
        laps.mark();
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QString body = QString::fromUtf8(reply->readAll());
        const bool done = reply->error() == QNetworkReply::NoError && !body.isEmpty();
        laps.mark();
        reply.reset();
        fresh.reset();
        laps.mark();
        return done;
    });
    return ok ? 0 : 1;
}
