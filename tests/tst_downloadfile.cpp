// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "fetchermembers.h"
#include "httpserver.h"
#include "remotefetcher.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

Q_DECLARE_METATYPE(HttpServer::Script)

using Script = HttpServer::Script;

static QByteArray fileContents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

static QByteArray pattern(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char('a' + (i * 7) % 26);
    return data;
}

// downloadFile against the loopback server: result codes, texts and what is
// left on disk.
class tst_DownloadFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void results_data();
    void results();
    void openFailure_data();
    void openFailure();
    void pathIsJoinedAsGiven_data();
    void pathIsJoinedAsGiven();
    void progress_data();
    void progress();
    void objectsLiveUntilDeferredDeletion();

private:
    QScopedPointer<QTemporaryDir> m_dir;
};

void tst_DownloadFile::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

// A host's event loop runs between calls and destroys what the last call left.
void tst_DownloadFile::cleanup()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_DownloadFile::results_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<RemoteFetcher::Result>("result");
    QTest::addColumn<QString>("messagePart"); // empty: message left as it was
    QTest::addColumn<QByteArray>("fileAfter");

    const QByteArray body = pattern(200000);
    QTest::newRow("content-length") << Script().send(HttpServer::response(body)) << RemoteFetcher::Success << ""
                                    << body;
    QTest::newRow("empty body") << Script().send(HttpServer::response({})) << RemoteFetcher::Success << ""
                                << QByteArray();
    QTest::newRow("no length, ends at close")
        << Script().send(HttpServer::head("200 OK")).send(body.left(1000)).pause(50).send(body.mid(1000)).close()
        << RemoteFetcher::Success << "" << body;
    QTest::newRow("chunked") << Script()
                                    .send(HttpServer::head("200 OK", "Transfer-Encoding: chunked\r\n"))
                                    .send(HttpServer::chunk(body.left(70000)))
                                    .pause(50)
                                    .send(HttpServer::chunk(body.mid(70000)) + HttpServer::chunk({}))
                             << RemoteFetcher::Success << "" << body;
    // Redirects are not followed, and the redirect's page is not the file:
    // kept, as for any error, with the target named.
    QTest::newRow("redirect kept, reported")
        << Script().send(HttpServer::head("302 Found", "Location: /elsewhere\r\nContent-Length: 5\r\n") + "moved")
        << RemoteFetcher::TransferError << "The server redirects (302) to http://127.0.0.1:" << QByteArray("moved");
    QTest::newRow("404 keeps error page")
        << Script().send(HttpServer::response("no such file", "404 Not Found")) << RemoteFetcher::TransferError
        << "server replied: Not Found" << QByteArray("no such file");
    QTest::newRow("500 keeps error page")
        << Script().send(HttpServer::response("oops", "500 Internal Server Error")) << RemoteFetcher::TransferError
        << "Internal Server Error" << QByteArray("oops");
    QTest::newRow("closed mid-body keeps partial")
        << Script().send(HttpServer::head("200 OK", "Content-Length: 200000\r\n") + body.left(5000)).pause(50).close()
        << RemoteFetcher::TransferError << "closed" << body.left(5000);
    // The body goes to the file in batches; what the reply still holds when
    // the transfer ends goes in too, on an error as on a success.
    const QByteArray large = pattern(3 * 1024 * 1024 + 12345);
    QTest::newRow("several batches") << Script().send(HttpServer::response(large)) << RemoteFetcher::Success << ""
                                     << large;
    QTest::newRow("closed mid-body after 1 500 000 bytes")
        << Script()
               .send(HttpServer::head("200 OK", "Content-Length: 4000000\r\n") + large.left(1500000))
               .pause(100)
               .close()
        << RemoteFetcher::TransferError << "closed" << large.left(1500000);
    // Saved as served, not decoded: a server may send a .tar.gz with
    // Content-Encoding: gzip. Cut short, the length still tells.
    const QByteArray gzipped = HttpServer::gzip(body);
    const QByteArray gzipHead = HttpServer::head(
        "200 OK", "Content-Encoding: gzip\r\nContent-Length: " + QByteArray::number(gzipped.size()) + "\r\n");
    QTest::newRow("gzip-encoded .tar.gz")
        << Script().send(gzipHead + gzipped) << RemoteFetcher::Success << "" << gzipped;
    QTest::newRow("gzip-encoded, closed mid-body")
        << Script().send(gzipHead + gzipped.left(gzipped.size() / 2)).pause(50).close() << RemoteFetcher::TransferError
        << "closed" << gzipped.left(gzipped.size() / 2);
}

void tst_DownloadFile::results()
{
    QFETCH(Script, script);
    QFETCH(RemoteFetcher::Result, result);
    QFETCH(QString, messagePart);
    QFETCH(QByteArray, fileAfter);

    HttpServer server(script);
    const QString path = m_dir->filePath(QStringLiteral("target.bin"));
    QFile stale(path); // An existing file is truncated whatever the outcome.
    QVERIFY(stale.open(QIODevice::WriteOnly) && stale.write(pattern(300000)) > 0);
    stale.close();

    RemoteFetcher fetcher;
    QString message = QStringLiteral("untouched");
    QCOMPARE(fetcher.downloadFile(QStringLiteral("target.bin"), server.url(), m_dir->path(), message), int(result));

    if (messagePart.isEmpty())
        QCOMPARE(message, QStringLiteral("untouched"));
    else
        QVERIFY2(message.contains(messagePart), qPrintable(message));
    QVERIFY(QFile::exists(path));
    QCOMPARE(fileContents(path), fileAfter);
    QVERIFY(members(fetcher).allNull());
    // The network library sends the request once more if the connection
    // closes before it has read the answer, as a keep-alive connection may;
    // under load that now and then happens where the server closes early.
    const bool closes = !script.steps().isEmpty() && script.steps().last().kind == HttpServer::Step::Close;
    QVERIFY2(server.requestCount() == 1 || (closes && server.requestCount() == 2),
             qPrintable(QString::number(server.requestCount())));
    QVERIFY(server.lastRequest().startsWith("GET /file HTTP/1.1\r\n"));
}

void tst_DownloadFile::openFailure_data()
{
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("fileName");

    QTest::newRow("missing directory") << "missing/deeper"
                                       << "a.bin";
    QTest::newRow("name is a directory") << "."
                                         << "sub";
    QTest::newRow("empty name") << "sub"
                                << "";
    // The file system would end the path at the NUL and open "evil.sh", or
    // "out" for the directory.
    QTest::newRow("NUL in name") << "." << QStringLiteral("evil.sh") + QChar(0) + QStringLiteral(".txt");
    QTest::newRow("NUL in directory") << QStringLiteral("out") + QChar(0) + QStringLiteral("/sub") << "a.bin";
#ifdef Q_OS_WIN
    // Names Windows refuses, or would open as something else: a reserved
    // character, a device name (the console), and a trailing dot or space,
    // which Windows strips and would so write "a.bin".
    QTest::newRow("Windows: reserved character") << "."
                                                 << "a<b.bin";
    QTest::newRow("Windows: device name CON") << "."
                                              << "CON";
    QTest::newRow("Windows: trailing dot") << "."
                                           << "a.bin.";
    QTest::newRow("Windows: trailing space") << "."
                                             << "a.bin ";
#endif
}

void tst_DownloadFile::openFailure()
{
    QFETCH(QString, directory);
    QFETCH(QString, fileName);

    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("sub")));
    HttpServer server(Script().send(HttpServer::response("body")));
    RemoteFetcher fetcher;
    QString message;
    QCOMPARE(fetcher.downloadFile(fileName, server.url(), m_dir->filePath(directory), message),
             int(RemoteFetcher::FileOpenError));
    QCOMPARE(message, QStringLiteral("File Open Error."));
    QVERIFY(members(fetcher).allNull());
    QCOMPARE(server.settledConnectionCount(), 0);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"sub"});
}

void tst_DownloadFile::pathIsJoinedAsGiven_data()
{
    QTest::addColumn<bool>("nativeSeparators");
    QTest::addColumn<QString>("trailing");

    // A trailing separator is doubled, which the file system takes as one.
    QTest::newRow("trailing separator") << false << "/";
#ifdef Q_OS_WIN
    // C:\dir joined with "/" and the name.
    QTest::newRow("Windows: backslashes") << true << "";
    QTest::newRow("Windows: trailing backslash") << true << "\\";
#endif
}

void tst_DownloadFile::pathIsJoinedAsGiven()
{
    QFETCH(bool, nativeSeparators);
    QFETCH(QString, trailing);

    HttpServer server(Script().send(HttpServer::response("body")));
    RemoteFetcher fetcher;
    QString message;
    const QString directory = (nativeSeparators ? QDir::toNativeSeparators(m_dir->path()) : m_dir->path()) + trailing;
    QCOMPARE(fetcher.downloadFile(QStringLiteral("a.bin"), server.url(), directory, message),
             int(RemoteFetcher::Success));
    QCOMPARE(fileContents(m_dir->filePath(QStringLiteral("a.bin"))), QByteArray("body"));
}

void tst_DownloadFile::progress_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<qint64>("total");

    // The network library reports progress at most every 100 ms, so the
    // pieces come slower than that.
    const QByteArray body = pattern(300000);
    Script withLength;
    withLength.send(HttpServer::head("200 OK", "Content-Length: 300000\r\n"));
    Script withoutLength;
    withoutLength.send(HttpServer::head("200 OK"));
    for (Script *script : {&withLength, &withoutLength}) {
        for (int i = 0; i < 3; ++i)
            script->send(body.mid(i * 100000, 100000)).pause(150);
        script->close();
    }
    QTest::newRow("announced size") << withLength << qint64(300000);
    QTest::newRow("unknown size") << withoutLength << qint64(-1);
}

void tst_DownloadFile::progress()
{
    QFETCH(Script, script);
    QFETCH(qint64, total);

    HttpServer server(script);
    RemoteFetcher fetcher;
    QSignalSpy spy(&fetcher, &RemoteFetcher::sigProgress);
    // Listens to the reply itself from the first report on (a connection made
    // during an emission misses that emission).
    QList<QList<QVariant>> fromReply;
    connect(&fetcher, &RemoteFetcher::sigProgress, this, [&] {
        if (spy.count() != 1)
            return;
        connect(members(fetcher).reply, &QNetworkReply::downloadProgress, this, [&](qint64 received, qint64 total) {
            fromReply.append({received, total});
        });
    });
    QString message;
    QCOMPARE(fetcher.downloadFile(QStringLiteral("p.bin"), server.url(), m_dir->path(), message),
             int(RemoteFetcher::Success));
    QCOMPARE(fromReply, spy.mid(1)); // one report for each of the reply's, unchanged

    QVERIFY(spy.count() >= 3);
    qint64 previous = 0;
    for (int i = 0; i < spy.count(); ++i) {
        const qint64 received = spy.at(i).at(0).toLongLong();
        const qint64 announced = spy.at(i).at(1).toLongLong();
        QVERIFY(received >= previous);
        // Passed on unchanged: the library's -1 for an unknown size until the
        // end, when it reports the final count as the total.
        QVERIFY(announced == total || (total == -1 && i == spy.count() - 1 && announced == received));
        previous = received;
    }
    QCOMPARE(previous, qint64(300000));

    // Nothing that the call left queued reports more.
    const int count = spy.count();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), count);
}

// What a call creates is released by deferred deletion: still alive when the
// call returns, gone once the host's event loop has run.
void tst_DownloadFile::objectsLiveUntilDeferredDeletion()
{
    HttpServer server(Script().send(HttpServer::response(pattern(1000))));
    RemoteFetcher fetcher;
    QPointer<QNetworkAccessManager> manager;
    QPointer<QNetworkReply> reply;
    QPointer<QTimer> timer;
    QPointer<QFile> file;
    connect(&fetcher, &RemoteFetcher::sigProgress, this, [&] {
        const FetcherMembers &m = members(fetcher);
        manager = m.manager;
        reply = m.reply;
        timer = m.timer;
        file = m.file;
    });
    QString message;
    QCOMPARE(fetcher.downloadFile(QStringLiteral("d.bin"), server.url(), m_dir->path(), message),
             int(RemoteFetcher::Success));

    QVERIFY(members(fetcher).allNull());
    QVERIFY(manager && reply && timer && file);
    QVERIFY(!file->isOpen());
    QVERIFY(!timer->isActive());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!manager && !reply && !timer && !file);
}

QTEST_GUILESS_MAIN(tst_DownloadFile)
#include "tst_downloadfile.moc"
