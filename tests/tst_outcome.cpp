// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "fetchermembers.h"
#include "httpserver.h"
#include "remotefetcher.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkReply>
#include <QtTest/QTest>

// Runs RemoteFetcher's downloads to a file, to a string and to a device against a scripted test
// server, and checks the result, the text and the Outcome they leave. Tests of single answers use
// fixed Scripts; the resume tests install a Resource as responder, which builds its answer from
// the request's Range and If-Range and from fields the test may change between tries. A resume
// needs its steps in order: bytes are put on the device first, then a ResumeFrom naming their
// count, validator and total starts the next download. The device's content is compared afterwards
// with known bytes, so a misplaced part or a splice of two versions shows.
Q_DECLARE_METATYPE(HttpServer::Script)
Q_DECLARE_METATYPE(RemoteFetcher::Outcome::Failure)
Q_DECLARE_METATYPE(RemoteFetcher::Outcome::Resume)
using Fields = QList<QPair<QByteArray, QByteArray>>;
// The alias is needed because the macro takes a single argument: the comma inside
// QPair<QByteArray, QByteArray> would split it in two.
Q_DECLARE_METATYPE(Fields)

using Script = HttpServer::Script;
using Outcome = RemoteFetcher::Outcome;

// Byte i is first + (i * 7) % 23, so the offsets run 0, 7, 14, 21, 5 and repeat after 23 bytes.
// From 'a' the bytes lie in 'a' to 'w', from 'A' in 'A' to 'W': two versions made this way share
// no byte value. At 100000 the offset is 18, not 0, so a body wrongly appended there from its
// start differs at once.
static QByteArray pattern(int size, char first)
{
    // The bytes are indeterminate until the loop has written every one of them.
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char(first + (i * 7) % 23);
    return data;
}

// Gives the value of the first field with that name, in any case. An absent field and one with an
// empty value both give an empty array, so callers cannot tell them apart.
static QByteArray requestHeader(const QByteArray &request, const QByteArray &name)
{
    for (const QByteArray &line : request.split('\n')) {
        // Only the first colon divides name from value, so a date such as "08:00:00" in If-Range
        // stays whole. Splitting at '\n' leaves a '\r' at the end of the line, which trimmed()
        // takes off the value.
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// A resource on the test server, answering Range and If-Range as a server
// should, or as the broken and careless ones do. The test changes it between
// tries.
struct Resource
{
    // Ways in which a 206 can disagree with the range asked for, the total, the version or its own
    // length. They take effect only where answer() serves a range; a 200 or a 416 is not altered.
    enum class Misrange { None, FromStart, OtherTotal, PartStopsShort, OtherEtag, RunsPast };

    // The tests initialise body, etag and lastModified by position, so these three must stay first
    // and in this order.
    QByteArray body;
    QByteArray etag; // empty: none sent
    QByteArray lastModified; // empty: none sent
    // One hour after the Last-Modified that resume() uses, so that date can vouch for a version.
    // Making the two equal takes that away.
    QByteArray date = "Mon, 07 Dec 2026 09:00:00 GMT"; // when each answer is sent
    bool servesRanges = true;
    bool evaluatesIfRange = true; // false: a range is served whatever If-Range says
    Misrange misrange = Misrange::None;
    // -1 means no cut, while 0 would close right after the headers. answer() sets it back to -1
    // once used, unless cutEvery is set, so by default the try after a cut gets its answer whole.
    int cutAfter = -1; // the next answer closes after that many body bytes
    bool cutEvery = false; // and every answer after it

    // Chooses between 416, 206 and 200 from the request and the current fields. It is not const: a
    // cut is used up by the answer it shortens. The 416 returns early and therefore neither
    // applies nor uses up a cut.
    Script answer(const QByteArray &request)
    {
        // Collected once and put into whichever answer is sent, the 416 included, so a client can
        // see the version even when it gets no body.
        QByteArray validators;
        if (!etag.isEmpty())
            validators += "ETag: " + etag + "\r\n";
        if (!lastModified.isEmpty())
            validators += "Last-Modified: " + lastModified + "\r\n";
        validators += "Date: " + date + "\r\n";
        const QByteArray range = requestHeader(request, "Range");
        const QByteArray ifRange = requestHeader(request, "If-Range");
        // If-Range is compared byte for byte with the ETag and the date. A stale one makes the
        // range be ignored and the whole body sent with a 200. This is decided before the range is
        // compared with the size, so a shrunk resource gives 200, not 416, when If-Range is
        // evaluated.
        const bool current = ifRange.isEmpty() || !evaluatesIfRange || ifRange == etag || ifRange == lastModified;
        QByteArray head;
        QByteArray content = body;
        // Only the open form "bytes=N-" counts as a range; any other form gets the whole body.
        if (servesRanges && range.startsWith("bytes=") && range.endsWith('-') && current) {
            // The 6 characters of "bytes=" and the final '-' are dropped: "bytes=100000-" has 13
            // characters, so mid(6, 6) gives "100000".
            const qint64 first = range.mid(6, range.size() - 7).toLongLong();
            const qint64 total = body.size();
            if (first >= total)
                return Script().send(HttpServer::head("416 Range Not Satisfiable",
                                                      validators + "Content-Range: bytes */" + QByteArray::number(total)
                                                          + "\r\nContent-Length: 0\r\n"));
            // The range's last byte is inclusive, as Content-Range writes it: from 100000 of
            // 300000 the honest header is "100000-299999/300000".
            qint64 from = first;
            qint64 last = total - 1;
            qint64 shownTotal = total;
            QByteArray tag = etag;
            // Each case bends one thing and leaves the rest consistent, so a refusal can be traced
            // to it. PartStopsShort, for instance, sends 199999 bytes with a matching
            // Content-Length, and only "100000-299998/300000" shows that the end is not reached.
            if (misrange == Misrange::FromStart)
                from = 0;
            else if (misrange == Misrange::OtherTotal)
                shownTotal = total + 1;
            else if (misrange == Misrange::PartStopsShort)
                last = total - 2;
            else if (misrange == Misrange::OtherEtag)
                validators.replace(etag, "\"other\"");
            // The + 1 is there because last is inclusive: 299999 - 100000 + 1 = 200000 bytes. It
            // uses the bent values, so FromStart really sends the body from byte 0.
            content = body.mid(int(from), int(last - from + 1));
            // Without a length the part ends with the connection, after
            // whatever the server adds.
            const QByteArray length = misrange == Misrange::RunsPast
                                          ? QByteArray()
                                          : "Content-Length: " + QByteArray::number(content.size()) + "\r\n";
            // Content-Range still names the true end, which leaves it as the only sign that these
            // bytes do not belong to the resource.
            if (misrange == Misrange::RunsPast)
                content += "past the end";
            head = HttpServer::head("206 Partial Content", validators + "Content-Range: bytes "
                                                               + QByteArray::number(from) + '-'
                                                               + QByteArray::number(last) + '/'
                                                               + QByteArray::number(shownTotal) + "\r\n" + length);
        } else {
            // Reached without a range, with one the server does not serve, or with a stale
            // If-Range: content is still the whole body.
            head = HttpServer::head("200 OK",
                                    validators + "Content-Length: " + QByteArray::number(body.size()) + "\r\n");
        }
        Script script;
        // The head was built for the full content, so a cut answer announces more than it sends
        // and the client sees the connection close too early.
        if (cutAfter >= 0) {
            script.send(head + content.left(cutAfter)).close();
            if (!cutEvery)
                cutAfter = -1;
        } else {
            script.send(head + content).close();
        }
        return script;
    }
};

// The three kinds of target a download can have; call() maps each to its pair of overloads.
enum class Call { File, Text, Device };
Q_DECLARE_METATYPE(Call)

// What the outcome says of an answer and of a failure, for each call.
class tst_Outcome : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init() and cleanup() around every data row, and a "_data" function once before
    // the test it is named after.
    void init();
    void cleanup();
    void kinds_data();
    void kinds();
    void answer();
    void headersBounded_data();
    void headersBounded();
    void resume_data();
    void resume();
    void resumeCannotRewind();
    void resumeWherePositioned_data();
    void resumeWherePositioned();

private:
    int call(Call how, const QString &url, QString &text, Outcome *outcome);
    // Replaced by init(), so no row finds a file that another row wrote.
    QScopedPointer<QTemporaryDir> m_dir;
    QByteArray m_deviceData; // what the last call by Call::Device wrote
};

// reset() also deletes the previous row's QTemporaryDir, which removes that directory and its
// files.
void tst_Outcome::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

// Objects given to deleteLater() wait for an event loop to delete them. The null receiver means
// those of all objects, so none outlives the row that made it.
void tst_Outcome::cleanup()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// One call by each overload: with an outcome, and (outcome null) without.
int tst_Outcome::call(Call how, const QString &url, QString &text, Outcome *outcome)
{
    // A new fetcher for each call, so the two calls that kinds() compares cannot influence each
    // other through it.
    RemoteFetcher fetcher;
    switch (how) {
    case Call::File:
        return outcome ? fetcher.downloadFile(QStringLiteral("t.bin"), url, m_dir->path(), text, outcome)
                       : fetcher.downloadFile(QStringLiteral("t.bin"), url, m_dir->path(), text);
    case Call::Text:
        return outcome ? fetcher.downloadInfo(text, url, outcome) : fetcher.downloadInfo(text, url);
    case Call::Device: {
        // Emptied first so that what is checked afterwards was written by this call alone. The
        // buffer works on the member itself, which keeps the bytes once the buffer is gone.
        m_deviceData.clear();
        QBuffer buffer(&m_deviceData);
        buffer.open(QIODevice::WriteOnly);
        return outcome ? fetcher.downloadToDevice(&buffer, url, text, outcome)
                       : fetcher.downloadToDevice(&buffer, url, text);
    }
    }
    // Not reached for any of the three enumerators, each of which returns inside the switch.
    return 0;
}

void tst_Outcome::kinds_data()
{
    QTest::addColumn<Call>("how");
    QTest::addColumn<Script>("script"); // empty: nothing listens at the port
    QTest::addColumn<RemoteFetcher::Result>("result");
    QTest::addColumn<Outcome::Failure>("failure");
    QTest::addColumn<int>("networkError");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("errorBody");

    const QByteArray page = "<h1>Not here</h1>";
    const Script notFound = Script().send(HttpServer::response(page, "404 Not Found"));
    // Announces 1000 bytes, sends 400 and closes, which the client can only take as a lost
    // connection.
    const Script cut
        = Script().send(HttpServer::head("200 OK", "Content-Length: 1000\r\n") + QByteArray(400, 'c')).close();
    const Script ok = Script().send(HttpServer::response("whole"));
    // Consistent in itself, 5 bytes for the range 0-4 of 10: the one thing wrong with it is that
    // the request had no Range.
    const Script partial = Script().send(
        HttpServer::head("206 Partial Content", "Content-Range: bytes 0-4/10\r\nContent-Length: 5\r\n") + "whole");
    // Five answers for each of the three calls, with equal expectations, since the outcome must
    // not depend on where the body goes.
    for (const Call how : {Call::File, Call::Text, Call::Device}) {
        const char *name = how == Call::File ? "file" : how == Call::Text ? "text" : "device";
        QTest::addRow("%s: 200", name) << how << ok << RemoteFetcher::Success << Outcome::None
                                       << int(QNetworkReply::NoError) << 200 << QByteArray();
        // No answer arrives, so the status stays 0.
        QTest::addRow("%s: refused", name)
            << how << Script() << RemoteFetcher::TransferError << Outcome::ConnectionRefused
            << int(QNetworkReply::ConnectionRefusedError) << 0 << QByteArray();
        // The status line did arrive before the loss, so 200 is reported beside the failure.
        QTest::addRow("%s: closed mid-body", name)
            << how << cut << RemoteFetcher::TransferError << Outcome::ConnectionLost
            << int(QNetworkReply::RemoteHostClosedError) << 200 << QByteArray();
        // A part of a resource that no one asked a part of.
        QTest::addRow("%s: 206 to a whole request", name)
            << how << partial << RemoteFetcher::TransferError << Outcome::BadAnswer << int(QNetworkReply::NoError)
            << 206 << QByteArray();
        // The server's page is expected in errorBody, apart from the text the call returns.
        QTest::addRow("%s: 404", name) << how << notFound << RemoteFetcher::TransferError << Outcome::HttpError
                                       << int(QNetworkReply::ContentNotFoundError) << 404 << page;
    }
}

// Each call gives the same result and text with an outcome as without, and
// the outcome's kind, error and status, whichever call it was.
void tst_Outcome::kinds()
{
    QFETCH(Call, how);
    QFETCH(Script, script);
    QFETCH(RemoteFetcher::Result, result);
    QFETCH(Outcome::Failure, failure);
    QFETCH(int, networkError);
    QFETCH(int, status);
    QFETCH(QByteArray, errorBody);

    HttpServer server(script);
    // Taken while the server still listens; the refused rows close it next and then call a port
    // where nothing answers.
    const QString url = server.url();
    if (script.steps().isEmpty())
        server.close();

    // Both texts start with the same marker, so comparing them also shows if one overload
    // overwrites its text where the other leaves it alone.
    QString plainText = QStringLiteral("untouched");
    const int plain = call(how, url, plainText, nullptr);
    QString text = QStringLiteral("untouched");
    Outcome outcome;
    QCOMPARE(call(how, url, text, &outcome), plain);
    QCOMPARE(text, plainText);
    QCOMPARE(plain, int(result));
    QCOMPARE(outcome.failure(), failure);
    QCOMPARE(outcome.networkError(), networkError);
    QCOMPARE(outcome.status(), status);
    QCOMPARE(outcome.errorBody(), errorBody);
    QCOMPARE(outcome.url(), QUrl(url));
    // "whole", the body of the successful rows, has 5 bytes.
    if (result == RemoteFetcher::Success)
        QCOMPARE(outcome.bytesDelivered(), qint64(5));
    // No body but a 200's reaches a device.
    if (how == Call::Device && status != 200)
        QCOMPARE(m_deviceData, QByteArray());
}

// What the outcome holds of an answer: the status line, the headers, the
// lengths and validators; the URL without its password, a redirect's target
// resolved against it.
void tst_Outcome::answer()
{
    HttpServer server;
    // The reason phrase is unusual on purpose, to show that it comes from the answer and not from
    // a table by status. X-Twice is sent twice in different case to test how equal names are
    // joined.
    server.setScript("/file", Script().send(HttpServer::head("200 Fine Thanks",
                                                             "Content-Length: 3\r\nETag: \"abc\"\r\nLast-Modified: "
                                                             "Tue, 01 Dec 2026 10:00:00 GMT\r\nX-Twice: a\r\n"
                                                             "x-twice: b\r\n")
                                            + "xyz"));
    server.setScript("/moved", Script().send(HttpServer::head(
                                   "307 Temporary Redirect", "Location: ../other/place?q=1\r\nContent-Length: 0\r\n")));
    // The credentials go into the URL so that the checks below can follow where they turn up.
    QUrl withPassword(server.url(QStringLiteral("/file")));
    withPassword.setUserName(QStringLiteral("user"));
    withPassword.setPassword(QStringLiteral("secret"));

    RemoteFetcher fetcher;
    QString info;
    Outcome outcome;
    QCOMPARE(fetcher.downloadInfo(info, withPassword.toString(), &outcome), int(RemoteFetcher::Success));
    QCOMPARE(info, QStringLiteral("xyz"));
    QCOMPARE(outcome.status(), 200);
    QCOMPARE(outcome.reasonPhrase(), QStringLiteral("Fine Thanks"));
    QCOMPARE(outcome.etag(), QByteArray("\"abc\""));
    QCOMPARE(outcome.lastModified(), QByteArray("Tue, 01 Dec 2026 10:00:00 GMT"));
    // Fields of the same name are joined with ", " in the order sent, and the lookup ignores case.
    QCOMPARE(outcome.header("x-TWICE"), QByteArray("a, b"));
    QCOMPARE(outcome.header("Content-Length"), QByteArray("3"));
    QVERIFY(!outcome.headersTruncated());
    // For a 200 the length of this answer and that of the resource are the same; in a 206 they can
    // differ.
    QCOMPARE(outcome.announcedLength(), qint64(3));
    QCOMPARE(outcome.resourceLength(), qint64(3));
    QCOMPARE(outcome.bytesDelivered(), qint64(3));
    QCOMPARE(outcome.redirectTarget(), QUrl());
    // Only the password is dropped; the user name stays.
    QCOMPARE(outcome.url().password(), QString());
    QCOMPARE(outcome.url().userName(), QStringLiteral("user"));

    // A copy is independent of the next call's outcome.
    const Outcome earlier = outcome;
    QUrl moved = withPassword;
    // The path needs a directory for "../" to climb out of: from /dir/moved, "../other/place"
    // resolves to /other/place.
    moved.setPath(QStringLiteral("/dir/moved"));
    server.setScript("/dir/moved",
                     Script().send(HttpServer::head("307 Temporary Redirect",
                                                    "Location: ../other/place?q=1\r\nContent-Length: 0\r\n")));
    QString message;
    // The redirect is reported and not followed. The same fetcher and outcome are used again, so
    // anything left from the first answer would show.
    QCOMPARE(fetcher.downloadInfo(message, moved.toString(), &outcome), int(RemoteFetcher::TransferError));
    QCOMPARE(outcome.failure(), Outcome::Redirect);
    QCOMPARE(outcome.status(), 307);
    // The target is relative, so it takes over scheme, host, port and user name from the request,
    // but not the password.
    QUrl target = moved.adjusted(QUrl::RemovePassword);
    target.setPath(QStringLiteral("/other/place"));
    target.setQuery(QStringLiteral("q=1"));
    QCOMPARE(outcome.redirectTarget(), target);
    QVERIFY(!message.contains(QStringLiteral("secret")));
    // This answer sent no ETag: the first one's must be gone here, yet still be present in the
    // copy.
    QCOMPARE(outcome.etag(), QByteArray());
    QCOMPARE(earlier.status(), 200);
    QCOMPARE(earlier.etag(), QByteArray("\"abc\""));
}

// A server's headers are kept up to a bound, in order, and the outcome says
// when it left some out.
void tst_Outcome::headersBounded_data()
{
    QTest::addColumn<Fields>("sent"); // after "Connection: close"

    // Each field counts 1009 or 1010 bytes, its name included. With the 15 of "Connection: close",
    // 64 of them make 64645 bytes; one more would make 65655, past 65536.
    Fields large;
    for (int i = 0; i < 90; ++i)
        large.append({"X-Large-" + QByteArray::number(i), QByteArray(1000, 'v')});
    // Within what Qt 6 takes at all: past 100 fields it stalls the reply.
    QTest::newRow("past 64 KiB") << large;
#if QT_VERSION_MAJOR == 5
    // Far below 64 KiB in all, so only the count can stop it: "Connection" and the first 99 of
    // these make 100.
    Fields many;
    for (int i = 0; i < 150; ++i)
        many.append({"X-Field-" + QByteArray::number(i), QByteArray::number(i)});
    QTest::newRow("past 100 fields") << many;
#endif
}

// A server's headers are kept in order up to 100 fields and 64 KiB of names
// and values, and the outcome says when it left some out.
void tst_Outcome::headersBounded()
{
    QFETCH(Fields, sent);

    QByteArray headers;
    for (const auto &field : sent)
        headers += field.first + ": " + field.second + "\r\n";
    // Content-Length goes last, behind the bound, so it is among the fields left out. The download
    // must succeed all the same.
    HttpServer server(Script().send(HttpServer::head("200 OK", headers + "Content-Length: 2\r\n") + "ok"));
    RemoteFetcher fetcher;
    QString info;
    Outcome outcome;
    QCOMPARE(fetcher.downloadInfo(info, server.url(), &outcome), int(RemoteFetcher::Success));
    Fields expected{{"Connection", "close"}};
    // "Connection" has 10 characters and "close" has 5; colons, spaces and line ends are not
    // counted.
    int bytes = 15;
    for (const auto &field : sent) {
        bytes += field.first.size() + field.second.size();
        // The first field that does not fit ends the list, even if a later, smaller one would fit.
        // Exactly 65536 bytes are still within the bound.
        if (expected.size() == 100 || bytes > 64 * 1024)
            break;
        expected.append(field);
    }
    // Makes sure the row really goes past a bound; otherwise the test would prove nothing about
    // leaving fields out.
    QVERIFY(expected.size() < sent.size());
    QCOMPARE(outcome.headers(), expected);
    QVERIFY(outcome.headersTruncated());
    QCOMPARE(outcome.header("Content-Length"), QByteArray());
}

// What differs on the server. WeakEtagOnly, DateOnly and SameSecond already shape the validators
// of the first answer; the others take effect between the two tries.
enum class Change { None, NewVersion, Shrunk, NoRanges, WeakEtagOnly, DateOnly, SameSecond, CutAgain };
Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(Resource::Misrange)
enum class Device { File, Buffer };
Q_DECLARE_METATYPE(Device)
enum class Held { Cut, Whole }; // what the first try left on the device
Q_DECLARE_METATYPE(Held)

void tst_Outcome::resume_data()
{
    QTest::addColumn<Held>("held");
    QTest::addColumn<Change>("change");
    QTest::addColumn<Resource::Misrange>("misrange");
    QTest::addColumn<bool>("restartAllowed");
    QTest::addColumn<RemoteFetcher::Result>("result");
    QTest::addColumn<Outcome::Failure>("failure");
    QTest::addColumn<Outcome::Resume>("resumed");
    QTest::addColumn<QByteArray>("range"); // the request's Range; empty: none sent
    // "v1", "v2": that version whole; "held": what the first try left; "cut":
    // that and up to 50 000 bytes more of the same version
    QTest::addColumn<QString>("ends");

    using M = Resource::Misrange;
    // 100000 of 300000 bytes are held, so the range starts at 100000, the first byte not yet
    // there.
    QTest::newRow("continues the same version")
        << Held::Cut << Change::None << M::None << false << RemoteFetcher::Success << Outcome::None << Outcome::Appended
        << QByteArray("bytes=100000-") << "v1";
    QTest::newRow("continued, cut again")
        << Held::Cut << Change::CutAgain << M::None << false << RemoteFetcher::TransferError << Outcome::ConnectionLost
        << Outcome::Appended << QByteArray("bytes=100000-") << "cut";
    // Without an ETag, If-Range carries the Last-Modified date, which is an hour older than the
    // answer's Date.
    QTest::newRow("continues by date") << Held::Cut << Change::DateOnly << M::None << false << RemoteFetcher::Success
                                       << Outcome::None << Outcome::Appended << QByteArray("bytes=100000-") << "v1";
    // Modified in the second the first answer left, then again in that
    // second: the date is the same, the resource is not.
    QTest::newRow("changed within the date's second")
        << Held::Cut << Change::SameSecond << M::None << true << RemoteFetcher::Success << Outcome::None
        << Outcome::Restarted << QByteArray() << "v2";
    // If-Range names "v1" while the server has "v2", so a 200 brings the whole new version, which
    // replaces the held bytes.
    QTest::newRow("changed, restart allowed")
        << Held::Cut << Change::NewVersion << M::None << true << RemoteFetcher::Success << Outcome::None
        << Outcome::Restarted << QByteArray("bytes=100000-") << "v2";
    // The same 200, but it must not be written: the held bytes stay for the host to decide about.
    QTest::newRow("changed, no restart") << Held::Cut << Change::NewVersion << M::None << false
                                         << RemoteFetcher::TransferError << Outcome::ResumeRefused << Outcome::Refused
                                         << QByteArray("bytes=100000-") << "held";
    QTest::newRow("no ranges, restart allowed")
        << Held::Cut << Change::NoRanges << M::None << true << RemoteFetcher::Success << Outcome::None
        << Outcome::Restarted << QByteArray("bytes=100000-") << "v1";
    QTest::newRow("no ranges, no restart")
        << Held::Cut << Change::NoRanges << M::None << false << RemoteFetcher::TransferError << Outcome::ResumeRefused
        << Outcome::Refused << QByteArray("bytes=100000-") << "held";
    // Without a validator a range could splice two versions: none is asked for.
    QTest::newRow("weak ETag only, restart allowed")
        << Held::Cut << Change::WeakEtagOnly << M::None << true << RemoteFetcher::Success << Outcome::None
        << Outcome::Restarted << QByteArray() << "v1";
    // A restart is allowed here and in the rows below, yet the answer is refused: a 206 that does
    // not fit offers no whole resource to restart with.
    QTest::newRow("206 from another start")
        << Held::Cut << Change::None << M::FromStart << true << RemoteFetcher::TransferError << Outcome::ResumeRefused
        << Outcome::Refused << QByteArray("bytes=100000-") << "held";
    QTest::newRow("206 of another total")
        << Held::Cut << Change::None << M::OtherTotal << true << RemoteFetcher::TransferError << Outcome::ResumeRefused
        << Outcome::Refused << QByteArray("bytes=100000-") << "held";
    QTest::newRow("206 that stops short of the end")
        << Held::Cut << Change::None << M::PartStopsShort << true << RemoteFetcher::TransferError
        << Outcome::ResumeRefused << Outcome::Refused << QByteArray("bytes=100000-") << "held";
    QTest::newRow("206 of another ETag") << Held::Cut << Change::None << M::OtherEtag << true
                                         << RemoteFetcher::TransferError << Outcome::ResumeRefused << Outcome::Refused
                                         << QByteArray("bytes=100000-") << "held";
    // The range ends at the total; the bytes after it belong to no version.
    QTest::newRow("206 that runs past its range")
        << Held::Cut << Change::None << M::RunsPast << true << RemoteFetcher::TransferError << Outcome::BadAnswer
        << Outcome::Appended << QByteArray("bytes=100000-") << "v1";
    // All 300000 bytes are held, so the range starts just past the end. The 416 shows a total of
    // 300000, equal to what is held, and that makes it a success without a body.
    QTest::newRow("416, already whole") << Held::Whole << Change::None << M::None << false << RemoteFetcher::Success
                                        << Outcome::None << Outcome::AlreadyComplete << QByteArray("bytes=300000-")
                                        << "v1";
    // The resource shrank on a server that serves a range whatever If-Range
    // says: its 416 shows another total, not a complete download.
    QTest::newRow("416 of a shrunk resource")
        << Held::Whole << Change::Shrunk << M::None << true << RemoteFetcher::TransferError << Outcome::ResumeRefused
        << Outcome::Refused << QByteArray("bytes=300000-") << "held";
    // The same resource, shrunk, on a server that honours If-Range.
    QTest::newRow("shrunk, restart allowed")
        << Held::Whole << Change::NewVersion << M::None << true << RemoteFetcher::Success << Outcome::None
        << Outcome::Restarted << QByteArray("bytes=300000-") << "v2";
}

// A download cut short, then resumed after the row's change on the server:
// a 0 leaves exactly one version whole, anything else leaves what was held.
void tst_Outcome::resume()
{
    QFETCH(Held, held);
    QFETCH(Change, change);
    QFETCH(Resource::Misrange, misrange);
    QFETCH(bool, restartAllowed);
    QFETCH(RemoteFetcher::Result, result);
    QFETCH(Outcome::Failure, failure);
    QFETCH(Outcome::Resume, resumed);
    QFETCH(QByteArray, range);
    QFETCH(QString, ends);

    const QByteArray v1 = pattern(300000, 'a');
    // Half the size where the row replaces the version: more than a cut try holds, less than a
    // whole one. SameSecond keeps 300000, so the length cannot give the change away.
    const QByteArray v2 = pattern(change == Change::Shrunk || change == Change::NewVersion ? 150000 : 300000, 'A');
    // Each row runs on both devices, with a resource, server and fetcher of its own each time.
    for (const Device device : {Device::File, Device::Buffer}) {
        Resource resource{v1, "\"v1\"", "Mon, 07 Dec 2026 08:00:00 GMT"};
        if (change == Change::DateOnly || change == Change::SameSecond)
            resource.etag.clear();
        // With Date equal to Last-Modified, the resource may change again within that second and
        // keep its date, so the date identifies no version.
        if (change == Change::SameSecond)
            resource.date = resource.lastModified;
        if (change == Change::WeakEtagOnly) {
            // A weak ETag does not promise equal bytes. The date is cleared too, or it could serve
            // as the validator instead.
            resource.etag = "W/\"v1\"";
            resource.lastModified.clear();
        }
        resource.cutAfter = held == Held::Cut ? 100000 : -1;
        HttpServer server;
        // Captured by reference, so the changes made below reach the next answer. The resource is
        // declared before the server and so outlives it.
        server.setResponder([&resource](const QByteArray &request) { return resource.answer(request); });
        QFile file(m_dir->filePath(device == Device::File ? QStringLiteral("r.part") : QStringLiteral("unused")));
        QBuffer buffer;
        QIODevice *target = &buffer;
        if (device == Device::File) {
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            target = &file;
        } else {
            QVERIFY(buffer.open(QIODevice::WriteOnly));
        }
        RemoteFetcher fetcher;
        QString message;
        Outcome first;
        const int firstResult = fetcher.downloadToDevice(target, server.url(), message, &first);
        QCOMPARE(firstResult, int(held == Held::Cut ? RemoteFetcher::TransferError : RemoteFetcher::Success));
        const QByteArray heldBytes = held == Held::Cut ? v1.left(100000) : v1;
        // The second try writes at this position, so it must be where the held bytes end.
        QCOMPARE(target->pos(), qint64(heldBytes.size()));

        // Only the body changes; the validators stay the same, so nothing in the headers tells the
        // versions apart.
        if (change == Change::SameSecond)
            resource.body = v2;
        if (change == Change::NewVersion || change == Change::Shrunk) {
            resource.body = v2;
            resource.etag = "\"v2\"";
            resource.lastModified = "Tue, 08 Dec 2026 08:00:00 GMT";
        }
        // Set only now; the first try asks for the whole resource and does not depend on it.
        resource.servesRanges = change != Change::NoRanges;
        resource.evaluatesIfRange = change != Change::Shrunk;
        resource.misrange = misrange;
        // Every time: Qt 6 may send the request again after a close that
        // came before it handed on any of the body.
        if (change == Change::CutAgain) {
            resource.cutAfter = 50000;
            resource.cutEvery = true;
        }
        // The first outcome supplies what identifies the version, the second argument how many of
        // its bytes are on the device.
        RemoteFetcher::ResumeFrom from(first, heldBytes.size());
        from.setRestartAllowed(restartAllowed);
        Outcome outcome;
        message.clear();
        const int got = fetcher.downloadToDevice(target, server.url(), from, message, &outcome);
        QVERIFY2(got == int(result), qPrintable(message));
        QCOMPARE(outcome.failure(), failure);
        QCOMPARE(outcome.resume(), resumed);
        QCOMPARE(requestHeader(server.lastRequest(), "Range"), range);
        // If-Range goes out only together with Range: a request for the whole resource must carry
        // neither.
        QCOMPARE(requestHeader(server.lastRequest(), "If-Range"), range.isEmpty() ? QByteArray() : from.validator());
        QVERIFY(members(fetcher).allNull());
        // cleanup() runs only after both devices are done, so each pass deletes its own deferred
        // objects while its server and device still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        const QByteArray expected = ends == QLatin1String("v1") ? v1 : ends == QLatin1String("v2") ? v2 : heldBytes;
        QByteArray content;
        if (device == Device::File) {
            // Closing writes out what is still buffered, so the file is read back as it is on
            // disk.
            file.close();
            QVERIFY(file.open(QIODevice::ReadOnly));
            content = file.readAll();
        } else {
            content = buffer.data();
        }
        if (ends == QLatin1String("cut")) {
            // How much of the second part arrives before the close is noticed varies, so the size
            // is bounded: at least the 100000 held, at most 100000 + 50000.
            QVERIFY2(content.size() >= heldBytes.size() && content.size() <= 150000,
                     QByteArray::number(content.size()));
            QVERIFY(content == v1.left(content.size()));
        } else {
            // The size is compared first because its failure names two numbers; the content check
            // only says yes or no.
            QCOMPARE(content.size(), expected.size());
            QVERIFY(content == expected);
        }
        // Only bytes written by the second try count: 200000 when appended, the whole version when
        // restarted, 0 when it was already complete. After a failure it is whatever the device
        // gained, which is 0 for a refusal.
        if (result == RemoteFetcher::Success)
            QCOMPARE(outcome.bytesDelivered(), qint64(resumed == Outcome::Appended    ? v1.size() - heldBytes.size()
                                                      : resumed == Outcome::Restarted ? expected.size()
                                                                                      : 0));
        else
            QCOMPARE(outcome.bytesDelivered(), qint64(content.size() - heldBytes.size()));
        if (change == Change::NewVersion && result != RemoteFetcher::Success) {
            // What a host needs to decide to start again.
            QCOMPARE(outcome.status(), 200);
            QCOMPARE(outcome.etag(), QByteArray("\"v2\""));
            QCOMPARE(outcome.resourceLength(), qint64(v2.size()));
        }
    }
}

// A pipe-like device cannot be rewound: a whole resource sent to it is
// refused, whatever the host allows, and nothing reaches it.
class SequentialBuffer : public QBuffer
{
public:
    // Nothing else changes: bytes still land in QBuffer's array, so data() shows whatever got
    // through.
    bool isSequential() const override { return true; }
};

void tst_Outcome::resumeCannotRewind()
{
    Resource resource{pattern(1000, 'a'), "\"v1\"", {}};
    // The range is ignored and a 200 with all 1000 bytes comes back, which could only be used by
    // going back to the start.
    resource.servesRanges = false;
    HttpServer server;
    server.setResponder([&resource](const QByteArray &request) { return resource.answer(request); });
    SequentialBuffer pipe;
    QVERIFY(pipe.open(QIODevice::WriteOnly));
    QCOMPARE(pipe.write("held"), qint64(4));
    // Built from plain values instead of an earlier outcome: 4 bytes held, the validator, and a
    // total of 1000. Validator and total match the resource.
    RemoteFetcher::ResumeFrom from(4, "\"v1\"", 1000);
    // With the restart allowed, the device is the only ground left for refusing.
    from.setRestartAllowed(true);
    RemoteFetcher fetcher;
    QString message;
    Outcome outcome;
    QCOMPARE(fetcher.downloadToDevice(&pipe, server.url(), from, message, &outcome), int(RemoteFetcher::TransferError));
    QCOMPARE(outcome.failure(), Outcome::ResumeRefused);
    QCOMPARE(outcome.resume(), Outcome::Refused);
    QCOMPARE(pipe.data(), QByteArray("held"));
}

// Where the device stands when the resume begins; the number of held bytes given to the fetcher is
// 100000 in all three cases.
enum class Opened { Appending, AtStart, BeforeTail };
Q_DECLARE_METATYPE(Opened)

void tst_Outcome::resumeWherePositioned_data()
{
    QTest::addColumn<Opened>("opened");
    QTest::addColumn<RemoteFetcher::Result>("result");

    // Append mode puts the position at the end of the file, which is 100000, just where the part
    // begins.
    QTest::newRow("opened for appending") << Opened::Appending << RemoteFetcher::Success;
    // QIODevice::ReadWrite alone starts at 0: the part would overwrite what is held.
    QTest::newRow("opened at its start") << Opened::AtStart << RemoteFetcher::TransferError;
    // Bytes after the position would stay after the part.
    QTest::newRow("at the offset, before more") << Opened::BeforeTail << RemoteFetcher::TransferError;
}

// A 206 is written at the device's position, which must be where the held
// bytes end: anywhere else the device is refused and left as it was.
void tst_Outcome::resumeWherePositioned()
{
    QFETCH(Opened, opened);
    QFETCH(RemoteFetcher::Result, result);

    const QByteArray v1 = pattern(300000, 'a');
    Resource resource{v1, "\"v1\"", {}};
    HttpServer server;
    server.setResponder([&resource](const QByteArray &request) { return resource.answer(request); });
    // The tail makes the file 350000 bytes long. A part written at 100000 would end at 300000 and
    // leave 50000 bytes of 'x' behind it.
    const QByteArray before = v1.left(100000) + (opened == Opened::BeforeTail ? QByteArray(250000, 'x') : QByteArray());
    QFile file(m_dir->filePath(QStringLiteral("r.part")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(before), qint64(before.size()));
    file.close();
    // Neither mode truncates, so the held bytes survive the opening. ReadWrite starts at 0, and
    // BeforeTail then moves to 100000.
    QVERIFY(file.open(opened == Opened::Appending ? QIODevice::Append : QIODevice::ReadWrite));
    if (opened == Opened::BeforeTail)
        QVERIFY(file.seek(100000));

    RemoteFetcher fetcher;
    QString message;
    Outcome outcome;
    // Offset, validator and total all fit the resource, so the server sends a correct 206 and only
    // the device's position and size decide the result.
    QCOMPARE(fetcher.downloadToDevice(&file, server.url(), RemoteFetcher::ResumeFrom(100000, "\"v1\"", 300000), message,
                                      &outcome),
             int(result));
    file.close();
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    if (result == RemoteFetcher::Success) {
        QVERIFY(content == v1);
    } else {
        QCOMPARE(outcome.failure(), Outcome::ResumeRefused);
        QCOMPARE(outcome.resume(), Outcome::Refused);
        // The whole file is compared, so neither the held bytes nor the tail may have been
        // touched.
        QVERIFY(content == before);
    }
}

// Makes a main() with a QCoreApplication, which gives the network code its event loop without
// needing a display.
QTEST_GUILESS_MAIN(tst_Outcome)
#include "tst_outcome.moc"
