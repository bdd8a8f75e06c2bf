// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

// Prints the body of the URL given on the command line.
#include <remotefetcher.h>

#include <QtCore/QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    RemoteFetcher fetcher;
    QString info;
    const int result = fetcher.downloadInfo(info, QString::fromLocal8Bit(argv[1]));
    std::fputs(info.toUtf8().constData(), stdout);
    return result == RemoteFetcher::Success ? 0 : 1;
}
