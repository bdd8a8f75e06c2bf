// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "redirectchain.h"
#include "redirecttarget.h"
#include "retrypolicy.h"
#include "widthtable.h"

#include <remotefetcher.h>

#include <QtTest/QTest>

// The parts of remotefetch that decide from a text or a number, called
// directly: how the library's redirect text is read, which redirect is
// followed with which URL, which failure is tried again and when, and how
// wide a character is.
class tst_RemoteFetchParts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs the private slots as tests and pairs each with the slot of the same name plus
    // "_data", which supplies its rows. Rename both together, or the test loses its rows and
    // QFETCH finds no data.
    void redirectTarget_data();
    void redirectTarget();
    void redirectChain_data();
    void redirectChain();
    void transient_data();
    void transient();
    void retryDelay_data();
    void retryDelay();
    void width_data();
    void width();
};

// Each row holds a message and the status and URL expected from it. A message that does not count
// as a redirect is expected to give status 0 and an empty URL.
void tst_RemoteFetchParts::redirectTarget_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("status"); // 0: not a redirect
    QTest::addColumn<QString>("url");

    const QString ending = QStringLiteral("; redirects are not followed.");
    QTest::newRow("302 with a Location") << "The server redirects (302) to http://h/new/setup.exe" + ending << 302
                                         << "http://h/new/setup.exe";
    // Status 304 still counts as a redirect here, with an empty URL, so an empty URL alone does
    // not mean "not a redirect".
    QTest::newRow("no Location") << "The server answered with status 304 and no Location" + ending << 304 << "";
    QTest::newRow("the ending inside the URL")
        << "The server redirects (307) to http://h/a" + ending + "b" + ending << 307 << "http://h/a" + ending + "b";
    QTest::newRow("spaces, a query, non-ASCII") << "The server redirects (301) to https://h:8443/a b/ü?x=1 2#f" + ending
                                                << 301 << "https://h:8443/a b/ü?x=1 2#f";
    // The URL has to be read across the line break. A regular expression whose dot stops at a
    // newline would fail this row.
    QTest::newRow("a line break in the URL")
        << "The server redirects (303) to http://h/a\nb" + ending << 303 << "http://h/a\nb";
    QTest::newRow("an HTTP error") << QStringLiteral("server replied: Not Found") << 0 << "";
    QTest::newRow("quoted inside another text")
        << "Error transferring http://h/The server redirects (302) to http://evil/" + ending + " - server replied: Gone"
        << 0 << "";
    // The wording fits in full, but 200 lies outside 300 to 399, so the number has to be checked
    // as well as the text.
    QTest::newRow("not a 3xx status") << "The server redirects (200) to http://h/" + ending << 0 << "";
    QTest::newRow("no ending") << QStringLiteral("The server redirects (302) to http://h/") << 0 << "";
}

void tst_RemoteFetchParts::redirectTarget()
{
    QFETCH(QString, message);
    QFETCH(int, status);
    QFETCH(QString, url);

    const RedirectTarget target = RedirectTarget::fromMessage(message);
    QCOMPARE(target.status, status);
    // isRedirect() has to agree with the status in every row, including the 304 row that has no
    // URL.
    QCOMPARE(target.isRedirect(), status != 0);
    QCOMPARE(target.url, url);
}

// A chain from first through the targets, in turn, with at most limit
// hops; the last target's outcome is checked.
void tst_RemoteFetchParts::redirectChain_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QStringList>("targets");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("refusal"); // how the last one's refusal starts, empty if followed
    QTest::addColumn<QString>("current"); // the URL asked for after the last one, if followed

    QTest::newRow("same origin: credentials along") << "http://u:p@h/a" << QStringList{"http://u@h/b"} << 20 << ""
                                                    << "http://u:p@h/b";
    QTest::newRow("explicit default port: the same origin")
        << "http://u:p@h/a" << QStringList{"http://h:80/b"} << 20 << ""
        << "http://u:p@h:80/b";
    // The user name that the target itself carries is dropped too, not just the password of the
    // first URL.
    QTest::newRow("another host: credentials dropped")
        << "http://u:p@h/a" << QStringList{"http://u@other/b"} << 20 << ""
        << "http://other/b";
    QTest::newRow("another port: dropped") << "http://u:p@h:8080/a" << QStringList{"http://h:8081/b"} << 20 << ""
                                           << "http://h:8081/b";
    // The host is the same, but a change of scheme alone makes another origin, so the credentials
    // do not go along even to https.
    QTest::newRow("http to https: dropped") << "http://u:p@h/a" << QStringList{"https://h/b"} << 20 << ""
                                            << "https://h/b";
    QTest::newRow("https to http: refused") << "https://h/a" << QStringList{"http://h/a"} << 20
                                            << "not following the redirect from https to http: http://h/a"
                                            << "";
    QTest::newRow("to file: refused") << "http://h/a" << QStringList{"file:///etc/passwd"} << 20
                                      << "not following the redirect to file:///etc/passwd"
                                      << "";
    QTest::newRow("no host: refused") << "http://h/a" << QStringList{"http:/b"} << 20
                                      << "not following the redirect to http:/b"
                                      << "";
    QTest::newRow("back to the first: a loop")
        << "http://h/a" << QStringList{"http://h/b", "http://h:80/a#x"} << 20 << "redirect loop: http://h:80/a#x"
        << "";
    // The repeated URL is two hops back, so comparing with the current URL alone would miss the
    // loop. All URLs visited so far count.
    QTest::newRow("the same query twice: a loop")
        << "http://h/a" << QStringList{"http://h/b?x=1", "http://h/c", "http://h/b?x=1"} << 20 << "redirect loop"
        << "";
    QTest::newRow("another query: no loop") << "http://h/a?x=1" << QStringList{"http://h/a?x=2"} << 20 << ""
                                            << "http://h/a?x=2";
    QTest::newRow("at the limit") << "http://h/a" << QStringList{"http://h/b", "http://h/c"} << 2 << ""
                                  << "http://h/c";
    // With a limit of 2, the hops to /b and /c are followed and the third, to /d, is refused. The
    // row before this one stops at exactly 2 and passes.
    QTest::newRow("past the limit") << "http://h/a" << QStringList{"http://h/b", "http://h/c", "http://h/d"} << 2
                                    << "one redirect more than --max-redirs 2 allows"
                                    << "";
}

void tst_RemoteFetchParts::redirectChain()
{
    QFETCH(QString, first);
    QFETCH(QStringList, targets);
    QFETCH(int, limit);
    QFETCH(QString, refusal);
    QFETCH(QString, current);

    RedirectChain chain(first, limit);
    // Taking the last target out leaves the loop with the earlier ones, each of which has to be
    // followed without a refusal. takeLast() needs a list that is not empty, so every row must
    // give at least one target.
    const QString last = targets.takeLast();
    for (const QString &target : qAsConst(targets))
        QCOMPARE(chain.follow(target), QString());
    const QString refused = chain.follow(last);
    // follow() returns an empty text when it follows and the reason when it refuses. The empty
    // case needs its own check, because startsWith() with an empty prefix is true for every text
    // and would let a refusal pass.
    QVERIFY2(refusal.isEmpty() ? refused.isEmpty() : refused.startsWith(refusal), qPrintable(refused));
    if (refusal.isEmpty())
        QCOMPARE(chain.current(), current);
}

// The verdict depends on the result code and the message together: TransferError appears with both
// outcomes, and only the text tells them apart.
void tst_RemoteFetchParts::transient_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("transient");

    // The column is int, and Qt Test takes a value only in its column's own type, hence the int()
    // around each result code.
    QTest::newRow("time-out, file") << int(RemoteFetcher::TimedOut) << "Connection time out." << true;
    // An empty message is enough here: the TimedOut code decides by itself.
    QTest::newRow("time-out, text") << int(RemoteFetcher::TimedOut) << "" << true;
    QTest::newRow("refused") << int(RemoteFetcher::TransferError) << "Connection refused" << true;
    QTest::newRow("closed") << int(RemoteFetcher::TransferError) << "Connection closed" << true;
    QTest::newRow("remote host closed") << int(RemoteFetcher::TransferError) << "Remote host closed the connection"
                                        << true;
    QTest::newRow("cut short") << int(RemoteFetcher::TransferError) << "Connection closed after 3 of 10 bytes." << true;
    QTest::newRow("an HTTP status") << int(RemoteFetcher::TransferError) << "server replied: Internal Server Error"
                                    << false;
    // The reason phrase comes from the server, so a message that merely contains "Connection
    // refused" must not count as a refused connection.
    QTest::newRow("a reason phrase that looks transient")
        << int(RemoteFetcher::TransferError) << "server replied: Connection refused" << false;
    QTest::newRow("a redirect") << int(RemoteFetcher::TransferError)
                                << "The server redirects (302) to http://h/; redirects are not followed." << false;
    QTest::newRow("host not found") << int(RemoteFetcher::TransferError) << "Host nowhere.example not found" << false;
    QTest::newRow("TLS") << int(RemoteFetcher::TransferError) << "SSL handshake failed" << false;
    QTest::newRow("a bad length") << int(RemoteFetcher::TransferError)
                                  << "Invalid Content-Length \"x\" in the server's answer." << false;
    QTest::newRow("cannot open the file") << int(RemoteFetcher::FileOpenError) << "File Open Error." << false;
    QTest::newRow("a refused scheme") << int(RemoteFetcher::TransferError)
                                      << "Unsupported URL scheme \"ftp\": only http and https are fetched." << false;
}

void tst_RemoteFetchParts::transient()
{
    QFETCH(int, result);
    QFETCH(QString, message);
    QFETCH(bool, transient);

    QCOMPARE(RetryPolicy::isTransient(result, message), transient);
}

// The delay doubles with each retry, counted from 0, up to a cap: baseMs * 2^retry, but at most
// 30000 ms.
void tst_RemoteFetchParts::retryDelay_data()
{
    QTest::addColumn<int>("retry");
    QTest::addColumn<int>("baseMs");
    QTest::addColumn<int>("delayMs");

    QTest::newRow("first") << 0 << 1000 << 1000;
    QTest::newRow("third") << 2 << 1000 << 4000;
    // 1000 * 2^5 is 32000, the first value over the cap for this base, so 30000 is expected.
    QTest::newRow("capped at 30 s") << 5 << 1000 << 30000;
    // 1000 * 2^60 does not fit even in 64 bits. The cap has to take effect before the doubling
    // overflows, or the delay could come out negative or tiny.
    QTest::newRow("far past the cap") << 60 << 1000 << 30000;
    // 5 * 2^3 is 40, so the base scales the delay and small bases stay far below the cap.
    QTest::newRow("the tests' base") << 3 << 5 << 40;
}

void tst_RemoteFetchParts::retryDelay()
{
    QFETCH(int, retry);
    QFETCH(int, baseMs);
    QFETCH(int, delayMs);

    QCOMPARE(RetryPolicy::delayMs(retry, baseMs), delayMs);
}

// The rows cover widths 0, 1 and 2. The letters in brackets are Unicode's own classes: F and N for
// East Asian width, Mn, Me and Cf for the general category.
void tst_RemoteFetchParts::width_data()
{
    QTest::addColumn<uint>("codePoint");
    QTest::addColumn<int>("columns");

    QTest::newRow("ASCII") << 0x61u << 1;
    QTest::newRow("Latin-1 letter") << 0xE9u << 1;
    QTest::newRow("rocket U+1F680") << 0x1F680u << 2;
    QTest::newRow("CJK ideograph") << 0x4E00u << 2;
    // This lies near the end of the block U+3400 to U+4DBF, so the row fails if the wide range
    // stops short of it.
    QTest::newRow("unassigned in CJK extension A") << 0x4DBEu << 2;
    QTest::newRow("plane 2") << 0x2A6DFu << 2;
    QTest::newRow("fullwidth form (F)") << 0xFF01u << 2;
    QTest::newRow("Hangul syllable") << 0xAC00u << 2;
    // Terminals differ on characters of ambiguous width; the table settles on one column.
    QTest::newRow("ambiguous: one") << 0x00B1u << 1;
    QTest::newRow("snowman (N): one") << 0x2603u << 1;
    QTest::newRow("combining acute (Mn)") << 0x0301u << 0;
    QTest::newRow("enclosing keycap (Me)") << 0x20E3u << 0;
    QTest::newRow("zero width space (Cf)") << 0x200Bu << 0;
    QTest::newRow("right-to-left override (Cf)") << 0x202Eu << 0;
    // The highest code point Unicode has, so the lookup is tried at the very end of its range,
    // where it has to fall back to one column.
    QTest::newRow("last code point") << 0x10FFFFu << 1;
}

void tst_RemoteFetchParts::width()
{
    QFETCH(uint, codePoint);
    QFETCH(int, columns);

    QCOMPARE(WidthTable::columns(char32_t(codePoint)), columns);
}

// The generated main() creates a QCoreApplication, so no display is needed. The .moc include below
// it supplies the meta-object code for a Q_OBJECT class defined in a .cpp file; without it the
// test does not link.
QTEST_GUILESS_MAIN(tst_RemoteFetchParts)
#include "tst_remotefetchparts.moc"
