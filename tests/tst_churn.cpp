// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "httpserver.h"
#include "remotefetcher.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <atomic>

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

QTEST_GUILESS_MAIN(tst_Churn)
#include "tst_churn.moc"
