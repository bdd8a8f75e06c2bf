// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "fetchermembers.h"
#include "httpserver.h"
#include "remotefetcher.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <cstdio>
#include <fcntl.h>
#ifdef Q_OS_WIN
#include <io.h>
#include <sys/stat.h>
#endif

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
    void toDevice_data();
    void toDevice();
    void toDeviceRefused_data();
    void toDeviceRefused();
    void toDeviceFails_data();
    void toDeviceFails();
    void targetLostDuringTransfer_data();
    void targetLostDuringTransfer();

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
    // Refused before the open: these would open a stream of a.bin, or a
    // device, whatever the open then makes of them.
    QTest::newRow("Windows: stream") << "."
                                     << "a.bin:stream";
    QTest::newRow("Windows: default stream") << "."
                                             << "b.bin::$DATA";
    QTest::newRow("Windows: device with an extension") << "."
                                                       << "con.txt";
    QTest::newRow("Windows: COM1.bin") << "."
                                       << "COM1.bin";
    QTest::newRow("Windows: CONIN$") << "."
                                     << "CONIN$";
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
    QTest::addColumn<QString>("subdirectory"); // made in the temporary directory

    // A trailing separator is doubled, which the file system takes as one.
    QTest::newRow("trailing separator") << false << "/"
                                        << "";
    // Past Windows' MAX_PATH of 260 characters, which the end-of-transfer
    // check of the path must reach as the open did.
    const QString deep = QString(100, QLatin1Char('d'));
    QTest::newRow("path over 300 characters") << false << "" << deep + "/" + deep + "/" + deep;
#ifdef Q_OS_WIN
    // C:\dir joined with "/" and the name.
    QTest::newRow("Windows: backslashes") << true << ""
                                          << "";
    QTest::newRow("Windows: trailing backslash") << true << "\\"
                                                 << "";
#endif
}

void tst_DownloadFile::pathIsJoinedAsGiven()
{
    QFETCH(bool, nativeSeparators);
    QFETCH(QString, trailing);
    QFETCH(QString, subdirectory);

    HttpServer server(Script().send(HttpServer::response("body")));
    RemoteFetcher fetcher;
    QString message;
    const QString parent = subdirectory.isEmpty() ? m_dir->path() : m_dir->filePath(subdirectory);
    QVERIFY(QDir().mkpath(parent));
    const QString directory = (nativeSeparators ? QDir::toNativeSeparators(parent) : parent) + trailing;
    QCOMPARE(fetcher.downloadFile(QStringLiteral("a.bin"), server.url(), directory, message),
             int(RemoteFetcher::Success));
    QCOMPARE(fileContents(parent + QStringLiteral("/a.bin")), QByteArray("body"));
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

// Opens a new file as a host that creates its temporary exclusively would,
// and hands the descriptor to a QFile, which closes it.
static bool openExclusive(QFile &file, const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
#ifdef Q_OS_WIN
    const int fd = _open(native.constData(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
#endif
    return fd >= 0 && file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
}

enum class Device { FileFromDescriptor, Buffer };
Q_DECLARE_METATYPE(Device)

void tst_DownloadFile::toDevice_data()
{
    QTest::addColumn<Device>("device");
    QTest::addColumn<Script>("script");
    QTest::addColumn<RemoteFetcher::Result>("result");
    QTest::addColumn<QString>("messagePart"); // empty: message left as it was
    QTest::addColumn<QByteArray>("received"); // what follows the device's earlier content
    QTest::addColumn<QByteArray>("errorBody"); // what the outcome keeps of a body outside 2xx

    const QByteArray large = pattern(3 * 1024 * 1024 + 12345);
    const Script whole = Script().send(HttpServer::response(large));
    const Script cut = Script()
                           .send(HttpServer::head("200 OK", "Content-Length: 4000000\r\n") + large.left(1500000))
                           .pause(100)
                           .close();
    for (const Device device : {Device::FileFromDescriptor, Device::Buffer}) {
        const char *kind = device == Device::Buffer ? "buffer" : "file from descriptor";
        QTest::addRow("%s: several batches", kind)
            << device << whole << RemoteFetcher::Success << "" << large << QByteArray();
        QTest::addRow("%s: closed mid-body", kind)
            << device << cut << RemoteFetcher::TransferError << "closed" << large.left(1500000) << QByteArray();
        // An error or redirect page never reaches the device (a pipe the
        // host streams on); the outcome holds its first 64 KiB.
        QTest::addRow("%s: 404 page", kind)
            << device << Script().send(HttpServer::response("no such file", "404 Not Found"))
            << RemoteFetcher::TransferError << "server replied: Not Found" << QByteArray()
            << QByteArray("no such file");
        QTest::addRow("%s: large 500 page", kind)
            << device << Script().send(HttpServer::response(large, "500 Internal Server Error"))
            << RemoteFetcher::TransferError << "Internal Server Error" << QByteArray() << large.left(64 * 1024);
        QTest::addRow("%s: redirect page", kind)
            << device
            << Script().send(HttpServer::head("301 Moved Permanently", "Location: /elsewhere\r\nContent-Length: 9\r\n")
                             + "moved on!")
            << RemoteFetcher::TransferError << "redirects (301)" << QByteArray() << QByteArray("moved on!");
    }
}

// The body lands at the device's position, after what the host wrote
// itself, and the device stays open and the host's.
void tst_DownloadFile::toDevice()
{
    QFETCH(Device, device);
    QFETCH(Script, script);
    QFETCH(RemoteFetcher::Result, result);
    QFETCH(QString, messagePart);
    QFETCH(QByteArray, received);
    QFETCH(QByteArray, errorBody);

    HttpServer server(script);
    const QString path = m_dir->filePath(QStringLiteral("held.part"));
    QFile file;
    QBuffer buffer;
    QIODevice *target = &buffer;
    if (device == Device::FileFromDescriptor) {
        QVERIFY(openExclusive(file, path));
        target = &file;
    } else {
        QVERIFY(buffer.open(QIODevice::WriteOnly));
    }
    QCOMPARE(target->write("host's own:"), qint64(11));

    RemoteFetcher fetcher;
    QSignalSpy progress(&fetcher, &RemoteFetcher::sigProgress);
    QString message = QStringLiteral("untouched");
    RemoteFetcher::Outcome outcome;
    QCOMPARE(fetcher.downloadToDevice(target, server.url(), message, &outcome), int(result));
    QCOMPARE(outcome.errorBody(), errorBody);
    QCOMPARE(outcome.bytesDelivered(), qint64(received.size()));
    if (messagePart.isEmpty())
        QCOMPARE(message, QStringLiteral("untouched"));
    else
        QVERIFY2(message.contains(messagePart), qPrintable(message));
    QVERIFY(members(fetcher).allNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QVERIFY(target->isOpen());
    QCOMPARE(target->pos(), qint64(11 + received.size()));
    QCOMPARE(target->write("!"), qint64(1)); // still the host's to write to
    const QByteArray expected = "host's own:" + received + "!";
    if (device == Device::FileFromDescriptor) {
        file.close();
        QCOMPARE(fileContents(path), expected);
    } else {
        QCOMPARE(buffer.data(), expected);
    }
    QVERIFY(result != RemoteFetcher::Success || !progress.isEmpty());
}

enum class Unusable { Null, NotOpen, ReadOnly };
Q_DECLARE_METATYPE(Unusable)

void tst_DownloadFile::toDeviceRefused_data()
{
    QTest::addColumn<Unusable>("unusable");

    QTest::newRow("null") << Unusable::Null;
    QTest::newRow("not open") << Unusable::NotOpen;
    QTest::newRow("open for reading only") << Unusable::ReadOnly;
}

void tst_DownloadFile::toDeviceRefused()
{
    QFETCH(Unusable, unusable);

    HttpServer server(Script().send(HttpServer::response("body")));
    QBuffer buffer;
    if (unusable == Unusable::ReadOnly)
        QVERIFY(buffer.open(QIODevice::ReadOnly));
    RemoteFetcher fetcher;
    QString message;
    QCOMPARE(fetcher.downloadToDevice(unusable == Unusable::Null ? nullptr : &buffer, server.url(), message),
             int(RemoteFetcher::FileOpenError));
    QCOMPARE(message, QStringLiteral("File Open Error."));
    QVERIFY(members(fetcher).allNull());
    QCOMPARE(server.settledConnectionCount(), 0);
    QVERIFY(buffer.data().isEmpty());
}

// A device that takes a given number of bytes and then fails, as a full
// disk does, with a text of its own.
class FailingDevice : public QIODevice
{
public:
    explicit FailingDevice(qint64 room)
        : m_room(room)
    {
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 size) override
    {
        if (m_room <= 0) {
            setErrorString(QStringLiteral("The test device is full."));
            return -1;
        }
        const qint64 n = qMin(size, m_room);
        m_room -= n;
        return n;
    }

private:
    qint64 m_room;
};

enum class Mishap { WriteFails, ClosedFromSlot, DeletedFromSlot };
Q_DECLARE_METATYPE(Mishap)

void tst_DownloadFile::toDeviceFails_data()
{
    QTest::addColumn<Mishap>("mishap");
    QTest::addColumn<QString>("text");

    QTest::newRow("write fails") << Mishap::WriteFails << "The test device is full.";
    QTest::newRow("closed by the host during the call")
        << Mishap::ClosedFromSlot << "The device was closed or deleted during the transfer.";
    QTest::newRow("deleted by the host during the call")
        << Mishap::DeletedFromSlot << "The device was closed or deleted during the transfer.";
}

// The transfer stops at the first failure and says why; nothing is written
// to a device that is gone.
void tst_DownloadFile::toDeviceFails()
{
    QFETCH(Mishap, mishap);
    QFETCH(QString, text);

    const QByteArray body = pattern(600000);
    Script script;
    script.send(HttpServer::head("200 OK", "Content-Length: 600000\r\n"));
    for (int i = 0; i < 3; ++i)
        script.send(body.mid(i * 200000, 200000)).pause(150);
    HttpServer server(script.close());
    auto *device = new FailingDevice(mishap == Mishap::WriteFails ? 150000 : 1 << 30);
    QVERIFY(device->open(QIODevice::WriteOnly));
    QPointer<QIODevice> alive(device);
    RemoteFetcher fetcher;
    connect(&fetcher, &RemoteFetcher::sigProgress, this, [&] {
        if (mishap == Mishap::ClosedFromSlot && alive)
            alive->close();
        else if (mishap == Mishap::DeletedFromSlot)
            delete alive.data();
    });
    QString message;
    QCOMPARE(fetcher.downloadToDevice(device, server.url(), message), int(RemoteFetcher::TransferError));
    QCOMPARE(message, text);
    QVERIFY(members(fetcher).allNull());
    delete alive.data();
}

enum class Neighbour { Removes, RenamesAway, RenamesOtherOver, LinksOtherIn, RemovesDirectory, CannotRemove };
Q_DECLARE_METATYPE(Neighbour)

void tst_DownloadFile::targetLostDuringTransfer_data()
{
    QTest::addColumn<Neighbour>("neighbour");
    QTest::addColumn<QString>("text"); // empty: a success

    // Windows opens the target without delete sharing: while the call holds
    // it, no one can remove it or rename anything over it.
#ifdef Q_OS_WIN
    QTest::newRow("Windows: cannot be removed while held") << Neighbour::CannotRemove << "";
#else
    const QString removed = QStringLiteral("The target file was removed during the transfer: nothing is at the path.");
    const QString replaced
        = QStringLiteral("The target file was replaced during the transfer: the path names another file.");
    QTest::newRow("removed") << Neighbour::Removes << removed;
    QTest::newRow("renamed away") << Neighbour::RenamesAway << removed;
    QTest::newRow("another file renamed over it") << Neighbour::RenamesOtherOver << replaced;
    QTest::newRow("a link to another file in its place") << Neighbour::LinksOtherIn << replaced;
    QTest::newRow("its directory removed") << Neighbour::RemovesDirectory << removed;
#endif
}

// Someone who can write to the directory acts while the body arrives: the
// body went to a file the path no longer gives, so it is no success. What
// was put at the path is left as it is.
void tst_DownloadFile::targetLostDuringTransfer()
{
    QFETCH(Neighbour, neighbour);
    QFETCH(QString, text);

    const QByteArray body = pattern(400000);
    HttpServer server(Script()
                          .send(HttpServer::head("200 OK", "Content-Length: 400000\r\n") + body.left(200000))
                          .hold()
                          .send(body.mid(200000))
                          .close());
    QDir dir(m_dir->path());
    QVERIFY(dir.mkdir(QStringLiteral("sub")));
    const QString directory = m_dir->filePath(QStringLiteral("sub"));
    const QString path = directory + QStringLiteral("/t.bin");
    const QString moved = m_dir->filePath(QStringLiteral("moved.bin"));
    const QString other = m_dir->filePath(QStringLiteral("other.bin"));
    QFile otherFile(other);
    QVERIFY(otherFile.open(QIODevice::WriteOnly) && otherFile.write("the neighbour's") > 0);
    otherFile.close();
    connect(&server, &HttpServer::holding, this, [&] {
        switch (neighbour) {
        case Neighbour::Removes:
            QVERIFY(QFile::remove(path));
            break;
        case Neighbour::RenamesAway:
            QVERIFY(QFile::rename(path, moved));
            break;
        case Neighbour::RenamesOtherOver:
            QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()) == 0);
            break;
        case Neighbour::LinksOtherIn:
            QVERIFY(QFile::remove(path) && QFile::link(other, path));
            break;
        case Neighbour::RemovesDirectory:
            QVERIFY(QFile::remove(path) && dir.rmdir(QStringLiteral("sub")));
            break;
        case Neighbour::CannotRemove:
            QVERIFY(!QFile::remove(path));
            break;
        }
        server.release();
    });
    RemoteFetcher fetcher;
    QString message;
    QCOMPARE(fetcher.downloadFile(QStringLiteral("t.bin"), server.url(), directory, message),
             int(text.isEmpty() ? RemoteFetcher::Success : RemoteFetcher::TransferError));
    QCOMPARE(message, text);
    switch (neighbour) {
    case Neighbour::CannotRemove:
        QCOMPARE(fileContents(path), body);
        break;
    case Neighbour::RenamesAway:
        QCOMPARE(fileContents(moved), body); // the whole body, under the name it was given
        break;
    case Neighbour::RenamesOtherOver:
    case Neighbour::LinksOtherIn:
        QCOMPARE(fileContents(path), QByteArray("the neighbour's"));
        break;
    case Neighbour::Removes:
    case Neighbour::RemovesDirectory:
        QVERIFY(!QFile::exists(path));
        break;
    }
}

QTEST_GUILESS_MAIN(tst_DownloadFile)
#include "tst_downloadfile.moc"
