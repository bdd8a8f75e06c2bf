#include "fetchermembers.h"
#include "httpserver.h"
#include "remotefetcher.h"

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
    QTest::newRow("chunked, in pieces")
        << Script().send(HttpServer::head("200 OK", "Transfer-Encoding: chunked\r\n"))
                   .send(HttpServer::chunk("first ")).pause(20)
                   .send(HttpServer::chunk("second") + HttpServer::chunk({}))
        << "first second";
    QTest::newRow("no length, ends at close")
        << Script().send(HttpServer::head("200 OK") + "until close").close() << "until close";
}

void tst_DownloadInfo::bodies()
{
    QFETCH(Script, script);
    QFETCH(QString, info);

    HttpServer server(script);
    RemoteFetcher fetcher;
    QSignalSpy progress(&fetcher, &RemoteFetcher::sigProgress);
    QString got = QStringLiteral("previous");
    QCOMPARE(fetcher.downloadInfo(got, server.url()), 0);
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
}

void tst_DownloadInfo::errorReplacesInfo()
{
    QFETCH(Script, script);
    QFETCH(QString, infoPart);

    HttpServer server(script);
    RemoteFetcher fetcher;
    QString info = QStringLiteral("previous");
    QCOMPARE(fetcher.downloadInfo(info, server.url()), -4);
    QVERIFY2(info.contains(infoPart), qPrintable(info));
}

static QString refusedUrl()
{
    QTcpServer probe; // a port that was free a moment ago and has no listener now
    probe.listen(QHostAddress::LocalHost);
    return QStringLiteral("http://127.0.0.1:%1/file").arg(probe.serverPort());
}

// Both calls run the same request, so each row runs through both; the file
// download keeps the empty file it created.
void tst_DownloadInfo::failures_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("messagePart");

    QTest::newRow("refused") << refusedUrl() << "refused";
    // A label over 63 characters cannot be looked up, so this fails without
    // asking any name server.
    QTest::newRow("unresolvable host") << QStringLiteral("http://%1.test/").arg(QString(64, QLatin1Char('x')))
                                       << "not found";
    QTest::newRow("empty url") << "" << "Protocol \"\" is unknown";
    QTest::newRow("no host") << "http://" << "";
    QTest::newRow("unknown scheme") << "gopher://127.0.0.1/" << "Protocol \"gopher\" is unknown";
    QTest::newRow("not a url") << "not a url" << "is unknown";
}

void tst_DownloadInfo::failures()
{
    QFETCH(QString, url);
    QFETCH(QString, messagePart);

    RemoteFetcher fetcher;
    QString info = QStringLiteral("previous");
    QCOMPARE(fetcher.downloadInfo(info, url), -4);
    QVERIFY2(!info.isEmpty() && info != QStringLiteral("previous") && info.contains(messagePart), qPrintable(info));

    QTemporaryDir dir;
    QString message;
    QCOMPARE(fetcher.downloadFile(QStringLiteral("f.bin"), url, dir.path(), message), -4);
    QCOMPARE(message, info);
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("f.bin"))).isFile());
    QVERIFY(members(fetcher).allNull());
}

QTEST_GUILESS_MAIN(tst_DownloadInfo)
#include "tst_downloadinfo.moc"
