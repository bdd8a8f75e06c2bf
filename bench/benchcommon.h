// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#ifndef BENCHCOMMON_H
#define BENCHCOMMON_H

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QStringList>
#include <QtCore/QVector>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>

#include <algorithm>
#include <cstdio>

// Takes "--ca FILE" off the arguments and trusts that CA for HTTPS.
inline QStringList benchArguments(const QCoreApplication &app)
{
    QStringList args = app.arguments();
    const int at = args.indexOf(QStringLiteral("--ca"));
    if (at > 0) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(QSslCertificate::fromPath(args.value(at + 1)));
        QSslConfiguration::setDefaultConfiguration(tls);
        args.erase(args.begin() + at, args.begin() + qMin(at + 2, args.size()));
    }
    return args;
}

// Makes count calls in a row, each returning whether it succeeded, and
// prints one line: calls per second, then p50 and p99 latency in ms.
template<typename Call>
bool timeCalls(int count, Call call)
{
    QVector<qint64> latencies;
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < count; ++i) {
        QElapsedTimer one;
        one.start();
        if (!call())
            return false;
        latencies.append(one.nsecsElapsed());
    }
    const double seconds = total.nsecsElapsed() / 1e9;
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double q) { return latencies.at(int(q * (latencies.size() - 1))) / 1e6; };
    std::printf("%.1f %.3f %.3f\n", latencies.size() / seconds, at(0.5), at(0.99));
    return true;
}

#endif // BENCHCOMMON_H
