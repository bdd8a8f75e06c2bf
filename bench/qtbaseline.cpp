// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

// What a Qt program does without the library: a fresh manager, one GET, a
// local loop, readAll and write on every readyRead, no read-buffer bound.
//
//   qtbaseline file URL PATH [--ca FILE]              prints what rfbench file prints
//   qtbaseline info URL COUNT fresh|shared [--ca FILE] prints calls/s, p50, p99,
//       then the median of each phase in ms: creating the manager (fresh only),
//       the request (get, which starts the manager's thread on its first
//       call), the transfer, the teardown
#include "benchcommon.h"

#include <QtCore/QEventLoop>
#include <QtCore/QFile>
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
        QFile file(args.at(3));
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        QueuedCallCounter counter;
        app.installEventFilter(&counter);
        QElapsedTimer clock;
        clock.start();
        QNetworkAccessManager manager;
        QNetworkRequest request(url);
        // Qt 6 would otherwise negotiate HTTP/2 over TLS; the library keeps to 1.1.
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        QNetworkReply *reply = manager.get(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::readyRead, [&] { file.write(reply->readAll()); });
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        file.write(reply->readAll());
        file.flush();
        printTransfer(clock.nsecsElapsed() / 1e9, threadCpu(), counter.count);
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
