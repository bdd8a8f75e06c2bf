// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "fetchermembers.h"
#include "httpserver.h"
#include "processrun.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

Q_DECLARE_METATYPE(HttpServer::Script)

using Script = HttpServer::Script;

// Downloads in a real host process, for what a test cannot do to its own
// process: leave the event loops while a call blocks, or fail its writes;
// and for what the host does to the fetcher from its slot during a call, so
// that a call that never returns, or a crash, fails one row only.
class tst_HostCalls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void inHostProcess_data();
    void inHostProcess();
};

// The transfer was stopped before its end: the server saw the client hang up.
static const int CutShort = -1;
// The size of the file that --existing-target puts at the target beforehand.
static const qint64 ExistingSize = 4321;

void tst_HostCalls::inHostProcess_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<QStringList>("hostArgs");
    QTest::addColumn<RemoteFetcher::Result>("result");
    QTest::addColumn<QString>("message");
    QTest::addColumn<qint64>("fileSize");
    QTest::addColumn<QStringList>("callsFromSlot"); // "RESULT TEXT" of each call the host made from its slot
    QTest::addColumn<int>("connections"); // how many the server saw, or CutShort

#ifdef Q_OS_UNIX // the host needs setrlimit and setuid (tests/CMakeLists.txt says so on Windows)
    // A write past the limit fails with EFBIG: the file holds what fitted,
    // and the host stops listening instead of waiting for the rest. (The
    // first piece is large enough to be written before the pause.)
    QTest::newRow("write fails") << Script()
                                        .send(HttpServer::head("200 OK", "Content-Length: 900000\r\n")
                                              + QByteArray(600000, 'y'))
                                        .pause(5000)
                                        .send(QByteArray(300000, 'y'))
                                 << QStringList{"--file-size-limit", "65536"} << RemoteFetcher::TransferError
                                 << "File too large" << qint64(65536) << QStringList() << CutShort;
    // Run without root, so that the directory's mode applies; nothing is sent.
    QTest::newRow("read-only directory") << Script().send(HttpServer::response("unused"))
                                         << QStringList{"--as-nobody", "--read-only-dir"}
                                         << RemoteFetcher::FileOpenError << "File Open Error." << qint64(-1)
                                         << QStringList() << 0;
#endif

    // The host deletes the fetcher from its progress slot, at once or by
    // deleteLater(), which the call's own loop runs: the call ends at once,
    // touching nothing of the object, and the file keeps what had arrived.
    // (The progress report comes with the second piece.)
    const Script slowBody = Script()
                                .send(HttpServer::head("200 OK", "Content-Length: 1000000\r\n") + QByteArray(1000, 'x'))
                                .pause(300)
                                .send(QByteArray(1000, 'x'))
                                .pause(5000);
    // A transfer the host's exit cut short is no success; what arrived stays.
    // The host exits from its progress slot, which runs in the call's loop as
    // a host timer would.
    QTest::newRow("host exits its loops")
        << slowBody << QStringList{"--on-progress", "exit"} << RemoteFetcher::TransferError << "Operation canceled"
        << qint64(2000) << QStringList() << CutShort;
    QTest::newRow("delete from the progress slot")
        << slowBody << QStringList{"--on-progress", "delete"} << RemoteFetcher::TransferError << "Operation canceled"
        << qint64(2000) << QStringList() << CutShort;
    QTest::newRow("deleteLater from the progress slot")
        << slowBody << QStringList{"--on-progress", "deleteLater"} << RemoteFetcher::TransferError
        << "Operation canceled" << qint64(2000) << QStringList() << CutShort;
    QTest::newRow("deleteLater from another thread")
        << slowBody << QStringList{"--on-progress", "deleteLater-from-thread"} << RemoteFetcher::TransferError
        << "Operation canceled" << qint64(2000) << QStringList() << CutShort;
    // A second call on the same object while one runs is refused at once;
    // the running download goes on to its end.
    const QString busy = QStringLiteral("-4 A transfer is already running on this object.");
    QTest::newRow("second call from the progress slot")
        << Script()
               .send(HttpServer::head("200 OK", "Content-Length: 2000\r\n") + QByteArray(1000, 'x'))
               .pause(300)
               .send(QByteArray(1000, 'x'))
        << QStringList{"--on-progress", "call-again"} << RemoteFetcher::Success << "" << qint64(2000)
        << QStringList{busy, busy} << 1;

    // Calls a host can make that cannot run: each is refused at once, with
    // nothing sent and the target untouched (here an existing file).
    const Script unused = Script().send(HttpServer::response("unused"));
    QTest::newRow("no application object")
        << unused << QStringList{"--no-application", "--existing-target"} << RemoteFetcher::TransferError
        << "There is no QCoreApplication: RemoteFetcher needs one to run its event loop." << ExistingSize
        << QStringList() << 0;
    QTest::newRow("call from another thread")
        << unused << QStringList{"--from-thread", "--existing-target"} << RemoteFetcher::TransferError
        << "Called from a thread that is not the object's own: RemoteFetcher must be called on the thread it "
           "belongs to."
        << ExistingSize << QStringList() << 0;
    QTest::newRow("call after exit()")
        << unused << QStringList{"--after-exit", "--existing-target"} << RemoteFetcher::TransferError
        << "The thread's event loops are quitting (after an exit() of the application or the thread): no transfer "
           "is started."
        << ExistingSize << QStringList() << 0;
    // A fetcher of a worker thread's own works there, and the host exits
    // afterwards (a Qt 6 host on Windows that had built a TLS configuration
    // on the worker hung at exit; the process must end within the ceiling).
    QTest::newRow("call on a worker thread's own fetcher, then exit")
        << Script().send(HttpServer::response("worker")) << QStringList{"--in-worker"} << RemoteFetcher::Success << ""
        << qint64(6) << QStringList() << 1;
#ifdef Q_OS_WIN // where the test CA is in the system's ROOT store (wine-run.sh)
    QTest::newRow("HTTPS call on a worker thread's own fetcher, then exit")
        << Script().send(HttpServer::response("worker")) << QStringList{"--in-worker", "--tls"}
        << RemoteFetcher::Success << "" << qint64(6) << QStringList() << 1;
#endif
    // By then the application's loop has returned, and a call's loop runs.
    QTest::newRow("call from aboutToQuit()") << unused << QStringList{"--on-about-to-quit", "--existing-target"}
                                             << RemoteFetcher::Success << "" << qint64(6) << QStringList() << 1;

    // A text the process cannot allocate, well below the size limit, is an
    // error like any other, and the object stays usable. (Its first download
    // goes to /dev/null.)
#ifdef Q_OS_UNIX // the host needs setrlimit (tests/CMakeLists.txt says so on Windows)
    // At the size limit the body fits in 30 MiB, its text (32 MiB) does not.
    const QByteArray body(16 * 1024 * 1024, 'a');
    QTest::newRow("text beyond what the process can allocate")
        << Script().send(HttpServer::response(body)) << QStringList{"--text", "--memory-limit", "30"}
        << RemoteFetcher::TransferError
        << "The body is too large to be held as text (16777216 bytes, more than this process can allocate)."
        << qint64(-1) << QStringList{"-4 Unsupported URL scheme \"ftp\": only http and https are fetched."} << 2;
#endif
}

void tst_HostCalls::inHostProcess()
{
    QFETCH(Script, script);
    QFETCH(QStringList, hostArgs);
    QFETCH(RemoteFetcher::Result, result);
    QFETCH(QString, message);
    QFETCH(qint64, fileSize);
    QFETCH(QStringList, callsFromSlot);
    QFETCH(int, connections);
#ifdef __SANITIZE_ADDRESS__
    if (hostArgs.contains(QStringLiteral("--memory-limit")))
        QSKIP("AddressSanitizer reserves terabytes of address space: a host under an address-space limit cannot start");
#endif

    HttpServer server(script);
    if (hostArgs.removeAll(QStringLiteral("--tls")))
        server.useTls(QStringLiteral("server"));
    QTemporaryDir dir;
    QString target = dir.path();
    if (hostArgs.removeAll(QStringLiteral("--read-only-dir"))) {
        QVERIFY(QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFile::ExeOther | QFile::ReadOther));
        target = dir.filePath(QStringLiteral("ro"));
        QVERIFY(QDir().mkdir(target));
        QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                                  | QFileDevice::ExeOther));
    }
    if (hostArgs.removeAll(QStringLiteral("--existing-target"))) {
        QFile existing(QDir(target).filePath(QStringLiteral("out.bin")));
        QVERIFY(existing.open(QIODevice::WriteOnly)
                && existing.write(QByteArray(int(ExistingSize), 'o')) == ExistingSize);
    }
    QProcess host;
    host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QCOMPARE(runToEnd(host, QStringLiteral(FETCHHOST),
                      QStringList{server.url(), target, QStringLiteral("out.bin")} + hostArgs, 20000),
             0);

    // A Windows host's standard output ends its lines with CR LF.
    QStringList lines
        = QString::fromUtf8(host.readAllStandardOutput()).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
    QCOMPARE(lines.value(0), QString::number(int(result)));
    QCOMPARE(lines.value(1), message);
    QCOMPARE(lines.mid(2, callsFromSlot.size()), callsFromSlot);
    const QFileInfo file(QDir(target).filePath(QStringLiteral("out.bin")));
    QCOMPARE(file.exists() ? file.size() : -1, fileSize);
    QCOMPARE(QDir(target).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             fileSize >= 0 ? QStringList{"out.bin"} : QStringList());
    if (connections == CutShort)
        QTRY_COMPARE(server.hungUpEarlyCount(), 1); // the call stopped the transfer
    else
        QCOMPARE(server.connectionCount(), connections);
}

QTEST_GUILESS_MAIN(tst_HostCalls)
#include "tst_hostcalls.moc"
