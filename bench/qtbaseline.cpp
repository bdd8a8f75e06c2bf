// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

// What a Qt program does without the library: a fresh manager, one GET, a
// local loop, readAll and write on every readyRead, no read-buffer bound.
//
//   qtbaseline file URL PATH [--ca FILE]
//   qtbaseline info URL COUNT fresh|shared [--ca FILE]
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
        QNetworkAccessManager manager;
        QNetworkReply *reply = manager.get(QNetworkRequest(url));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::readyRead, [&] { file.write(reply->readAll()); });
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        file.write(reply->readAll());
        const bool ok = reply->error() == QNetworkReply::NoError;
        if (!ok)
            std::fprintf(stderr, "qtbaseline: %s\n", qPrintable(reply->errorString()));
        delete reply;
        return ok ? 0 : 1;
    }

    const bool shared = args.value(4) == QLatin1String("shared");
    std::unique_ptr<QNetworkAccessManager> sharedManager(shared ? new QNetworkAccessManager : nullptr);
    const bool ok = timeCalls(args.at(3).toInt(), [&] {
        std::unique_ptr<QNetworkAccessManager> fresh(shared ? nullptr : new QNetworkAccessManager);
        std::unique_ptr<QNetworkReply> reply((shared ? sharedManager.get() : fresh.get())->get(QNetworkRequest(url)));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QString body = QString::fromUtf8(reply->readAll());
        return reply->error() == QNetworkReply::NoError && !body.isEmpty();
    });
    return ok ? 0 : 1;
}
