// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "fetchermembers.h"
#include "httpserver.h"
#include "remotefetcher.h"

#include <QtCore/QMetaMethod>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

// Pins down what a host program can rely on in RemoteFetcher without a completed download: its
// meta-object, its two naming helpers and the exact wording of the messages it writes. The
// meta-object and naming checks need no server. The message check runs one row at a time: a
// scripted HttpServer or a special URL provokes a failure, a blocking fetch runs into it, and the
// return code, text and outcome are compared together. Two of its rows act from inside the running
// call, through a slot on the progress signal.
Q_DECLARE_METATYPE(HttpServer::Script)
Q_DECLARE_METATYPE(RemoteFetcher::Outcome::Failure)

using Script = HttpServer::Script;

// The class's meta-object, its naming utilities and the texts it writes
// itself: what a host links against, calls and may compare.
class tst_Surface : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void objectIdentity();
    void metaMethods();
    // QTest finds the rows by name: the function with the _data suffix runs first and fills the
    // table for its namesake, so the two must be renamed together.
    void getNameByUrl_data();
    void getNameByUrl();
    void getRandomName();
    void ownTexts_data();
    void ownTexts();
};

// QTest calls this after every test function, and after each row of a table. No event loop runs in
// between, so objects passed to deleteLater() would pile up; a null receiver delivers the pending
// deletions for all objects of this thread.
void tst_Surface::cleanup()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_Surface::objectIdentity()
{
    // Made on the heap so that the function can destroy it while the spy is still watching.
    auto fetcher = new RemoteFetcher;
    QSignalSpy progress(fetcher, &RemoteFetcher::sigProgress);
    QVERIFY(members(*fetcher).allNull());
    QCOMPARE(fetcher->parent(), nullptr);
    QCOMPARE(qobject_cast<RemoteFetcher *>(static_cast<QObject *>(fetcher)), fetcher);
    QVERIFY(fetcher->inherits("RemoteFetcher"));
    QVERIFY(fetcher->inherits("QObject"));
    QCOMPARE(fetcher->metaObject()->className(), "RemoteFetcher");
    // Comparing addresses shows that QObject is the direct base, with no class in between, which
    // inherits() alone would not tell.
    QCOMPARE(fetcher->metaObject()->superClass(), &QObject::staticMetaObject);
    // The deletion comes before the count, so the check also covers the destructor: destroying an
    // idle object must not report progress.
    delete fetcher;
    QCOMPARE(progress.count(), 0);
}

void tst_Surface::metaMethods()
{
    const QMetaObject &meta = RemoteFetcher::staticMetaObject;
    // methodOffset() is the index of the first method the class adds itself, so the difference
    // leaves out what QObject brings. The loop below relies on this being exactly 3.
    QCOMPARE(meta.methodCount() - meta.methodOffset(), 3);
    // A count equal to its offset means that the class adds nothing of its own to what it
    // inherits.
    QCOMPARE(meta.propertyCount(), meta.propertyOffset());
    QCOMPARE(meta.enumeratorCount(), meta.enumeratorOffset());
    QCOMPARE(meta.classInfoCount(), 0);
    QCOMPARE(meta.constructorCount(), 0);

    // Compared by position, so the entries must follow moc's order: signals first, then slots,
    // each in order of declaration.
    const struct
    {
        const char *signature;
        QMetaMethod::MethodType type;
        QMetaMethod::Access access;
    } expected[] = {
        // moc records qint64 by its underlying name
        {"sigProgress(qlonglong,qlonglong)", QMetaMethod::Signal, QMetaMethod::Public},
        {"slotHttpReadyRead()", QMetaMethod::Slot, QMetaMethod::Private},
        {"slotDownloadProgress(qlonglong,qlonglong)", QMetaMethod::Slot, QMetaMethod::Private},
    };
    for (int i = 0; i < 3; ++i) {
        const QMetaMethod method = meta.method(meta.methodOffset() + i);
        QCOMPARE(method.methodSignature(), QByteArray(expected[i].signature));
        QCOMPARE(method.methodType(), expected[i].type);
        QCOMPARE(method.access(), expected[i].access);
        QCOMPARE(method.returnType(), int(QMetaType::Void));
        // Skips the slot without parameters. The names are those written in the class declaration,
        // so renaming a parameter there fails this check.
        if (method.parameterCount() == 2)
            QCOMPARE(method.parameterNames(), (QList<QByteArray>{"bytesReceived", "bytesTotal"}));
    }
}

void tst_Surface::getNameByUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");

    QTest::newRow("plain") << "http://example.com/files/setup.exe"
                           << "setup.exe";
    // Only the path counts: the slashes in the query and the fragment do not split it, and %20 is
    // decoded to a space.
    QTest::newRow("escape, query, fragment") << "https://example.com/files/my%20setup.exe?lang=en&x=/y.zip#part/2"
                                             << "my setup.exe";
    // Decoding comes before the split: "/a%2Fb.txt" becomes "/a/b.txt", whose last part is
    // "b.txt". The result therefore holds no slash.
    QTest::newRow("encoded slash is a separator") << "http://h/a%2Fb.txt"
                                                  << "b.txt";
    QTest::newRow("no extension") << "http://h/download/latest"
                                  << "latest";
    // From here to the empty string, the path has nothing after its last slash, or there is no
    // path at all, so the fixed fallback name is expected.
    QTest::newRow("root path") << "http://example.com/"
                               << "package.gz";
    QTest::newRow("empty path") << "http://example.com"
                                << "package.gz";
    QTest::newRow("trailing slash") << "http://example.com/files/"
                                    << "package.gz";
    QTest::newRow("empty string") << ""
                                  << "package.gz";
    // Without a scheme or a host, the whole text is taken as the path.
    QTest::newRow("relative text") << "just-a-name.bin"
                                   << "just-a-name.bin";
    // The expected literal is split after \xbc because a hex escape takes in every hex digit that
    // follows, and the "be" of "ber.txt" would count as such.
    QTest::newRow("non-ASCII") << "http://h/%C3%BCber.txt"
                               << QString::fromUtf8("\xc3\xbc"
                                                    "ber.txt");
}

void tst_Surface::getNameByUrl()
{
    QFETCH(QString, url);
    QFETCH(QString, name);
    QCOMPARE(RemoteFetcher().getNameByUrl(url), name);
}

void tst_Surface::getRandomName()
{
    const RemoteFetcher fetcher;
    // Ten lowercase hex digits allow 16^10, about 1.1 * 10^12, names. If they are drawn evenly, a
    // repeat among 200 has odds of roughly 2 in 10^8, so the size check below does not fail by
    // chance.
    const QRegularExpression form(QStringLiteral("^[0-9a-f]{10}$"));
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString name = fetcher.getRandomName();
        QVERIFY2(form.match(name).hasMatch(), qPrintable(name));
        seen.insert(name);
    }
    QCOMPARE(seen.size(), 200);
}

// How a row brings its text about: by a plain call of one of the two methods, or by what a
// sigProgress slot does while downloadFile() is running. The two slot cases need a script that
// leads to a progress report.
enum class Provoke { DownloadFile, DownloadInfo, DeleteFromSlot, CallAgainFromSlot };
Q_DECLARE_METATYPE(Provoke)

// Every fixed text the library writes, whole, as a host would compare it,
// and the failure kind that comes with it in the outcome.
// (All other texts are the network library's or the file system's.) One is
// missing: "Connection closed after N of M bytes.", for a body shorter than
// its Content-Length that the network library passed as complete. Qt 5 never
// does so, and Qt 6 only now and then, as the close races the body's end.
void tst_Surface::ownTexts_data()
{
    QTest::addColumn<Provoke>("provoke");
    QTest::addColumn<Script>("script");
    QTest::addColumn<QString>("url"); // empty for the server's
    QTest::addColumn<QString>("directory"); // in a fresh temporary directory
    QTest::addColumn<RemoteFetcher::Result>("result");
    QTest::addColumn<QString>("text");
    QTest::addColumn<RemoteFetcher::Outcome::Failure>("failure");
    using Outcome = RemoteFetcher::Outcome;

    // The first progress report comes with the second piece.
    const Script twoPieces = Script()
                                 .send(HttpServer::head("200 OK", "Content-Length: 2000\r\n") + QByteArray(1000, 'x'))
                                 .pause(300)
                                 .send(QByteArray(1000, 'x'));
    // Nothing creates "missing" inside the temporary directory, so the file cannot be opened
    // there; "." in the other rows is the directory itself.
    QTest::newRow("cannot open") << Provoke::DownloadFile << Script() << ""
                                 << "missing" << RemoteFetcher::FileOpenError << "File Open Error."
                                 << Outcome::LocalFile;
    // An empty script never answers, so this row lasts as long as the real watchdog, about 10 s.
    QTest::newRow("time-out") << Provoke::DownloadFile << Script() << ""
                              << "." << RemoteFetcher::TimedOut << "Connection time out." << Outcome::TimedOut;
    // The object dies inside its own call, yet the call must still return a code and fill in the
    // text and outcome, which belong to the caller.
    QTest::newRow("deleted during the call")
        << Provoke::DeleteFromSlot << twoPieces << ""
        << "." << RemoteFetcher::TransferError << "Operation canceled" << Outcome::Cancelled;
    QTest::newRow("second call") << Provoke::CallAgainFromSlot << twoPieces << ""
                                 << "." << RemoteFetcher::TransferError
                                 << "A transfer is already running on this object." << Outcome::NotStarted;
    QTest::newRow("scheme") << Provoke::DownloadInfo << Script() << "ftp://127.0.0.1/file"
                            << "." << RemoteFetcher::TransferError
                            << "Unsupported URL scheme \"ftp\": only http and https are fetched." << Outcome::BadUrl;
    QTest::newRow("Content-Length")
        << Provoke::DownloadInfo
        << Script().send(HttpServer::head("200 OK", "Content-Length: crap\r\n") + "abc").close() << ""
        << "." << RemoteFetcher::TransferError << "Invalid Content-Length \"crap\" in the server's answer."
        << Outcome::BadAnswer;
    QTest::newRow("interim answer") << Provoke::DownloadInfo << Script().send("HTTP/1.1 103 Early Hints\r\n\r\n") << ""
                                    << "." << RemoteFetcher::TransferError
                                    << "The server sent only an interim answer (status 103), no final one."
                                    << Outcome::BadAnswer;
    // The status is read as a number, so "099" shows up as 99 in the text.
    QTest::newRow("status outside 2xx") << Provoke::DownloadInfo
                                        << Script().send(HttpServer::response("abc", "099 Almost")) << ""
                                        << "." << RemoteFetcher::TransferError
                                        << "The server answered with status 99, which is not a success (2xx)."
                                        << Outcome::BadAnswer;
    // Refused at the headers: the body never comes.
    QTest::newRow("too large for a text")
        << Provoke::DownloadInfo << Script().send(HttpServer::head("200 OK", "Content-Length: 16777217\r\n")) << ""
        << "." << RemoteFetcher::TransferError
        << "The body is too large to be held as text (over 16777216 bytes, the limit of a text fetch)."
        << Outcome::TooLarge;
    // The target is never meant to be contacted: following it would end in some other text than
    // the one expected here.
    QTest::newRow("redirect") << Provoke::DownloadInfo
                              << Script().send(HttpServer::head(
                                     "302 Found", "Location: http://127.0.0.1:1/new\r\nContent-Length: 0\r\n"))
                              << ""
                              << "." << RemoteFetcher::TransferError
                              << "The server redirects (302) to http://127.0.0.1:1/new; redirects are not followed."
                              << Outcome::Redirect;
}

void tst_Surface::ownTexts()
{
    QFETCH(Provoke, provoke);
    QFETCH(Script, script);
    QFETCH(QString, url);
    QFETCH(QString, directory);
    QFETCH(RemoteFetcher::Result, result);
    QFETCH(QString, text);
    QFETCH(RemoteFetcher::Outcome::Failure, failure);

    // Must exist before the URL is settled, since rows with an empty URL take the server's own.
    HttpServer server(script);
    if (url.isEmpty())
        url = server.url();
    QTemporaryDir dir;
    // The QPointer turns null when the slot deletes the object, so the final delete then does
    // nothing instead of freeing it twice.
    QPointer<RemoteFetcher> fetcher = new RemoteFetcher;
    int got = 0;
    QString gotText;
    RemoteFetcher::Outcome outcome; // of the call that gives the row's text
    RemoteFetcher::Outcome outerOutcome;
    // Emitter and receiver share a thread, so the slot runs directly, inside the call that reports
    // the progress.
    connect(fetcher, &RemoteFetcher::sigProgress, this, [&] {
        if (provoke == Provoke::DeleteFromSlot) {
            delete fetcher;
        } else if (provoke == Provoke::CallAgainFromSlot && gotText.isEmpty()) {
            // Entered while the outer downloadFile() is still on the stack. The refusal fills
            // gotText, which keeps later progress reports from calling again.
            got = fetcher->downloadInfo(gotText, url, &outcome);
        }
    });
    QString outerText;
    if (provoke == Provoke::DownloadInfo) {
        got = fetcher->downloadInfo(gotText, url, &outcome);
    } else {
        // When the slot makes a second call, the outer one gets an outcome of its own, so that it
        // cannot overwrite the inner one that the row is about.
        const int outer = fetcher->downloadFile(QStringLiteral("t.bin"), url, dir.filePath(directory), outerText,
                                                provoke == Provoke::CallAgainFromSlot ? &outerOutcome : &outcome);
        // In the second-call row the slot has already set got and gotText, and the outer call's
        // values must not replace them.
        if (provoke != Provoke::CallAgainFromSlot) {
            got = outer;
            gotText = outerText;
        }
    }
    QCOMPARE(got, int(result));
    // Had no progress report come, the second-call row would still have an empty gotText and fail
    // here.
    QCOMPARE(gotText, text);
    QCOMPARE(outcome.failure(), failure);
    delete fetcher;
}

QTEST_GUILESS_MAIN(tst_Surface)
#include "tst_surface.moc"
