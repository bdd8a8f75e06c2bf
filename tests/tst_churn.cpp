// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "httpserver.h"
#include "remotefetcher.h"

#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>

#include <atomic>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#ifdef Q_OS_WIN
#include <windows.h>

#include <tlhelp32.h> // after windows.h, which it needs
#endif

// Qt's hook table for object creation and destruction (the one debugging
// tools use); indices 3 and 4 are the add and remove hooks in Qt 5.
extern Q_DECL_IMPORT quintptr qtHookData[];

namespace {
std::atomic<int> liveObjects{0};
void objectAdded(QObject *)
{
    ++liveObjects;
}
void objectRemoved(QObject *)
{
    --liveObjects;
}

// The threads of this process, as the system counts them.
int threadCount()
{
#ifdef Q_OS_WIN
    // /proc/self/task of a wine process would count the Unix threads under
    // wine, not what Windows holds: ask Windows (which wine answers too).
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    int count = 0;
    THREADENTRY32 entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == GetCurrentProcessId())
            ++count;
    }
    CloseHandle(snapshot);
    return count;
#else
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
#endif
}

// The bytes the allocator has handed out, in every thread's arena; -1 where
// it cannot tell.
qint64 heapInUse()
{
#ifdef __GLIBC__
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd); // hblkhd: the large blocks, mapped one by one
#else
    return -1;
#endif
}
} // namespace

// Hundreds of calls of every kind, with the host's deferred deletions run
// between them as an event loop would: after each call, the process holds
// exactly the objects and threads it held before.
class tst_Churn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void nothingOutlivesTheNextPass_data();
    void nothingOutlivesTheNextPass();
    void callsInOneSlot_data();
    void callsInOneSlot();
};

void tst_Churn::initTestCase()
{
    qtHookData[3] = reinterpret_cast<quintptr>(&objectAdded);
    qtHookData[4] = reinterpret_cast<quintptr>(&objectRemoved);
}

enum Kind { FileOk, FileHttpError, FileCannotOpen, InfoOk, InfoRefused };
Q_DECLARE_METATYPE(Kind)

void tst_Churn::nothingOutlivesTheNextPass_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("file, complete") << FileOk;
    QTest::newRow("file, 404") << FileHttpError;
    QTest::newRow("file, cannot open") << FileCannotOpen;
    QTest::newRow("text, complete") << InfoOk;
    QTest::newRow("text, refused") << InfoRefused;
}

void tst_Churn::nothingOutlivesTheNextPass()
{
    QFETCH(Kind, kind);

    const QByteArray status = kind == FileHttpError ? "404 Not Found" : "200 OK";
    HttpServer server(HttpServer::Script().send(HttpServer::response(QByteArray(20000, 'c'), status)));
    const QString url = kind == InfoRefused ? QStringLiteral("http://127.0.0.1:1/") : server.url();
    QTemporaryDir dir;
    const QString directory = kind == FileCannotOpen ? dir.filePath(QStringLiteral("missing")) : dir.path();
    const int expected = kind == FileOk || kind == InfoOk ? RemoteFetcher::Success
                         : kind == FileCannotOpen         ? RemoteFetcher::FileOpenError
                                                          : RemoteFetcher::TransferError;
    RemoteFetcher fetcher;

    const auto call = [&] {
        QString text;
        const int result = kind == InfoOk || kind == InfoRefused
                               ? fetcher.downloadInfo(text, url)
                               : fetcher.downloadFile(QStringLiteral("c.bin"), url, directory, text);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return result;
    };
    // The network library sets up some things of its own once, on first use.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(call(), expected);
    // Each manager's worker thread winds down, with the objects it holds, a
    // moment after the manager has gone, so what the process holds now may
    // still count the last one's: no call may leave more than that, and each
    // settled count is the bound for the next call. One object or thread
    // kept per call fails within two calls.
    int objects = liveObjects;
    int threads = threadCount();
    QVERIFY(threads > 1); // the count works: the network library has a thread of its own by now
    for (int i = 0; i < 100; ++i) {
        QCOMPARE(call(), expected);
        QTRY_VERIFY(liveObjects.load() <= objects);
        QTRY_VERIFY(threadCount() <= threads);
        objects = liveObjects;
        threads = threadCount();
    }
}

void tst_Churn::callsInOneSlot_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("file, complete") << FileOk;
    QTest::newRow("file, 404") << FileHttpError;
    QTest::newRow("text, complete") << InfoOk;
    QTest::newRow("text, refused") << InfoRefused;
}

// A host that calls again and again from one slot (a button handler working
// through a list) never lets its loop run deferred deletions until the slot
// returns: each call must give up its manager's thread and connections, and
// the body, itself, before it returns.
void tst_Churn::callsInOneSlot()
{
    QFETCH(Kind, kind);
    constexpr int Calls = 300;
    // Above 128 KiB: a body with a length up to that the network library
    // reads into one block that its reply holds until it is deleted.
    const QByteArray body(200 * 1024, 'b');

    const QByteArray status = kind == FileHttpError ? "404 Not Found" : "200 OK";
    HttpServer server(HttpServer::Script().send(HttpServer::response(body, status)));
    const QString url = kind == InfoRefused ? QStringLiteral("http://127.0.0.1:1/") : server.url();
    QTemporaryDir dir;
    const int expected = kind == FileOk || kind == InfoOk ? RemoteFetcher::Success : RemoteFetcher::TransferError;
    RemoteFetcher fetcher;

    const int threadsBefore = threadCount();
    const qint64 heapBefore = heapInUse();
    int wrong = 0;
    int mostThreads = 0;
    qint64 heapAtEnd = 0;
    QEventLoop hostLoop;
    QTimer::singleShot(0, &hostLoop, [&] {
        for (int i = 0; i < Calls; ++i) {
            QString text;
            const int result = kind == InfoOk || kind == InfoRefused
                                   ? fetcher.downloadInfo(text, url)
                                   : fetcher.downloadFile(QStringLiteral("c.bin"), url, dir.path(), text);
            if (result != expected)
                ++wrong;
            mostThreads = qMax(mostThreads, threadCount());
        }
        heapAtEnd = heapInUse();
        hostLoop.quit();
    });
    hostLoop.exec();

    QCOMPARE(wrong, 0);
    // The call's own thread and the network library's few shared ones, not
    // one a call.
    QVERIFY2(mostThreads <= threadsBefore + 4,
             qPrintable(QStringLiteral("%1 threads, %2 before").arg(mostThreads).arg(threadsBefore)));
    // What each call's objects hold until their deferred deletion is a few
    // KiB; a body or a batch buffer kept with them would be 60 MiB or more
    // over the calls.
    if (heapBefore >= 0)
        QVERIFY2(heapAtEnd - heapBefore < Calls * body.size() / 4,
                 qPrintable(QStringLiteral("%1 bytes more in use").arg(heapAtEnd - heapBefore)));
}

QTEST_GUILESS_MAIN(tst_Churn)
#include "tst_churn.moc"
