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
    void redirectsNameTheirTarget_data();
    void redirectsNameTheirTarget();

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
    // Qt 6 would follow both (51 requests and "Too many redirects" for the
    // loop); neither is followed, and each is reported with its target.
    QTest::newRow("302 loop") << Script().send(HttpServer::head("302 Found", "Location: /file\r\nContent-Length: 4\r\n")
                                               + "loop")
                              << "" << false << true << RemoteFetcher::TransferError << QByteArray()
                              << "The server redirects (302) to http://127.0.0.1:"
                              << "" << 1;
    QTest::newRow("301 to another port") << Script().send(
        HttpServer::head("301 Moved Permanently",
                         "Location: " + m_elsewhere.url().toUtf8() + "\r\nContent-Length: 5\r\n")
        + "moved") << "" << false << true << RemoteFetcher::TransferError
                                         << QByteArray()
                                         << "The server redirects (301) to " + m_elsewhere.url()
                                                + "; redirects are not followed."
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

// A 3xx is never followed and never a success: both calls give -4 with the
// status and the target made absolute against the request URL, so that the
// host can decide to ask there. The file keeps the redirect's page, as for any
// error. "PORT" in the texts is the server's port.
void tst_Pinned::redirectsNameTheirTarget_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QString>("path"); // what the request asks for, user info included
    QTest::addColumn<QString>("expected");

    const QString followed = QStringLiteral("; redirects are not followed.");
    QTest::newRow("302, absolute path") << HttpServer::head("302 Found", "Location: /new/setup.exe\r\n") << "/file"
                                        << "The server redirects (302) to http://127.0.0.1:PORT/new/setup.exe"
                                               + followed;
    // What web servers answer for a directory asked for without its slash.
    QTest::newRow("301, directory") << HttpServer::head("301 Moved Permanently",
                                                        "Location: http://127.0.0.1:PORT/dir/\r\n")
                                    << "/dir"
                                    << "The server redirects (301) to http://127.0.0.1:PORT/dir/" + followed;
    QTest::newRow("307, relative to the request")
        << HttpServer::head("307 Temporary Redirect", "Location: other.bin?v=2\r\n") << "/files/setup.exe"
        << "The server redirects (307) to http://127.0.0.1:PORT/files/other.bin?v=2" + followed;
    QTest::newRow("308, scheme-relative")
        << HttpServer::head("308 Permanent Redirect", "Location: //[::1]:1/x\r\n") << "/file"
        << "The server redirects (308) to http://[::1]:1/x" + followed;
    // The request's password would be carried into a relative target.
    QTest::newRow("password in the URL") << HttpServer::head("302 Found", "Location: /next\r\n")
                                         << "//user:secret@127.0.0.1:PORT/file"
                                         << "The server redirects (302) to http://user@127.0.0.1:PORT/next" + followed;
    QTest::newRow("no Location") << HttpServer::head("303 See Other") << "/file"
                                 << "The server answered with status 303 and no Location" + followed;
}

void tst_Pinned::redirectsNameTheirTarget()
{
    QFETCH(QByteArray, head);
    QFETCH(QString, path);
    QFETCH(QString, expected);

    const QByteArray page = "<a href=there>moved</a>";
    HttpServer server;
    const QByteArray port = QByteArray::number(server.serverPort());
    server.setScript(
        Script().send(head.replace("PORT", port).replace("\r\n\r\n", "\r\nContent-Length: 23\r\n\r\n") + page));
    expected.replace(QStringLiteral("PORT"), QString::fromLatin1(port));
    QString url = path.startsWith(QLatin1String("//")) ? QStringLiteral("http:") + path : server.url(path);
    url.replace(QStringLiteral("PORT"), QString::fromLatin1(port));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    RemoteFetcher fetcher;
    QString message;
    QCOMPARE(fetcher.downloadFile(QStringLiteral("target"), url, dir.path(), message),
             int(RemoteFetcher::TransferError));
    QCOMPARE(message, expected);
    QFile file(dir.filePath(QStringLiteral("target")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), page);

    QString info = QStringLiteral("untouched");
    QCOMPARE(fetcher.downloadInfo(info, url), int(RemoteFetcher::TransferError));
    QCOMPARE(info, expected);
    QCOMPARE(server.requestCount(), 2);
}

QTEST_GUILESS_MAIN(tst_Pinned)
#include "tst_pinned.moc"
