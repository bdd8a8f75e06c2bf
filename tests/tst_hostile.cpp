// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "fetchermembers.h"
#include "httpserver.h"
#include "remotefetcher.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkAccessManager>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

Q_DECLARE_METATYPE(HttpServer::Script)

using Script = HttpServer::Script;

// Broken and hostile servers, one row each: every one ends in a result code
// and a text, and nothing is written but the target.
class tst_Hostile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void servers_data();
    void servers();
    void closedBeforeLastChunk_data();
    void closedBeforeLastChunk();
    void endRightAfterChunk_data();
    void endRightAfterChunk();
    void controlCharactersInUrl_data();
    void controlCharactersInUrl();
};

// Whether the network library ends a chunked reply cut by the connection's
// close before its last chunk, or by a chunk size that is garbage, in an
// error: the Qt built for the Windows packages does, and says so with this
// symbol; a stock Qt passes such bodies as complete.
static bool qtReportsCutBody()
{
#ifdef Q_OS_WIN
    HMODULE network = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&QNetworkAccessManager::staticMetaObject), &network);
    return network && GetProcAddress(network, "qt_http_reports_cut_body");
#else
    return dlsym(RTLD_DEFAULT, "qt_http_reports_cut_body");
#endif
}

void tst_Hostile::initTestCase()
{
    HttpServer::trustTestCa();
}

void tst_Hostile::cleanup()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_Hostile::servers_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<QString>("tls"); // certificate the server presents, or "" for plain HTTP
    QTest::addColumn<bool>("httpsUrl"); // ask for https even if the server speaks plain HTTP
    QTest::addColumn<RemoteFetcher::Result>("result");
    QTest::addColumn<QString>("messagePart"); // "" for a success: the text is left as it was
    QTest::addColumn<QByteArray>("fileAfter");

    const QByteArray body(50000, 'b');
    QByteArray hugeHeaders;
    // Just inside what Qt 6.4 accepts (100 fields, 256 KiB in all): past that it
    // stalls the reply until the watchdog fires, where Qt 5 still gives 0.
    for (int i = 0; i < 95; ++i)
        hugeHeaders += "X-Filler-" + QByteArray::number(i) + ": " + QByteArray(2500, 'h') + "\r\n";
    Script bytewise;
    QByteArray bytewiseBody;
    bytewise.send(HttpServer::head("200 OK", "Content-Length: 40\r\n"));
    for (int i = 0; i < 40; ++i) {
        bytewiseBody += char('A' + i % 26);
        bytewise.send(bytewiseBody.right(1)).pause(5);
    }
    const QByteArray cutShort = HttpServer::head("200 OK", "Content-Length: 100000\r\n") + body;

    QTest::newRow("not HTTP") << Script().send("SSH-2.0-OpenSSH_9.2\r\n").close() << "" << false
                              << RemoteFetcher::TransferError << "Connection closed" << QByteArray();
    QTest::newRow("240 KB of headers") << Script().send(
        HttpServer::head("200 OK", hugeHeaders + "Content-Length: 5\r\n") + "hello")
                                       << "" << false << RemoteFetcher::Success << "" << QByteArray("hello");
    // Qt 6 drops a block of over 100 fields whole, Content-Length and chunking
    // with it, and reads the body to the close: neither a cut body nor one with
    // its chunk framing may pass.
    QByteArray manyFields;
    for (int i = 0; i < 101; ++i)
        manyFields += "X-Field-" + QByteArray::number(i) + ": v\r\n";
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    const char *dropped = "header fields could not be read";
    QTest::newRow("101 fields, cut body")
        << Script().send(HttpServer::head("200 OK", manyFields + "Content-Length: 10\r\n") + "abc").close() << ""
        << false << RemoteFetcher::TransferError << dropped << QByteArray("abc");
    QTest::newRow("101 fields, chunked") << Script()
                                                .send(HttpServer::head("200 OK",
                                                                       manyFields + "Transfer-Encoding: chunked\r\n")
                                                      + "3\r\nabc\r\n0\r\n\r\n")
                                                .close()
                                         << "" << false << RemoteFetcher::TransferError << dropped
                                         << QByteArray("3\r\nabc\r\n0\r\n\r\n");
#else
    QTest::newRow("101 fields, cut body")
        << Script().send(HttpServer::head("200 OK", manyFields + "Content-Length: 10\r\n") + "abc").close() << ""
        << false << RemoteFetcher::TransferError << "closed" << QByteArray("abc");
    QTest::newRow("101 fields, chunked") << Script()
                                                .send(HttpServer::head("200 OK",
                                                                       manyFields + "Transfer-Encoding: chunked\r\n")
                                                      + "3\r\nabc\r\n0\r\n\r\n")
                                                .close()
                                         << "" << false << RemoteFetcher::Success << "" << QByteArray("abc");
#endif
    QTest::newRow("length larger than body, then close")
        << Script().send(cutShort).pause(50).close() << "" << false << RemoteFetcher::TransferError << "closed" << body;
    // Bytes past the announced length are not part of the body.
    QTest::newRow("length smaller than body")
        << Script().send(HttpServer::head("200 OK", "Content-Length: 10\r\n") + body).pause(50).close() << "" << false
        << RemoteFetcher::Success << "" << body.left(10);
    // Qt as released reads an unparsable chunk size as the last chunk: the
    // body up to the break passes as complete, with no length to check it by.
    // The Qt of the Windows packages ends it in an error.
    const Script brokenChunked = Script()
                                     .send(HttpServer::head("200 OK", "Transfer-Encoding: chunked\r\n")
                                           + "5\r\nhello\r\nzz-not-hex\r\nmore\r\n")
                                     .pause(50)
                                     .close();
    if (qtReportsCutBody())
        QTest::newRow("broken chunked") << brokenChunked << "" << false << RemoteFetcher::TransferError
                                        << "Data corrupted" << QByteArray();
    else
        QTest::newRow("broken chunked") << brokenChunked << "" << false << RemoteFetcher::Success << ""
                                        << QByteArray("hello");
    QTest::newRow("reset mid-body") << Script().send(cutShort).pause(50).reset() << "" << false
                                    << RemoteFetcher::TransferError << "closed" << body;
    QTest::newRow("one byte at a time") << bytewise.close() << "" << false << RemoteFetcher::Success << ""
                                        << bytewiseBody;
    QTest::newRow("404 with a page") << Script().send(HttpServer::response("not here", "404 Not Found")) << "" << false
                                     << RemoteFetcher::TransferError << "server replied: Not Found"
                                     << QByteArray("not here");
    QTest::newRow("500 with a page") << Script().send(HttpServer::response("broken", "500 Internal Server Error")) << ""
                                     << false << RemoteFetcher::TransferError << "Internal Server Error"
                                     << QByteArray("broken");
    QTest::newRow("certificate for another host")
        << Script().send(HttpServer::response(body)) << "otherhost" << true << RemoteFetcher::TransferError
        << "SSL handshake failed" << QByteArray();
    QTest::newRow("expired certificate") << Script().send(HttpServer::response(body)) << "expired" << true
                                         << RemoteFetcher::TransferError << "SSL handshake failed" << QByteArray();
    // Framing: only a complete body is a success.
    const QByteArray six = "abcdef";
    QTest::newRow("103 Early Hints, then the answer")
        << Script()
               .send("HTTP/1.1 103 Early Hints\r\nLink: </style.css>\r\n\r\n")
               .pause(20)
               .send(HttpServer::response(six))
        << "" << false << RemoteFetcher::TransferError << "interim answer (status 103)" << QByteArray();
    QTest::newRow("102 Processing, then the answer")
        << Script().send("HTTP/1.1 102 Processing\r\n\r\n" + HttpServer::response(six)) << "" << false
        << RemoteFetcher::TransferError << "interim answer (status 102)" << QByteArray();
    QTest::newRow("chunked overrides Content-Length")
        << Script().send(HttpServer::head("200 OK", "Content-Length: 123456\r\nTransfer-Encoding: chunked\r\n")
                         + HttpServer::chunk(six) + HttpServer::chunk(six) + HttpServer::chunk({}))
        << "" << false << RemoteFetcher::Success << "" << six + six;
    // Never asked for (the request has no condition), and not the resource.
    QTest::newRow("304 with Content-Length")
        << Script().send(HttpServer::head("304 Not Modified", "Content-Length: 6\r\n")) << "" << false
        << RemoteFetcher::TransferError << "status 304 and no Location" << QByteArray();
    QTest::newRow("204 with Content-Length")
        << Script().send(HttpServer::head("204 No Content", "Content-Length: 6\r\n")) << "" << false
        << RemoteFetcher::Success << "" << QByteArray();
    QTest::newRow("equal Content-Length twice")
        << Script().send(HttpServer::head("200 OK", "Content-Length: 6\r\nContent-Length: 6\r\n") + six) << "" << false
        << RemoteFetcher::Success << "" << six;
    // The network library reads the body up to the close or takes the first
    // length; neither may pass as complete.
    const struct
    {
        const char *name;
        QByteArray headers;
    } badLengths[] = {
        {"Content-Length not a number", "Content-Length: crap\r\n"},
        {"negative Content-Length", "Content-Length: -6\r\n"},
        {"Content-Length overflows", "Content-Length: 99999999999999999999\r\n"},
        {"Content-Length twice, disagreeing", "Content-Length: 6\r\nContent-Length: 44\r\n"},
    };
    for (const auto &bad : badLengths)
        QTest::newRow(bad.name) << Script().send(HttpServer::head("200 OK", bad.headers) + six).pause(50).close() << ""
                                << false << RemoteFetcher::TransferError << "Invalid Content-Length" << six;
    // Only 200 to 299 is a success. The network library reports 400 and up as
    // errors and reads the rest, sent as written here, as these numbers.
    const struct
    {
        const char *name;
        QByteArray status;
        const char *named;
    } notSuccess[] = {
        {"status 000", "000 Zero", "status 0,"},
        {"status 099", "099 Almost", "status 99,"},
        {"status 20, two digits, no reason", "20", "status 20,"},
        {"status -2147483648", "-2147483648 Negative", "status -2147483648,"},
    };
    for (const auto &bad : notSuccess)
        QTest::newRow(bad.name) << Script().send(HttpServer::response(six, bad.status)) << "" << false
                                << RemoteFetcher::TransferError << bad.named << six;
    // Past the range of an int: read as no status at all, never as 200.
    QTest::newRow("status 4294967496, 200 past 2^32")
        << Script().send(HttpServer::response(six, "4294967496 Wrapped")).close() << "" << false
        << RemoteFetcher::TransferError << "" << QByteArray();
    QTest::newRow("status 199, an interim answer")
        << Script().send(HttpServer::response(six, "199 Interim")) << "" << false << RemoteFetcher::TransferError
        << "interim answer (status 199)" << QByteArray();
    QTest::newRow("plain HTTP on https")
        << Script().send(HttpServer::response("<h1>400 Bad Request</h1>", "400 Bad Request")).close() << "" << true
        << RemoteFetcher::TransferError << "SSL handshake failed" << QByteArray();
}

// Each server is asked three times, for a file, into a device and for text;
// all must agree.
void tst_Hostile::servers()
{
    QFETCH(Script, script);
    QFETCH(QString, tls);
    QFETCH(bool, httpsUrl);
    QFETCH(RemoteFetcher::Result, result);
    QFETCH(QString, messagePart);
    QFETCH(QByteArray, fileAfter);

    HttpServer server(script);
    if (!tls.isEmpty())
        server.useTls(tls);
    else if (httpsUrl)
        server.answerAnything();
    QString url = server.url();
    if (httpsUrl)
        url.replace(QStringLiteral("http://"), QStringLiteral("https://"));

    QTemporaryDir dir;
    RemoteFetcher fetcher;
    QSignalSpy progress(&fetcher, &RemoteFetcher::sigProgress);
    QString message = QStringLiteral("untouched");
    QCOMPARE(fetcher.downloadFile(QStringLiteral("t.bin"), url, dir.path(), message), int(result));
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"t.bin"});
    QFile file(dir.filePath(QStringLiteral("t.bin")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), fileAfter);
    qint64 previous = 0;
    for (const QList<QVariant> &report : qAsConst(progress)) {
        QVERIFY(report.at(0).toLongLong() >= previous);
        previous = report.at(0).toLongLong();
    }
    QVERIFY(previous <= fileAfter.size() || result != RemoteFetcher::Success);

    QBuffer device;
    QVERIFY(device.open(QIODevice::WriteOnly));
    QString deviceMessage = QStringLiteral("untouched");
    RemoteFetcher::Outcome outcome;
    QCOMPARE(fetcher.downloadToDevice(&device, url, deviceMessage, &outcome), int(result));
    // A device gets only a 2xx answer's body; the rest goes to the outcome.
    const bool success = outcome.status() >= 200 && outcome.status() < 300;
    QCOMPARE(device.data(), success ? fileAfter : QByteArray());
    if (!success)
        QCOMPARE(outcome.errorBody(), fileAfter);

    QString info = QStringLiteral("untouched");
    QCOMPARE(fetcher.downloadInfo(info, url), int(result));
    if (result == RemoteFetcher::Success) {
        QCOMPARE(message, QStringLiteral("untouched"));
        QCOMPARE(deviceMessage, QStringLiteral("untouched"));
        QCOMPARE(info, QString::fromLatin1(fileAfter));
    } else {
        QVERIFY2(message.contains(messagePart), qPrintable(message));
        QVERIFY2(deviceMessage.contains(messagePart), qPrintable(deviceMessage));
        QVERIFY2(info.contains(messagePart), qPrintable(info));
    }
    QVERIFY(members(fetcher).allNull());
}

void tst_Hostile::closedBeforeLastChunk_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("toFile");

    // One piece, and bodies of many chunks under the file download's read bound.
    for (int size : {6, 200000, 900000}) {
        QTest::addRow("%d bytes to a file", size) << size << true;
        QTest::addRow("%d bytes as text", size) << size << false;
    }
}

// The server closes right after its last bytes, before the last chunk, so
// that the close often arrives in the same read: every round is cut.
void tst_Hostile::closedBeforeLastChunk()
{
    QFETCH(int, size);
    QFETCH(bool, toFile);

    if (!qtReportsCutBody())
        QSKIP("This Qt passes some bodies cut before their last chunk as complete (see the header)");
    QByteArray chunks;
    for (int sent = 0; sent < size; sent += 64 * 1024)
        chunks += HttpServer::chunk(QByteArray(qMin(64 * 1024, size - sent), 'c'));
    for (int round = 0; round < 40; ++round) {
        HttpServer server(Script().send(HttpServer::head("200 OK", "Transfer-Encoding: chunked\r\n") + chunks).close());
        RemoteFetcher fetcher;
        QString message;
        QTemporaryDir dir;
        const int result = toFile ? fetcher.downloadFile(QStringLiteral("t.bin"), server.url(), dir.path(), message)
                                  : fetcher.downloadInfo(message, server.url());
        QCOMPARE(result, int(RemoteFetcher::TransferError));
        QVERIFY2(message.contains(QLatin1String("closed")), qPrintable(message));
    }
}

void tst_Hostile::endRightAfterChunk_data()
{
    QTest::addColumn<bool>("reset");
    QTest::addColumn<bool>("toFile");

    for (const bool reset : {false, true}) {
        QTest::addRow("%s, to a file", reset ? "reset" : "close") << reset << true;
        QTest::addRow("%s, as text", reset ? "reset" : "close") << reset << false;
    }
}

// The connection ends right after a chunk, before the last one, when the
// reader has taken all before it: Qt's chunk reader then reads past the
// chunk's CRLF into the end of the connection and the reply, told nothing,
// would wait for the watchdog. The server holds until the chunk has reached
// the reply, then sends the CRLF and ends at once: a close (with the CRLF in
// one segment where the system can send them so) or a reset. Where the end
// can come apart from the CRLF, the reader may see the CRLF alone first and
// the fault not show, so each row is played several times.
void tst_Hostile::endRightAfterChunk()
{
    QFETCH(bool, reset);
    QFETCH(bool, toFile);

    if (!qtReportsCutBody())
        QSKIP("This Qt cannot tell such a body from a complete one (see the header)");
    Script script;
    script.hold().send(HttpServer::head("200 OK", "Transfer-Encoding: chunked\r\n")
                       + HttpServer::chunk("abcdef").chopped(2));
    if (reset)
        script.hold().send("\r\n").reset();
    else
        script.hold().cork().send("\r\n").close();
    for (int round = 0; round < 10; ++round) {
        HttpServer server(script);
        RemoteFetcher fetcher;
        int holds = 0;
        bool arrived = false;
        const auto releaseOnceArrived = [&] {
            if (holds == 2 && arrived)
                server.release();
        };
        connect(&server, &HttpServer::holding, this, [&] {
            // The first hold comes with the request, before any answer: the reply is there to watch.
            if (++holds == 1) {
                connect(members(fetcher).reply, &QIODevice::readyRead, this, [&] {
                    arrived = true;
                    releaseOnceArrived();
                });
                server.release();
            }
            releaseOnceArrived();
        });
        QTemporaryDir dir;
        QString message;
        const int result = toFile ? fetcher.downloadFile(QStringLiteral("t.bin"), server.url(), dir.path(), message)
                                  : fetcher.downloadInfo(message, server.url());
        QCOMPARE(result, int(RemoteFetcher::TransferError));
        QVERIFY2(message.contains(QLatin1String("closed")), qPrintable(message));
        if (toFile) {
            QFile file(dir.filePath(QStringLiteral("t.bin")));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("abcdef"));
        }
    }
}

void tst_Hostile::controlCharactersInUrl_data()
{
    QTest::addColumn<QString>("insert"); // put into the URL after "http://127.0.0.1"
    QTest::addColumn<QString>("text");

    const auto refused = [](const char *code, int position) {
        return QStringLiteral("The URL holds a control character (U+%1) at position %2; nothing is fetched.")
            .arg(QLatin1String(code))
            .arg(position);
    };
    // The parser drops a NUL: this would fetch from 127.0.0.1.
    QTest::newRow("NUL before another host")
        << QString(QChar(0)) + QStringLiteral(".trusted.example") << refused("0000", 17);
    QTest::newRow("CR") << QStringLiteral("\r") << refused("000D", 17);
    QTest::newRow("LF") << QStringLiteral("\n") << refused("000A", 17);
    QTest::newRow("ESC") << QStringLiteral("\x1b]0;title\x07") << refused("001B", 17);
    QTest::newRow("DEL") << QStringLiteral("\x7f") << refused("007F", 17);
    // C1 CSI, and counted in characters: the astral character before it is one.
    QTest::newRow("U+009B after an astral character")
        << QString::fromUtf8("\xf0\x9f\x98\x80\xc2\x9b") << refused("009B", 18);
}

// Refused by each call before anything is opened or sent: the next honest
// request is the server's first connection.
void tst_Hostile::controlCharactersInUrl()
{
    QFETCH(QString, insert);
    QFETCH(QString, text);

    HttpServer server(Script().send(HttpServer::response("honest")));
    QString url = server.url();
    url.insert(int(qstrlen("http://127.0.0.1")), insert);
    QTemporaryDir dir;
    QBuffer buffer;
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    RemoteFetcher fetcher;
    QString message;
    QCOMPARE(fetcher.downloadFile(QStringLiteral("t.bin"), url, dir.path(), message),
             int(RemoteFetcher::TransferError));
    QCOMPARE(message, text);
    QVERIFY(QDir(dir.path()).isEmpty());
    message.clear();
    QCOMPARE(fetcher.downloadToDevice(&buffer, url, message), int(RemoteFetcher::TransferError));
    QCOMPARE(message, text);
    QString info;
    QCOMPARE(fetcher.downloadInfo(info, url), int(RemoteFetcher::TransferError));
    QCOMPARE(info, text);
    QVERIFY(buffer.data().isEmpty());

    QCOMPARE(fetcher.downloadInfo(info, server.url()), int(RemoteFetcher::Success));
    QCOMPARE(info, QStringLiteral("honest"));
    QCOMPARE(server.connectionCount(), 1);
}

QTEST_GUILESS_MAIN(tst_Hostile)
#include "tst_hostile.moc"
