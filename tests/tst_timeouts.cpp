// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "fetchermembers.h"
#include "httpserver.h"
#include "remotefetcher.h"

#include <QtCore/QBuffer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtTest/QTest>

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>

#include <string>
#endif

Q_DECLARE_METATYPE(HttpServer::Script)

using Script = HttpServer::Script;

// The real 10 s watchdog. Each function (and row) runs as a test of its own,
// side by side with the others.
class tst_Timeouts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void fileTimesOut_data();
    void fileTimesOut();
    void timeoutKeepsDevice_data();
    void timeoutKeepsDevice();
    void steadyDownloadNeverTimesOut();
    void neverSilentFor10s_data();
    void neverSilentFor10s();
    void infoTimesOutWhileDataFlows();
    void timeoutWinsTie();
    void hostLoopInsideCall_data();
    void hostLoopInsideCall();

private:
    QScopedPointer<QTemporaryDir> m_dir;
};

// A piece every 2 s for 14 s: never silent for 10 s, but longer than 10 s in all.
static Script slowSteadyScript(QByteArray *body)
{
    *body = QByteArray();
    Script script;
    script.send(HttpServer::head("200 OK", "Content-Length: 8000\r\n"));
    for (int i = 0; i < 8; ++i) {
        const QByteArray piece(1000, char('a' + i));
        if (i > 0)
            script.pause(2000);
        script.send(piece);
        body->append(piece);
    }
    return script.close();
}

void tst_Timeouts::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

void tst_Timeouts::fileTimesOut_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<int>("notBeforeMs");

    Script endlessHeaders; // header lines keep coming, but only a whole header block is data
    endlessHeaders.send("HTTP/1.1 200 OK\r\n");
    for (int i = 0; i < 150; ++i)
        endlessHeaders.pause(100).send("X-More: " + QByteArray::number(i) + "\r\n");

    QTest::newRow("silentServer") << Script() << 10000;
    QTest::newRow("stallMidBody") << Script().send(HttpServer::head("200 OK", "Content-Length: 100000\r\n")
                                                   + QByteArray(5000, 'p'))
                                  << 10000;
    QTest::newRow("stall11sMidBody") << Script()
                                            .send(HttpServer::head("200 OK", "Content-Length: 10000\r\n")
                                                  + QByteArray(5000, 'p'))
                                            .pause(11000)
                                            .send(QByteArray(5000, 'q'))
                                            .close()
                                     << 10000;
    QTest::newRow("headersNeverEnd") << endlessHeaders << 10000;
    // The headers restart the watchdog: 10 s of silence after them.
    QTest::newRow("silenceAfterLateHeaders")
        << Script().pause(2000).send(HttpServer::head("200 OK", "Content-Length: 100\r\n")) << 12000;
}

void tst_Timeouts::fileTimesOut()
{
    QFETCH(Script, script);
    QFETCH(int, notBeforeMs);

    HttpServer server(script);
    const QString path = m_dir->filePath(QStringLiteral("partial.bin"));
    QFile existing(path);
    QVERIFY(existing.open(QIODevice::WriteOnly) && existing.write("older content") > 0);
    existing.close();

    RemoteFetcher fetcher;
    QString message;
    QElapsedTimer elapsed;
    elapsed.start();
    QCOMPARE(fetcher.downloadFile(QStringLiteral("partial.bin"), server.url(), m_dir->path(), message),
             int(RemoteFetcher::TimedOut));
    QVERIFY2(elapsed.elapsed() >= notBeforeMs, qPrintable(QString::number(elapsed.elapsed()))); // never early
    QCOMPARE(message, QStringLiteral("Connection time out."));
    QVERIFY(!QFile::exists(path));
    QVERIFY(members(fetcher).allNull());
}

// A time-out removes the partial regular file it wrote, never a link or what
// the link points to, nor a file someone put at the path during the call; and
// a file it cannot remove stays, with -5 all the same.
enum class Target { LinkToNull, LinkToFile, ReplacedDuringCall, NullDevice, HeldWithoutDeleteSharing, CallerDevice };
Q_DECLARE_METATYPE(Target)

void tst_Timeouts::timeoutKeepsDevice_data()
{
    QTest::addColumn<Target>("target");

    // downloadToDevice(): the host's device keeps what arrived, for the host to decide.
    QTest::newRow("caller's device") << Target::CallerDevice;
#ifdef Q_OS_WIN
    // Qt refuses "NUL" and "./NUL" as names; the device's own directory works.
    QTest::newRow("Windows: null device") << Target::NullDevice;
    // Another handle holds the file open without FILE_SHARE_DELETE, so the
    // removal on time-out fails.
    QTest::newRow("Windows: held open by another handle") << Target::HeldWithoutDeleteSharing;
#else
    QTest::newRow("link to /dev/null") << Target::LinkToNull;
    QTest::newRow("link to a regular file") << Target::LinkToFile;
    // Windows refuses to rename over a file the call holds.
    QTest::newRow("another file renamed over it") << Target::ReplacedDuringCall;
#endif
}

void tst_Timeouts::timeoutKeepsDevice()
{
    QFETCH(Target, target);

    QString directory = m_dir->path();
    QString name = QStringLiteral("null");
    const QString link = m_dir->filePath(name);
    const QString other = m_dir->filePath(QStringLiteral("other.bin"));
    QFile otherFile(other);
    QVERIFY(otherFile.open(QIODevice::WriteOnly) && otherFile.write("the neighbour's") > 0);
    otherFile.close();
#ifdef Q_OS_WIN
    HANDLE held = INVALID_HANDLE_VALUE;
    if (target == Target::NullDevice) {
        directory = QStringLiteral("\\\\.");
        name = QStringLiteral("NUL");
    } else if (target == Target::HeldWithoutDeleteSharing) {
        name = QStringLiteral("held.bin");
        const std::wstring path = QDir::toNativeSeparators(m_dir->filePath(name)).toStdWString();
        held = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        QVERIFY(held != INVALID_HANDLE_VALUE);
    }
#else
    if (target == Target::LinkToNull || target == Target::LinkToFile)
        QVERIFY(QFile::link(target == Target::LinkToNull ? QStringLiteral("/dev/null") : other, link));
#endif
    HttpServer server(Script().send(HttpServer::head("200 OK", "Content-Length: 100000\r\n") + "some").hold());
    connect(&server, &HttpServer::holding, this, [&] {
#ifndef Q_OS_WIN
        if (target == Target::ReplacedDuringCall)
            QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(link).constData()) == 0);
#endif
    });

    RemoteFetcher fetcher;
    QString message;
    QBuffer device;
    QVERIFY(device.open(QIODevice::WriteOnly));
    QCOMPARE(target == Target::CallerDevice ? fetcher.downloadToDevice(&device, server.url(), message)
                                            : fetcher.downloadFile(name, server.url(), directory, message),
             int(RemoteFetcher::TimedOut));
    QCOMPARE(message, QStringLiteral("Connection time out."));
    switch (target) {
    case Target::CallerDevice:
        QVERIFY(device.isOpen());
        QCOMPARE(device.data(), QByteArray("some"));
        break;
    case Target::LinkToNull:
        QCOMPARE(QFileInfo(link).symLinkTarget(), QStringLiteral("/dev/null"));
        break;
    case Target::LinkToFile:
        // Opened through the link, so truncated and written; but not removed.
        QCOMPARE(QFileInfo(link).symLinkTarget(), other);
        QVERIFY(QFileInfo(other).isFile());
        break;
    case Target::ReplacedDuringCall: {
        QFile replaced(link);
        QVERIFY(replaced.open(QIODevice::ReadOnly));
        QCOMPARE(replaced.readAll(), QByteArray("the neighbour's"));
        break;
    }
    case Target::NullDevice:
        break; // the call came back; there is nothing to look at in a device
    case Target::HeldWithoutDeleteSharing:
        QVERIFY(QFile::exists(m_dir->filePath(name)));
        break;
    }
#ifdef Q_OS_WIN
    if (held != INVALID_HANDLE_VALUE)
        CloseHandle(held);
#endif
}

void tst_Timeouts::steadyDownloadNeverTimesOut()
{
    QByteArray body;
    HttpServer server(slowSteadyScript(&body));
    RemoteFetcher fetcher;
    QString message;
    QElapsedTimer elapsed;
    elapsed.start();
    QCOMPARE(fetcher.downloadFile(QStringLiteral("slow.bin"), server.url(), m_dir->path(), message),
             int(RemoteFetcher::Success));
    QVERIFY(elapsed.elapsed() >= 13000);
    QFile file(m_dir->filePath(QStringLiteral("slow.bin")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), body);
}

// Silences shorter than 10 s are not yet a time-out: 9.7 s between two pieces
// of the body, or 3 s before the answer's headers and 9 s from them to the
// body (the headers are data too).
void tst_Timeouts::neverSilentFor10s_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<QByteArray>("body");

    const QByteArray body = QByteArray(5000, 'p') + QByteArray(5000, 'q');
    QTest::newRow("gapJustUnderLimit") << Script()
                                              .send(HttpServer::head("200 OK", "Content-Length: 10000\r\n")
                                                    + body.left(5000))
                                              .pause(9700)
                                              .send(body.mid(5000))
                                              .close()
                                       << body;
    QTest::newRow("lateHeadersThenLateBody")
        << Script().pause(3000).send(HttpServer::head("200 OK", "Content-Length: 4\r\n")).pause(9000).send("late")
        << QByteArray("late");
}

void tst_Timeouts::neverSilentFor10s()
{
    QFETCH(Script, script);
    QFETCH(QByteArray, body);

    HttpServer server(script);
    RemoteFetcher fetcher;
    QString message;
    QCOMPARE(fetcher.downloadFile(QStringLiteral("gap.bin"), server.url(), m_dir->path(), message),
             int(RemoteFetcher::Success));
    QFile file(m_dir->filePath(QStringLiteral("gap.bin")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), body);
}

// The text fetch never restarts its watchdog: data still flowing at 10 s is
// a time-out.
void tst_Timeouts::infoTimesOutWhileDataFlows()
{
    QByteArray body;
    HttpServer server(slowSteadyScript(&body));
    RemoteFetcher fetcher;
    QString info = QStringLiteral("previous");
    QElapsedTimer elapsed;
    elapsed.start();
    QCOMPARE(fetcher.downloadInfo(info, server.url()), int(RemoteFetcher::TimedOut));
    QVERIFY(elapsed.elapsed() >= 10000 && elapsed.elapsed() < 13000);
    QCOMPARE(info, QStringLiteral("previous"));
    QVERIFY(members(fetcher).allNull());
}

// The reply finishes in the same pass of the loop in which the watchdog
// fires: the watchdog decides. The host blocks its thread past both a host
// timer that ends the reply (by aborting it) and the watchdog, so that both
// timers are due, and handled, in the first pass after the block.
void tst_Timeouts::timeoutWinsTie()
{
    HttpServer silent;
    RemoteFetcher fetcher;
    QTimer finishReply;
    finishReply.setSingleShot(true);
    finishReply.setTimerType(Qt::PreciseTimer);
    connect(&finishReply, &QTimer::timeout, this, [&] { members(fetcher).reply->abort(); });
    finishReply.start(10000);
    // Blocks in the call's own loop, once the request is out: a pass of
    // events may run before the call starts its transfer.
    QTimer block;
    connect(&block, &QTimer::timeout, this, [&] {
        if (!members(fetcher).reply)
            return;
        block.stop();
        QThread::msleep(11000);
    });
    block.start(0);

    QString info = QStringLiteral("previous");
    QCOMPARE(fetcher.downloadInfo(info, silent.url()), int(RemoteFetcher::TimedOut));
    QCOMPARE(info, QStringLiteral("previous"));
    QVERIFY(!finishReply.isActive()); // it did fire, and finish the reply
}

// A host slot that runs during the call enters an event loop of its own for
// 10.5 s, longer than the watchdog: a modal dialog on the last progress
// report, or one opened by a host timer while the body arrives. What counts
// is whether the reply finished before the watchdog fired, however long the
// host then keeps the call from returning.
enum class HostLoop { OnLastReport, FromTimer };
Q_DECLARE_METATYPE(HostLoop)

void tst_Timeouts::hostLoopInsideCall_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<HostLoop>("hostLoop");
    QTest::addColumn<RemoteFetcher::Result>("result");

    const QByteArray head = HttpServer::head("200 OK", "Content-Length: 2000\r\n");
    QTest::newRow("loopOnLastReport") << Script().send(head + QByteArray(2000, 'a')) << HostLoop::OnLastReport
                                      << RemoteFetcher::Success;
    QTest::newRow("finishInsideHostLoop")
        << Script().send(head + QByteArray(1000, 'a')).pause(500).send(QByteArray(1000, 'a')) << HostLoop::FromTimer
        << RemoteFetcher::Success;
    // The watchdog fires inside the host's loop; the rest of the body, which
    // comes after that, neither revives it nor makes a success.
    QTest::newRow("watchdogFiresInsideHostLoop")
        << Script().send(head + QByteArray(1000, 'a')).pause(10300).send(QByteArray(1000, 'a')) << HostLoop::FromTimer
        << RemoteFetcher::TimedOut;
}

void tst_Timeouts::hostLoopInsideCall()
{
    QFETCH(Script, script);
    QFETCH(HostLoop, hostLoop);
    QFETCH(RemoteFetcher::Result, result);

    HttpServer server(script);
    RemoteFetcher fetcher;
    bool entered = false;
    const auto runHostLoop = [&] {
        if (entered)
            return;
        entered = true;
        QEventLoop loop;
        QTimer::singleShot(10500, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    };
    connect(&fetcher, &RemoteFetcher::sigProgress, this, [&](qint64 received, qint64 total) {
        if (hostLoop == HostLoop::OnLastReport && received == total)
            runHostLoop();
    });
    // A host timer that opens the loop once the body has begun: the server
    // has answered, so its first piece is out.
    QTimer hostTimer;
    connect(&hostTimer, &QTimer::timeout, this, [&] {
        if (server.requestCount() == 0)
            return;
        hostTimer.stop();
        runHostLoop();
    });
    if (hostLoop == HostLoop::FromTimer)
        hostTimer.start(0);

    QString message;
    QCOMPARE(fetcher.downloadFile(QStringLiteral("loop.bin"), server.url(), m_dir->path(), message), int(result));
    QVERIFY(entered);
    const QString path = m_dir->filePath(QStringLiteral("loop.bin"));
    if (result == RemoteFetcher::Success) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray(2000, 'a'));
    } else {
        QCOMPARE(message, QStringLiteral("Connection time out."));
        QVERIFY(!QFile::exists(path));
    }
    QVERIFY(members(fetcher).allNull());
}

QTEST_GUILESS_MAIN(tst_Timeouts)
#include "tst_timeouts.moc"
