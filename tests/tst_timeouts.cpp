// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "fetchermembers.h"
#include "httpserver.h"
#include "remotefetcher.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtTest/QTest>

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
    void timeoutKeepsDevice();
    void steadyDownloadNeverTimesOut();
    void infoTimesOutWhileDataFlows();
    void timeoutWinsTie();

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

    Script endlessHeaders; // headers keep coming, but a header is no data
    endlessHeaders.send("HTTP/1.1 200 OK\r\n");
    for (int i = 0; i < 150; ++i)
        endlessHeaders.pause(100).send("X-More: " + QByteArray::number(i) + "\r\n");

    QTest::newRow("silentServer") << Script();
    QTest::newRow("stallMidBody") << Script().send(HttpServer::head("200 OK", "Content-Length: 100000\r\n")
                                                   + QByteArray(5000, 'p'));
    QTest::newRow("stall11sMidBody") << Script()
                                            .send(HttpServer::head("200 OK", "Content-Length: 10000\r\n")
                                                  + QByteArray(5000, 'p'))
                                            .pause(11000)
                                            .send(QByteArray(5000, 'q'))
                                            .close();
    QTest::newRow("headersNeverEnd") << endlessHeaders;
}

void tst_Timeouts::fileTimesOut()
{
    QFETCH(Script, script);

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
    QVERIFY(elapsed.elapsed() >= 9500);
    QCOMPARE(message, QStringLiteral("Connection time out."));
    QVERIFY(!QFile::exists(path));
    QVERIFY(members(fetcher).allNull());
}

// A time-out removes a partial regular file, never what the target points at
// when it is not one.
void tst_Timeouts::timeoutKeepsDevice()
{
    const QString link = m_dir->filePath(QStringLiteral("null"));
    QVERIFY(QFile::link(QStringLiteral("/dev/null"), link));
    HttpServer server(Script().send(HttpServer::head("200 OK", "Content-Length: 100000\r\n") + "some"));

    RemoteFetcher fetcher;
    QString message;
    QCOMPARE(fetcher.downloadFile(QStringLiteral("null"), server.url(), m_dir->path(), message),
             int(RemoteFetcher::TimedOut));
    QCOMPARE(message, QStringLiteral("Connection time out."));
    QCOMPARE(QFileInfo(link).symLinkTarget(), QStringLiteral("/dev/null"));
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
    QVERIFY(elapsed.elapsed() >= 9500 && elapsed.elapsed() < 13000);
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
    QTimer::singleShot(0, [] { QThread::msleep(11000); });

    QString info = QStringLiteral("previous");
    QCOMPARE(fetcher.downloadInfo(info, silent.url()), int(RemoteFetcher::TimedOut));
    QCOMPARE(info, QStringLiteral("previous"));
    QVERIFY(!finishReply.isActive()); // it did fire, and finish the reply
}

QTEST_GUILESS_MAIN(tst_Timeouts)
#include "tst_timeouts.moc"
