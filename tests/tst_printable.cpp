// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "printable.h"
#include "windowsnames.h"

#include <QtTest/QTest>

// The remotefetch tool's string rules, compiled in: what it shows of text
// from outside, and how Windows reads names. Through the tool they are in
// tst_remotefetch.
class tst_Printable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void printable_data();
    void printable();
    void withoutPassword_data();
    void withoutPassword();
    void windowsNameProblem_data();
    void windowsNameProblem();
    void windowsComparison_data();
    void windowsComparison();
};

static QString chars(std::initializer_list<char32_t> codePoints)
{
    QString text;
    for (const char32_t c : codePoints) {
        // By hand: QString::fromUcs4 would drop a U+FEFF as a byte order mark.
        if (c > 0xFFFF) {
            text += QChar(QChar::highSurrogate(c));
            text += QChar(QChar::lowSurrogate(c));
        } else {
            text += QChar(ushort(c)); // a surrogate stays on its own
        }
    }
    return text;
}

void tst_Printable::printable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("keepLines");
    QTest::addColumn<QString>("shown");

    const QString kept = chars({'a', 0xFC, 0x65E5, 0x1F600, 0x0301, ' ', '\\', 'x', '1', 'b'});
    QTest::newRow("letters, CJK, emoji, a combining mark, a backslash") << kept << false << kept;
    QTest::newRow("a terminal title and clear")
        << chars({0x1B, ']', '0', ';', 'T', 0x07, 0x1B, '[', '2', 'J'}) << false << "\\x1b]0;T\\x07\\x1b[2J";
    QTest::newRow("NUL, BS, TAB, CR, LF, DEL")
        << chars({'a', 0, 0x08, '\t', '\r', '\n', 0x7F}) << false << "a\\x00\\x08\\x09\\x0d\\x0a\\x7f";
    QTest::newRow("C1: CSI, NEL") << chars({0x9B, '2', 'J', 0x85}) << false << "\\u009b2J\\u0085";
    QTest::newRow("bidi controls") << chars({0x202E, 0x202A, 0x200E, 0x200F, 0x2066, 0x2069, 0x061C}) << false
                                   << "\\u202e\\u202a\\u200e\\u200f\\u2066\\u2069\\u061c";
    QTest::newRow("zero-width and other format characters")
        << chars({0x200B, 0x200D, 0x2060, 0xFEFF, 0xAD, 0xE0001}) << false
        << "\\u200b\\u200d\\u2060\\ufeff\\u00ad\\U000e0001";
    QTest::newRow("line and paragraph separators") << chars({0x2028, 0x2029}) << false << "\\u2028\\u2029";
    QTest::newRow("unpaired surrogates") << chars({'a', 0xD800, 'b', 0xDC00}) << false << "a\\ud800b\\udc00";
    QTest::newRow("lines kept: LF, TAB, CR LF")
        << chars({'a', '\t', 'b', '\r', '\n', 'c', '\n'}) << true << chars({'a', '\t', 'b', '\r', '\n', 'c', '\n'});
    QTest::newRow("lines kept: a lone CR, ESC, bidi still escaped")
        << chars({'a', '\r', 'b', 0x1B, '[', 'A', 0x202E, '\n'}) << true << "a\\x0db\\x1b[A\\u202e\n";
}

void tst_Printable::printable()
{
    QFETCH(QString, text);
    QFETCH(bool, keepLines);
    QFETCH(QString, shown);

    QCOMPARE(::printable(text, keepLines ? Lines::KeepLines : Lines::OneLine), shown);
}

void tst_Printable::withoutPassword_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("shown");

    QTest::newRow("no user") << "http://h:8080/a?b#c"
                             << "http://h:8080/a?b#c";
    QTest::newRow("a user alone stays") << "http://user@h/x"
                                        << "http://user@h/x";
    QTest::newRow("user and password") << "https://user:s3cr3t@h:1/x"
                                       << "https://user@h:1/x";
    QTest::newRow("'@' in the password") << "http://u:p@ss@h/x"
                                         << "http://u@h/x";
    QTest::newRow("'#' in the password") << "http://user:S3C#RET@h/x"
                                         << "http://user@h/x";
    QTest::newRow("'?' in the password") << "http://user:S3C?RET@h/x"
                                         << "http://user@h/x";
    QTest::newRow("'/' in the password") << "http://user:S3C/RET@h/x"
                                         << "http://user@h/x";
    QTest::newRow("digits and '#' in the password, read as a port") << "http://127.0.0.1:8080#RET@h/x"
                                                                    << "http://127.0.0.1@h/x";
    QTest::newRow("a password alone") << "http://:s3cr3t@h/"
                                      << "http://@h/";
    QTest::newRow("another scheme") << "ftp://user:SECRET@h:21"
                                    << "ftp://user@h:21";
    QTest::newRow("no scheme (a proxy setting)") << "user:SECRET@h:3128"
                                                 << "user@h:3128";
    QTest::newRow("an IPv6 address, no user") << "http://[::1]:8080/a"
                                              << "http://[::1]:8080/a";
    QTest::newRow("no scheme, '://' further on") << "u:SECRET@h:3128/?next=http://x"
                                                 << "u@h:3128/?next=http://x";
    // An IPv6 address follows the user information; brackets before an '@' are
    // the user information's, as the URL parser reads them.
    QTest::newRow("an IPv6 address after a password") << "http://u:SECRET@[::1]:8080/x"
                                                      << "http://u@[::1]:8080/x";
    QTest::newRow("'[' opening the user name, not closed") << "http://[u:SECRET@127.0.0.1:8080/x"
                                                           << "http://[u@127.0.0.1:8080/x";
    QTest::newRow("'[' and ']' around user and password") << "http://[u:SECRET]@127.0.0.1/x"
                                                          << "http://[u@127.0.0.1/x";
    QTest::newRow("'[' opening the user name, then an IPv6 address") << "http://[u:SECRET@[::1]:1/x"
                                                                     << "http://[u@[::1]:1/x";
    QTest::newRow("brackets inside the password") << "http://u:S[E]C@h/"
                                                  << "http://u@h/";
    QTest::newRow("an address in brackets before a password: the user ends at its first ':'")
        << "http://[::1]:s3cr3t@h/"
        << "http://[@h/";
    QTest::newRow("no scheme, '[' opening the user name") << "[u:SECRET@h/x"
                                                          << "[u@h/x";
    QTest::newRow("a proxy setting closed by ']'") << "http://[u:SECRET@127.0.0.1:1]"
                                                   << "http://[u@127.0.0.1:1]";
    QTest::newRow("'@' in the path of a URL with a port: hidden too, erring towards hiding") << "http://h:8080/@scope/x"
                                                                                             << "http://h@scope/x";
    QTest::newRow("'@' in the path after an IPv6 address: hidden too") << "http://[::1]:8080/@scope/x"
                                                                       << "http://[@scope/x";
}

void tst_Printable::withoutPassword()
{
    QFETCH(QString, url);
    QFETCH(QString, shown);

    QCOMPARE(::withoutPassword(url), shown);
}

void tst_Printable::windowsNameProblem_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("problem"); // empty: the name is taken as it is

    const QString trailing = QStringLiteral("Windows drops a trailing dot or space from a name");
    QTest::newRow("plain") << "setup.exe"
                           << "";
    QTest::newRow("a device name inside a longer one") << "console.txt"
                                                       << "";
    QTest::newRow("COM0 and COM10 are not devices") << "COM0"
                                                    << "";
    QTest::newRow("COM10") << "com10.txt"
                           << "";
    QTest::newRow("a dot inside") << "a.b.c"
                                  << "";
    QTest::newRow("a trailing dot") << "setup.exe." << trailing;
    QTest::newRow("a trailing space") << "b.txt " << trailing;
    QTest::newRow("..") << ".." << trailing;
    QTest::newRow("a stream") << "a.bin:stream"
                              << "Windows does not take : in a name";
    QTest::newRow("the data stream") << "b.bin::$DATA"
                                     << "Windows does not take : in a name";
    QTest::newRow("a backslash: a directory") << "..\\evil.exe"
                                              << "Windows does not take \\ in a name";
    QTest::newRow("a wildcard") << "a*b"
                                << "Windows does not take * in a name";
    QTest::newRow("a control character") << "a\x01z"
                                         << "Windows does not take \x01 in a name";
    QTest::newRow("a quote") << "a\"b"
                             << "Windows does not take \" in a name";
    QTest::newRow("CON") << "con"
                         << "CON is a device name on Windows";
    QTest::newRow("with an extension") << "CON.txt"
                                       << "CON is a device name on Windows";
    QTest::newRow("with two extensions") << "nul.tar.gz"
                                         << "NUL is a device name on Windows";
    QTest::newRow("a space before the extension") << "aux .txt"
                                                  << "AUX is a device name on Windows";
    QTest::newRow("COM1, mixed case") << "Com1.bin"
                                      << "COM1 is a device name on Windows";
    QTest::newRow("LPT9") << "lpt9"
                          << "LPT9 is a device name on Windows";
    QTest::newRow("COM with a superscript digit")
        << QString::fromUtf8("COM\xc2\xb9.txt") << QString::fromUtf8("COM\xc2\xb9 is a device name on Windows");
    QTest::newRow("PRN") << "prn.log"
                         << "PRN is a device name on Windows";
    QTest::newRow("CONIN$") << "CONIN$"
                            << "CONIN$ is a device name on Windows";
    QTest::newRow("CONOUT$ with an extension") << "conout$.x"
                                               << "CONOUT$ is a device name on Windows";
}

void tst_Printable::windowsNameProblem()
{
    QFETCH(QString, name);
    QFETCH(QString, problem);

    QCOMPARE(WindowsNames::problem(name), problem);
}

void tst_Printable::windowsComparison_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("same");

    QTest::newRow("case") << "C:/d/b.txt"
                          << "c:/D/B.TXT" << true;
    QTest::newRow("a trailing space") << "C:/d/b.txt"
                                      << "C:/d/b.txt " << true;
    QTest::newRow("trailing dots, in a directory too") << "C:/d/b.txt"
                                                       << "C:/d../b.txt.." << true;
    QTest::newRow("non-ASCII case") << QString::fromUtf8("C:/\xc3\xa4.txt") << QString::fromUtf8("C:/\xc3\x84.TXT")
                                    << true;
    QTest::newRow("other names") << "C:/d/a.txt"
                                 << "C:/d/b.txt" << false;
    QTest::newRow("a leading space counts") << "C:/d/b.txt"
                                            << "C:/d/ b.txt" << false;
    // Windows upper-cases one character at a time: the sharp s has no capital there.
    QTest::newRow("sharp s is not SS") << QString::fromUtf8("C:/stra\xc3\x9f"
                                                            "e")
                                       << "C:/STRASSE" << false;
}

void tst_Printable::windowsComparison()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, same);

    QCOMPARE(WindowsNames::comparisonKey(first) == WindowsNames::comparisonKey(second), same);
}

QTEST_APPLESS_MAIN(tst_Printable)
#include "tst_printable.moc"
