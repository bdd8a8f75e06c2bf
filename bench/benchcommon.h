#ifndef BENCHCOMMON_H
#define BENCHCOMMON_H

#include <QtCore/QCoreApplication>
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

// One line: calls per second, then p50 and p99 latency in milliseconds.
inline void printLatencies(QVector<qint64> nanoseconds, qint64 totalNanoseconds)
{
    std::sort(nanoseconds.begin(), nanoseconds.end());
    const auto at = [&](double q) { return nanoseconds.at(int(q * (nanoseconds.size() - 1))) / 1e6; };
    std::printf("%.1f %.3f %.3f\n", nanoseconds.size() / (totalNanoseconds / 1e9), at(0.5), at(0.99));
}

#endif // BENCHCOMMON_H
