// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#ifndef BENCHCOMMON_H
#define BENCHCOMMON_H

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEvent>
#include <QtCore/QFile>
#include <QtCore/QStringList>
#include <QtCore/QVector>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>

#ifdef Q_OS_WIN
#include <windows.h>
// After windows.h, whose types it uses.
#include <tlhelp32.h>
#else
#include <unistd.h>
#endif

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

// Counts the queued calls that reach objects of this (the caller's) thread.
// During a download nearly all of them come from the network thread, one for
// each piece of body it hands on, so bytes / count is the size of a piece.
class QueuedCallCounter : public QObject
{
public:
    qint64 count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MetaCall)
            ++count;
        return false;
    }
};

// CPU seconds (user + system) of this process's live threads: the caller's
// (main) thread, the network thread, and all others. Qt names the network
// thread after its manager's class, which the kernel cuts to "QNetworkAccessM".
// Read it before the manager goes: a thread's time leaves /proc with it.
// Windows Qt names no thread the kernel could show, so there the network
// thread is the busiest thread other than the caller's (during a download
// nothing else in the process runs much).
struct ThreadCpu
{
    double main = 0, network = 0, other = 0;
};

#ifdef Q_OS_WIN
inline ThreadCpu threadCpu()
{
    ThreadCpu cpu;
    const auto seconds = [](HANDLE thread) {
        FILETIME created, exited, kernel, user;
        if (!GetThreadTimes(thread, &created, &exited, &kernel, &user))
            return 0.0;
        const auto ticks = [](const FILETIME &t) { return (quint64(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
        return (ticks(kernel) + ticks(user)) / 1e7; // 100 ns units
    };
    cpu.main = seconds(GetCurrentThread());
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return cpu;
    THREADENTRY32 entry;
    entry.dwSize = sizeof entry;
    double total = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != GetCurrentProcessId() || entry.th32ThreadID == GetCurrentThreadId())
            continue;
        const HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID);
        if (!thread)
            continue;
        const double s = seconds(thread);
        CloseHandle(thread);
        total += s;
        cpu.network = qMax(cpu.network, s);
    }
    CloseHandle(snapshot);
    cpu.other = total - cpu.network;
    return cpu;
}
#else
inline ThreadCpu threadCpu()
{
    ThreadCpu cpu;
    const double tick = double(sysconf(_SC_CLK_TCK));
    const QString self = QString::number(getpid());
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &tid : tasks) {
        QFile statFile(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
        if (!statFile.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = statFile.readAll();
        // The name is in brackets and may hold spaces; the counters follow it.
        const int close = stat.lastIndexOf(')');
        const int open = stat.indexOf('(');
        const QByteArray name = stat.mid(open + 1, close - open - 1);
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        // After the name: state is field 3 of the line, utime 14 and stime 15.
        const double seconds = (fields.value(11).toDouble() + fields.value(12).toDouble()) / tick;
        if (tid == self)
            cpu.main += seconds;
        else if (name.startsWith("QNetworkAccess"))
            cpu.network += seconds;
        else
            cpu.other += seconds;
    }
    return cpu;
}
#endif

// Prints what a file download cost, one line for bench/run: wall seconds of
// the transfer, CPU seconds of the caller's, the network and the other
// threads, and the queued calls the caller's thread received.
inline void printTransfer(double wallSeconds, const ThreadCpu &cpu, qint64 queuedCalls)
{
    std::printf("%.3f %.2f %.2f %.2f %lld\n", wallSeconds, cpu.main, cpu.network, cpu.other,
                static_cast<long long>(queuedCalls));
}

// The phases of one call, as marks in nanoseconds from its start.
class Laps
{
public:
    explicit Laps(QElapsedTimer &clock)
        : m_clock(clock)
    {
    }
    void mark() { m_marks.append(m_clock.nsecsElapsed()); }
    const QVector<qint64> &marks() const { return m_marks; }

private:
    QElapsedTimer &m_clock;
    QVector<qint64> m_marks;
};

// Makes count calls in a row, each returning whether it succeeded and marking
// the end of each of its phases, and prints one line: calls per second, p50
// and p99 latency in ms, then the median of each phase in ms.
template<typename Call>
bool timeCalls(int count, Call call)
{
    QVector<qint64> latencies;
    QVector<QVector<qint64>> phases;
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < count; ++i) {
        QElapsedTimer one;
        one.start();
        Laps laps(one);
        if (!call(laps))
            return false;
        latencies.append(one.nsecsElapsed());
        qint64 previous = 0;
        for (int p = 0; p < laps.marks().size(); ++p) {
            if (phases.size() <= p)
                phases.append(QVector<qint64>());
            phases[p].append(laps.marks().at(p) - previous);
            previous = laps.marks().at(p);
        }
    }
    const double seconds = total.nsecsElapsed() / 1e9;
    const auto at = [](QVector<qint64> &values, double q) {
        std::sort(values.begin(), values.end());
        return values.at(int(q * (values.size() - 1))) / 1e6;
    };
    std::printf("%.1f %.3f %.3f", latencies.size() / seconds, at(latencies, 0.5), at(latencies, 0.99));
    for (QVector<qint64> &phase : phases)
        std::printf(" %.3f", at(phase, 0.5));
    std::printf("\n");
    return true;
}

#endif // BENCHCOMMON_H
