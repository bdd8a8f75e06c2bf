// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

// A console host as a Windows application would write it: one download into
// DIRECTORY/NAME, then the result code and the message on two lines.
//   winhost URL DIRECTORY NAME
#include <remotefetcher.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    int result = 1;
    QTimer::singleShot(0, [&] {
        RemoteFetcher fetcher;
        QString message;
        result = fetcher.downloadFile(args.at(3), args.at(1), args.at(2), message);
        std::printf("%d\n%s\n", result, message.toUtf8().constData());
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    app.exec();
    return 0;
}
