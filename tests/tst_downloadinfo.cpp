// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "fetchermembers.h"
#include "httpserver.h"
#include "remotefetcher.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpServer>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

Q_DECLARE_METATYPE(HttpServer::Script)

using Script = HttpServer::Script;

// downloadInfo against the loopback server, and the failures both transfer
// calls share before any byte of a body arrives.
class tst_DownloadInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void bodies_data();
    void bodies();
    void errorReplacesInfo_data();
    void errorReplacesInfo();
    void failures_data();
    void failures();
};

void tst_DownloadInfo::cleanup()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_DownloadInfo::bodies_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<QString>("info");

    QTest::newRow("ascii") << Script().send(HttpServer::response("version=2.1\n")) << "version=2.1\n";
    QTest::newRow("empty") << Script().send(HttpServer::response({})) << "";
    QTest::newRow("utf-8") << Script().send(HttpServer::response("gr\xc3\xbc\xc3\x9f \xe2\x82\xac"))
                           << QString::fromUtf8("gr\xc3\xbc\xc3\x9f \xe2\x82\xac");
    QTest::newRow("cut at zero byte") << Script().send(HttpServer::response(QByteArray("before\0after", 12)))
                                      << "before";
    QTest::newRow("chunked, in pieces") << Script()
                                               .send(HttpServer::head("200 OK", "Transfer-Encoding: chunked\r\n"))
                                               .send(HttpServer::chunk("first "))
                                               .pause(20)
                                               .send(HttpServer::chunk("second") + HttpServer::chunk({}))
                                        << "first second";
    QTest::newRow("no length, ends at close")
        << Script().send(HttpServer::head("200 OK") + "until close").close() << "until close";
    QTest::newRow("chunked, at the limit")
        << Script()
               .send(HttpServer::head("200 OK", "Transfer-Encoding: chunked\r\n"))
               .send(HttpServer::chunk(QByteArray(16 * 1024 * 1024 - 1, 'c')) + HttpServer::chunk("d"))
               .send(HttpServer::chunk({}))
        << QString(16 * 1024 * 1024 - 1, QLatin1Char('c')) + QLatin1Char('d');
}

void tst_DownloadInfo::bodies()
{
    QFETCH(Script, script);
    QFETCH(QString, info);

    HttpServer server(script);
    RemoteFetcher fetcher;
    QSignalSpy progress(&fetcher, &RemoteFetcher::sigProgress);
    QString got = QStringLiteral("previous");
    QCOMPARE(fetcher.downloadInfo(got, server.url()), int(RemoteFetcher::Success));
    QCOMPARE(got, info);
    QCOMPARE(progress.count(), 0);
    QVERIFY(members(fetcher).allNull());
}

void tst_DownloadInfo::errorReplacesInfo_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<QString>("infoPart");

    QTest::newRow("404") << Script().send(HttpServer::response("missing", "404 Not Found"))
                         << "server replied: Not Found";
    // Whichever way the network library reports it, a short body is no success.
    QTest::newRow("closed before announced length")
        << Script().send(HttpServer::head("200 OK", "Content-Length: 100\r\n") + "only this").pause(50).close()
        << "closed";
    // Not decoded, so the length still tells a cut body.
    const QByteArray gzipped = HttpServer::gzip(QByteArray(100000, 'g'));
    QTest::newRow("gzip-encoded, closed mid-body")
        << Script()
               .send(HttpServer::head("200 OK", "Content-Encoding: gzip\r\nContent-Length: "
                                                    + QByteArray::number(gzipped.size()) + "\r\n")
                     + gzipped.left(gzipped.size() / 2))
               .pause(50)
               .close()
        << "closed";
    // Over the 16 MiB a text holds, the call gives up as soon as the length
    // is announced or that much has arrived; each server then stalls, so a
    // call that waited for more would time out instead.
    const QString tooLarge = QStringLiteral("The body is too large to be held as text (over 16777216 bytes");
    QTest::newRow("announced length over the limit")
        << Script().send(HttpServer::head("200 OK", "Content-Length: 3000000000\r\n") + "abc") << tooLarge;
    Script endless;
    endless.send(HttpServer::head("200 OK", "Transfer-Encoding: chunked\r\n"));
    for (int i = 0; i < 17; ++i)
        endless.send(HttpServer::chunk(QByteArray(1024 * 1024, 'e')));
    QTest::newRow("endless chunked body") << endless << tooLarge;
    QTest::newRow("no length, one byte over the limit")
        << Script().send(HttpServer::head("200 OK") + QByteArray(16 * 1024 * 1024 + 1, 'n')) << tooLarge;
}

void tst_DownloadInfo::errorReplacesInfo()
{
    QFETCH(Script, script);
    QFETCH(QString, infoPart);

    HttpServer server(script);
    RemoteFetcher fetcher;
    QString info = QStringLiteral("previous");
    QCOMPARE(fetcher.downloadInfo(info, server.url()), int(RemoteFetcher::TransferError));
    QVERIFY2(info.contains(infoPart), qPrintable(info));
}

static QString refusedUrl()
{
    QTcpServer probe; // a port that was free a moment ago and has no listener now
    probe.listen(QHostAddress::LocalHost);
    return QStringLiteral("http://127.0.0.1:%1/file").arg(probe.serverPort());
}

// Bad URLs. Both calls run the same request, so each row runs through both.
// A URL of another scheme than http or https is refused before anything
// else: nothing is fetched, and the file download leaves an existing target
// untouched. The others truncate the target; rows that reach the loopback
// server get its 404, whose page lands in the file. No row may show the password,
// or smuggle a header into the request.
void tst_DownloadInfo::failures_data()
{
    QTest::addColumn<QString>("url"); // %SERVER% stands for http://HOST:PORT, %PORT% for the port
    QTest::addColumn<bool>("ipv6");
    QTest::addColumn<QString>("messagePart");
    QTest::addColumn<bool>("refused"); // before the target is opened or anything sent

    const QString notFound = QStringLiteral("server replied: Not Found");
    QTest::newRow("refused") << refusedUrl() << false << "refused" << false;
    // A label over 63 characters cannot be looked up, so this fails without
    // asking any name server.
    QTest::newRow("unresolvable host") << QStringLiteral("http://%1.test/").arg(QString(64, QLatin1Char('x'))) << false
                                       << "not found" << false;
    QTest::newRow("non-ASCII host") << "http://" + QString(64, QChar(0xfc)) + ".test/" << false << "not found" << false;
    QTest::newRow("no host") << "http://" << false << "" << false;
    QTest::newRow("1 MB URL") << "%SERVER%/" + QString(1 << 20, QLatin1Char('a')) << false << notFound << false;
    QTest::newRow("IPv6 loopback") << "%SERVER%/file" << true << notFound << false;
    QTest::newRow("upper-case scheme") << "HTTP://127.0.0.1:%PORT%/file" << false << notFound << false;
    QTest::newRow("user and password") << "http://user:s3cr3t@127.0.0.1:%PORT%/file" << false << notFound << false;
    QTest::newRow("user and password, refused") << "http://user:s3cr3t@127.0.0.1:1/file" << false << "refused" << false;
    // Brackets are the user information's here, not an IPv6 address's.
    QTest::newRow("'[' opening the user name")
        << "http://[user:s3cr3t@127.0.0.1:%PORT%/file" << false << notFound << false;
    QTest::newRow("'[' and ']' around user and password")
        << "http://[user:s3cr3t]@127.0.0.1:%PORT%/file" << false << notFound << false;

    const QString unsupported = QStringLiteral("Unsupported URL scheme \"%1\"");
    QTest::newRow("empty url") << "" << false << unsupported.arg(QString()) << true;
    QTest::newRow("blanks only") << "   " << false << unsupported.arg(QString()) << true;
    QTest::newRow("not a url") << "not a url" << false << unsupported.arg(QString()) << true;
    QTest::newRow("local file") << "file:///etc/passwd" << false << unsupported.arg(QStringLiteral("file")) << true;
    QTest::newRow("data") << "data:text/plain,hello" << false << unsupported.arg(QStringLiteral("data")) << true;
    QTest::newRow("ftp") << "ftp://user:s3cr3t@127.0.0.1:%PORT%/file" << false << unsupported.arg(QStringLiteral("ftp"))
                         << true;
    QTest::newRow("unknown scheme") << "gopher://127.0.0.1:%PORT%/" << false
                                    << unsupported.arg(QStringLiteral("gopher")) << true;
    // Whatever the parser would make of them, and ahead of the scheme's text.
    QTest::newRow("control characters") << "%SERVER%/a\x01"
                                           "b\tc\r\nX-Injected: 1\r\n"
                                        << false << "control character (U+0001) at position 25" << true;
    QTest::newRow("control character in the scheme")
        << "ht\x1btp://127.0.0.1:%PORT%/file" << false << "control character (U+001B) at position 3" << true;
}

void tst_DownloadInfo::failures()
{
    QFETCH(QString, url);
    QFETCH(bool, ipv6);
    QFETCH(QString, messagePart);
    QFETCH(bool, refused);

    const QHostAddress address = ipv6 ? QHostAddress::LocalHostIPv6 : QHostAddress::LocalHost;
    if (ipv6 && !QTcpServer().listen(address))
        QSKIP("this machine has no IPv6 loopback");
    HttpServer server(Script().send(HttpServer::response("missing", "404 Not Found")), address);
    url.replace(QStringLiteral("%SERVER%"), server.url(QString()));
    url.replace(QStringLiteral("%PORT%"), QString::number(server.serverPort()));

    RemoteFetcher fetcher;
    QString info = QStringLiteral("previous");
    QCOMPARE(fetcher.downloadInfo(info, url), int(RemoteFetcher::TransferError));
    QVERIFY2(!info.isEmpty() && info != QStringLiteral("previous") && info.contains(messagePart),
             qPrintable(info.left(200)));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.bin"));
    QFile existing(path);
    QVERIFY(existing.open(QIODevice::WriteOnly) && existing.write("older content") > 0);
    existing.close();
    QString message;
    QCOMPARE(fetcher.downloadFile(QStringLiteral("f.bin"), url, dir.path(), message),
             int(RemoteFetcher::TransferError));
    QCOMPARE(message, info);
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"f.bin"});
    QVERIFY(QFileInfo(path).isFile());
    QVERIFY(existing.open(QIODevice::ReadOnly));
    const QByteArray fileAfter = refused                                            ? QByteArray("older content")
                                 : messagePart.contains(QLatin1String("Not Found")) ? QByteArray("missing")
                                                                                    : QByteArray();
    QCOMPARE(existing.readAll(), fileAfter);
    QVERIFY(members(fetcher).allNull());
    if (refused) {
        QCOMPARE(server.settledConnectionCount(), 0);
    }

    QVERIFY(!message.contains(QLatin1String("s3cr3t")));
    QVERIFY(!server.lastRequest().contains("s3cr3t"));
    QVERIFY(!server.lastRequest().contains("\r\nX-Injected")); // no header smuggled in
}

QTEST_GUILESS_MAIN(tst_DownloadInfo)
#include "tst_downloadinfo.moc"
