// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "fetchermembers.h"
#include "httpserver.h"
#include "remotefetcher.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

Q_DECLARE_METATYPE(HttpServer::Script)

using Script = HttpServer::Script;

// What Qt 5 and Qt 6 would do differently if the request left it to their
// defaults: one row per behaviour, the same expectation on both.
class tst_Pinned : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void behaviours_data();
    void behaviours();

private:
    // A server that a followed redirect would reach; no call may touch it.
    HttpServer m_elsewhere{Script().send(HttpServer::response("elsewhere"))};
};

void tst_Pinned::initTestCase()
{
    HttpServer::trustTestCa();
}

void tst_Pinned::cleanup()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_Pinned::behaviours_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<QString>("tls"); // certificate the server presents, or "" for plain HTTP
    QTest::addColumn<bool>("offerHttp2");
    QTest::addColumn<bool>("toFile"); // downloadFile, or downloadInfo
    QTest::addColumn<RemoteFetcher::Result>("result");
    QTest::addColumn<QByteArray>("expected"); // the file's bytes, or the text as UTF-8
    QTest::addColumn<QString>("errorPart"); // for a failure: what the text contains on every Qt
    QTest::addColumn<QString>("qt6ErrorPart"); // and what Qt 6 adds
    QTest::addColumn<int>("requests");

    const QByteArray zeroBody("before\0after", 12);
    // Qt 6 would follow both (51 requests and "Too many redirects" for the loop).
    QTest::newRow("302 loop") << Script().send(HttpServer::head("302 Found", "Location: /file\r\nContent-Length: 4\r\n")
                                               + "loop")
                              << "" << false << true << RemoteFetcher::Success << QByteArray("loop") << ""
                              << "" << 1;
    QTest::newRow("301 to another port") << Script().send(
        HttpServer::head("301 Moved Permanently",
                         "Location: " + m_elsewhere.url().toUtf8() + "\r\nContent-Length: 5\r\n")
        + "moved") << "" << false << true << RemoteFetcher::Success
                                         << QByteArray("moved") << ""
                                         << "" << 1;
    // Qt 6 would speak HTTP/2, which the fixture does not: the request must
    // arrive as HTTP/1.1 (checked below) for the body to come back.
    QTest::newRow("h2 offered by ALPN") << Script().send(HttpServer::response("over HTTP/1.1")) << "server" << true
                                        << true << RemoteFetcher::Success << QByteArray("over HTTP/1.1") << ""
                                        << "" << 1;
    // Qt 6's QString::fromUtf8 reads past a zero byte; the text stops there on both.
    QTest::newRow("zero byte, text") << Script().send(HttpServer::response(zeroBody)) << "" << false << false
                                     << RemoteFetcher::Success << QByteArray("before") << ""
                                     << "" << 1;
    QTest::newRow("zero byte, file") << Script().send(HttpServer::response(zeroBody)) << "" << false << true
                                     << RemoteFetcher::Success << zeroBody << ""
                                     << "" << 1;
    // Qt 6 names the reason after the common prefix; the library passes it on.
    QTest::newRow("expired certificate") << Script().send(HttpServer::response("never")) << "expired" << false << false
                                         << RemoteFetcher::TransferError << QByteArray() << "SSL handshake failed"
                                         << "The certificate has expired" << 0;
}

void tst_Pinned::behaviours()
{
    QFETCH(Script, script);
    QFETCH(QString, tls);
    QFETCH(bool, offerHttp2);
    QFETCH(bool, toFile);
    QFETCH(RemoteFetcher::Result, result);
    QFETCH(QByteArray, expected);
    QFETCH(QString, errorPart);
    QFETCH(QString, qt6ErrorPart);
    QFETCH(int, requests);

    HttpServer server(script);
    if (!tls.isEmpty())
        server.useTls(tls);
    if (offerHttp2)
        server.offerHttp2();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    RemoteFetcher fetcher;

    const int elsewhereBefore = m_elsewhere.connectionCount();
    QString text;
    const int got = toFile ? fetcher.downloadFile(QStringLiteral("target"), server.url(), dir.path(), text)
                           : fetcher.downloadInfo(text, server.url());
    QVERIFY2(got == int(result), qPrintable(text));
    QCOMPARE(m_elsewhere.connectionCount(), elsewhereBefore);
    QCOMPARE(server.requestCount(), requests);
    if (requests > 0)
        QVERIFY2(server.lastRequest().startsWith("GET /file HTTP/1.1\r\n"), server.lastRequest().constData());

    if (result != RemoteFetcher::Success) {
        QVERIFY2(text.contains(errorPart), qPrintable(text));
        if (QT_VERSION_MAJOR >= 6)
            QVERIFY2(text.contains(qt6ErrorPart), qPrintable(text));
    } else if (toFile) {
        QVERIFY2(text.isEmpty(), qPrintable(text));
        QFile file(dir.filePath(QStringLiteral("target")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), expected);
    } else {
        QCOMPARE(text, QString::fromUtf8(expected));
    }
}

QTEST_GUILESS_MAIN(tst_Pinned)
#include "tst_pinned.moc"
