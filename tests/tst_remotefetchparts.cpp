// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "headers.h"
#include "options.h"
#include "platform.h"
#include "redirectchain.h"
#include "retrypolicy.h"
#include "runner.h"
#include "temporaryfile.h"
#include "widthtable.h"

#include <remotefetcher.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

// The parts of remotefetch that decide from a text or a number, called
// directly: the command line, how the library's redirect text is read,
// which redirect is followed with which URL, which failure is tried again
// and when, how wide a character is, and what the tool reads in a server's
// headers.
class tst_RemoteFetchParts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void usageErrors_data();
    void usageErrors();
    void commandLine_data();
    void commandLine();
    void guessedScheme_data();
    void guessedScheme();
    void randomNameExtension_data();
    void randomNameExtension();
    void contentDispositionName_data();
    void contentDispositionName();
    void dispositionName_data();
    void dispositionName();
    void httpDate_data();
    void httpDate();
    void modificationTime_data();
    void modificationTime();
    void requestLines();
    void redirectChain_data();
    void redirectChain();
    void transient_data();
    void transient();
    void retryDelay_data();
    void retryDelay();
    void commitNewNeverReplaces();
    void width_data();
    void width();
};

// Each row is a command line that parseCommandLine() refuses, with the text
// the tool prints before " (see --help)".
void tst_RemoteFetchParts::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    QTest::newRow("no URL") << QStringList{} << "no URL given";
    QTest::newRow("more -o than URLs") << QStringList{"-o", "a", "http://h/x", "-o", "b"}
                                       << "2 -o for 1 URLs: each -o names the file of one URL, in order";
    QTest::newRow("-o - twice") << QStringList{"-o", "-", "-o", "-", "http://h/a", "http://h/b"}
                                << "-o - (standard output) takes one URL only";
    const QString absoluteWithDirectory
        = QStringLiteral("-d joins only a relative -o path; an absolute one or \"-\" takes no -d");
    QTest::newRow("absolute second -o with -d")
        << QStringList{"-d", ".", "-o", "a", "-o", QDir::rootPath() + "x", "http://h/a", "http://h/b"}
        << absoluteWithDirectory;
    QTest::newRow("-o - with -d") << QStringList{"-o", "-", "-d", ".", "http://h/a"} << absoluteWithDirectory;
    QTest::newRow("-o with --random-name") << QStringList{"-o", "a", "--random-name", "http://h/a", "http://h/b"}
                                           << "-o and --random-name exclude each other";
    QTest::newRow("-J with --random-name")
        << QStringList{"-J", "--random-name", "http://h/a"} << "-J and --random-name exclude each other";
    QTest::newRow("an empty -o") << QStringList{"-o", "a", "-o", "", "http://h/a", "http://h/b"}
                                 << "cannot save to \"\": empty path";
    QTest::newRow("--text with -P") << QStringList{"--text", "-P", "2", "http://h/a", "http://h/b"}
                                    << "--text prints the bodies in order: it takes no -P";
    const QString textSavesNoFile
        = QStringLiteral("--text saves no file: it takes no -o, -d, --random-name, --keep-partial, -c, -J or -R");
    QTest::newRow("--text with --keep-partial")
        << QStringList{"--text", "--keep-partial", "http://h/a"} << textSavesNoFile;
    QTest::newRow("--text with -R") << QStringList{"--text", "-R", "http://h/a"} << textSavesNoFile;
    QTest::newRow("--retry, not a number")
        << QStringList{"--retry", "x", "http://h/a"} << "--retry takes a whole number from 0 on, not \"x\"";
    QTest::newRow("--max-redirs, negative")
        << QStringList{"--max-redirs", "-1", "http://h/a"} << "--max-redirs takes a whole number from 0 on, not \"-1\"";
    QTest::newRow("-P 0") << QStringList{"-P", "0", "http://h/a"} << "-P takes a whole number from 1 on, not \"0\"";
    QFile missing(QStringLiteral("missing.txt")); // the system's words for it, as the tool gets them
    QVERIFY(!missing.open(QIODevice::ReadOnly));
    QTest::newRow("-i, missing file") << QStringList{"-i", "missing.txt"}
                                      << "cannot read the URL list missing.txt: " + missing.errorString();
    QTest::newRow("unknown option") << QStringList{"--frobnicate", "http://h/a"} << "Unknown option 'frobnicate'.";
    QTest::newRow("no host: http://") << QStringList{"http://"} << "http://: the URL has no host";
    QTest::newRow("no host: an IPv6 address without brackets")
        << QStringList{"http://::1:8080/x"} << "http://::1:8080/x: the URL has no host";
    QTest::newRow("no host: '@' in the password, unescaped")
        << QStringList{"http://u:p@ss@127.0.0.1:8080/x"} << "http://u@127.0.0.1:8080/x: the URL has no host";
    QTest::newRow("two URLs, one name") << QStringList{"http://h/a.bin?x", "http://h/a.bin?y"}
                                        << "http://h/a.bin?x and http://h/a.bin?y would both be saved as ./a.bin";
    QTest::newRow("two -o, one file") << QStringList{"-o", "same", "-o", "./same", "http://h/a", "http://h/b"}
                                      << "http://h/a and http://h/b would both be saved as ./same";
    QTest::newRow("an -o where another URL's name goes")
        << QStringList{"-o", "b.bin", "http://h/a", "http://h/b.bin"}
        << "http://h/a and http://h/b.bin would both be saved as ./b.bin";
    QTest::newRow("two names without a scheme")
        << QStringList{"h/a.bin", "h/x/a.bin"} << "http://h/a.bin and http://h/x/a.bin would both be saved as ./a.bin";
}

void tst_RemoteFetchParts::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);

    arguments.prepend(QStringLiteral("remotefetch"));
    const Command command = parseCommandLine(arguments);
    QCOMPARE(command.text, error);
    QCOMPARE(command.action, Command::Refuse);
}

void tst_RemoteFetchParts::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("action");
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QStringList>("outputs");
    QTest::addColumn<bool>("verbose");

    QTest::newRow("-v is --verbose, not the version")
        << QStringList{"-v", "http://h/a"} << int(Command::Run) << QStringList{"http://h/a"} << QStringList{} << true;
    QTest::newRow("-c goes with --keep-partial")
        << QStringList{"-c", "--keep-partial", "http://h/a"} << int(Command::Run) << QStringList{"http://h/a"}
        << QStringList{} << false;
    QTest::newRow("-V is the version") << QStringList{"-V"} << int(Command::ShowVersion) << QStringList{}
                                       << QStringList{} << false;
    QTest::newRow("--version with a URL") << QStringList{"--version", "http://h/a"} << int(Command::ShowVersion)
                                          << QStringList{} << QStringList{} << false;
    QTest::newRow("-o once per URL, in order")
        << QStringList{"-o", "first", "http://h/1", "http://h/2", "-o", "second", "http://h/3"} << int(Command::Run)
        << QStringList{"http://h/1", "http://h/2", "http://h/3"} << QStringList{"first", "second"} << false;
    QTest::newRow("-o - for one URL of two") << QStringList{"http://h/1", "-o", "-", "http://h/2"} << int(Command::Run)
                                             << QStringList{"http://h/1", "http://h/2"} << QStringList{"-"} << false;
    QTest::newRow("no scheme: http") << QStringList{"example.org/x", "h:8080"} << int(Command::Run)
                                     << QStringList{"http://example.org/x", "http://h:8080"} << QStringList{} << false;
#ifndef Q_OS_WIN
    QTest::newRow("a device for two URLs")
        << QStringList{"-o", "/dev/null", "-o", "/dev/null", "http://h/1", "http://h/2"} << int(Command::Run)
        << QStringList{"http://h/1", "http://h/2"} << QStringList{"/dev/null", "/dev/null"} << false;
#endif
}

void tst_RemoteFetchParts::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, action);
    QFETCH(QStringList, urls);
    QFETCH(QStringList, outputs);
    QFETCH(bool, verbose);

    arguments.prepend(QStringLiteral("remotefetch"));
    const Command command = parseCommandLine(arguments);
    QCOMPARE(int(command.action), action);
    QCOMPARE(command.options.urls, urls);
    QCOMPARE(command.options.outputs, outputs);
    QCOMPARE(command.options.verbose, verbose);
    if (action == Command::ShowVersion)
        QCOMPARE(command.text, QCoreApplication::applicationName() + QLatin1Char(' ')
                                   + QCoreApplication::applicationVersion() + QLatin1Char('\n'));
}

void tst_RemoteFetchParts::guessedScheme_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("taken");

    QTest::newRow("a host and a path") << "example.org/x"
                                       << "http://example.org/x";
    QTest::newRow("a host alone") << "example.org"
                                  << "http://example.org";
    QTest::newRow("a port, which would parse as a scheme") << "host:8080/x"
                                                           << "http://host:8080/x";
    QTest::newRow("an IPv6 address") << "[::1]:8080/x"
                                     << "http://[::1]:8080/x";
    QTest::newRow("user and password") << "u:p@host/x"
                                       << "http://u:p@host/x";
    QTest::newRow("\"://\" only in the path") << "host/a://b"
                                              << "http://host/a://b";
    QTest::newRow("http") << "http://h/x"
                          << "http://h/x";
    QTest::newRow("HTTPS, upper case") << "HTTPS://h/x"
                                       << "HTTPS://h/x";
    QTest::newRow("another scheme: left to be refused") << "ftp://h/x"
                                                        << "ftp://h/x";
    QTest::newRow("http: with one slash: not guessed at") << "http:/x"
                                                          << "http:/x";
    QTest::newRow("https: without slashes: not guessed at") << "https:h"
                                                            << "https:h";
}

void tst_RemoteFetchParts::guessedScheme()
{
    QFETCH(QString, url);
    QFETCH(QString, taken);

    QCOMPARE(withGuessedScheme(url), taken);
}

void tst_RemoteFetchParts::randomNameExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");

    QTest::newRow("one suffix") << "a.bin"
                                << ".bin";
    QTest::newRow("a tar archive") << "a.tar.gz"
                                   << ".tar.gz";
    QTest::newRow("upper case") << "A.TAR.XZ"
                                << ".TAR.XZ";
    QTest::newRow("the last of several") << "report.2026.pdf"
                                         << ".pdf";
    QTest::newRow("index.html") << "index.html"
                                << ".html";
    QTest::newRow("none") << "noext"
                          << "";
    QTest::newRow("a dot file: a name, not an extension") << ".bashrc"
                                                          << "";
    QTest::newRow("a trailing dot") << "a."
                                    << "";
    QTest::newRow("a control character") << "a.b\x1b[2J"
                                         << "";
    QTest::newRow("not letters and digits") << "a.b c"
                                            << "";
    QTest::newRow("longer than 10") << "a.abcdefghijk"
                                    << "";
}

void tst_RemoteFetchParts::randomNameExtension()
{
    QFETCH(QString, name);
    QFETCH(QString, extension);

    QCOMPARE(Runner::extensionOf(name), extension);
}

void tst_RemoteFetchParts::contentDispositionName_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("name");

    QTest::newRow("quoted") << QByteArray("attachment; filename=\"report.pdf\"") << "report.pdf";
    QTest::newRow("a token") << QByteArray("attachment; filename=report.pdf") << "report.pdf";
    QTest::newRow("escapes in quotes") << QByteArray("inline; filename=\"a \\\"b\\\".txt\"") << "a \"b\".txt";
    QTest::newRow("';' in quotes") << QByteArray("attachment; filename=\"a;b.txt\"; size=3") << "a;b.txt";
    QTest::newRow("the name in any case") << QByteArray("attachment; FileName=\"x.txt\"") << "x.txt";
    QTest::newRow("filename*, UTF-8") << QByteArray("attachment; filename*=UTF-8''%E2%82%AC%20rates.txt")
                                      << QString::fromUtf8("\u20ac rates.txt");
    QTest::newRow("filename* before filename")
        << QByteArray("attachment; filename=\"fallback.txt\"; filename*=utf-8''%C3%A9.txt")
        << QString::fromUtf8("\u00e9.txt");
    QTest::newRow("filename*, ISO-8859-1")
        << QByteArray("attachment; filename*=iso-8859-1'en'%A3.txt") << QString::fromUtf8("\u00a3.txt");
    QTest::newRow("filename*, another charset: filename")
        << QByteArray("attachment; filename*=KOI8-R''%C1.txt; filename=\"plain.txt\"") << "plain.txt";
    QTest::newRow("raw UTF-8") << QByteArray("attachment; filename=\"\xc3\xa9.txt\"")
                               << QString::fromUtf8("\u00e9.txt");
    QTest::newRow("raw ISO-8859-1") << QByteArray("attachment; filename=\"\xe9.txt\"")
                                    << QString::fromUtf8("\u00e9.txt");
    QTest::newRow("a path: its last part") << QByteArray("attachment; filename=\"../../etc/passwd\"") << "passwd";
    QTest::newRow("a Windows path: its last part")
        << QByteArray("attachment; filename=\"C:\\\\Windows\\\\evil.exe\"") << "evil.exe";
    QTest::newRow("a path in filename*") << QByteArray("attachment; filename*=UTF-8''..%2F..%2Fx.sh") << "x.sh";
    QTest::newRow("..") << QByteArray("attachment; filename=\"..\"") << "";
    QTest::newRow("a directory") << QByteArray("attachment; filename=\"dir/\"") << "";
    QTest::newRow("no filename") << QByteArray("attachment; size=5") << "";
    QTest::newRow("no parameters") << QByteArray("attachment") << "";
}

void tst_RemoteFetchParts::contentDispositionName()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, name);

    QCOMPARE(Headers::contentDispositionName(value), name);
}

// The URL's name is u.bin; existing names an entry made in the directory
// first ("->x": a link to nothing).
void tst_RemoteFetchParts::dispositionName_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QString>("existing");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("refusal");

    QTest::newRow("no header") << QByteArray() << ""
                               << "u.bin"
                               << "";
    QTest::newRow("the server's name") << QByteArray("attachment; filename=s.bin") << ""
                                       << "s.bin"
                                       << "";
    QTest::newRow("the server's name, taken")
        << QByteArray("attachment; filename=s.bin") << "s.bin"
        << "u.bin"
        << "not saving under the server's name s.bin: a file of that name exists; saving as u.bin";
    QTest::newRow("the URL's own name, which would be replaced anyway")
        << QByteArray("attachment; filename=u.bin") << "u.bin"
        << "u.bin"
        << "";
#ifndef Q_OS_WIN
    QTest::newRow("a link to nothing at the name")
        << QByteArray("attachment; filename=s.bin") << "->s.bin"
        << "u.bin"
        << "not saving under the server's name s.bin: a file of that name exists; saving as u.bin";
#endif
    QTest::newRow("a control character")
        << QByteArray("attachment; filename*=UTF-8''a%1B%5B2Jb") << ""
        << "u.bin"
        << "not saving under the server's name a\\x1b[2Jb: it holds a control or invisible character; saving as u.bin";
    QTest::newRow("the temporary files' name")
        << QByteArray("attachment; filename=.remotefetch-AbC123.part") << ""
        << "u.bin"
        << "not saving under the server's name .remotefetch-AbC123.part: it is the tool's name for a temporary "
           "file; saving as u.bin";
}

void tst_RemoteFetchParts::dispositionName()
{
    QFETCH(QByteArray, header);
    QFETCH(QString, existing);
    QFETCH(QString, name);
    QFETCH(QString, refusal);

    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    if (existing.startsWith(QLatin1String("->"))) {
        QVERIFY(QFile::link(directory.filePath(QStringLiteral("nowhere")), directory.filePath(existing.mid(2))));
    } else if (!existing.isEmpty()) {
        QFile file(directory.filePath(existing));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QString why;
    QCOMPARE(Runner::dispositionName(QStringLiteral("u.bin"), header, directory.path(), why), name);
    QCOMPARE(why, refusal);
}

void tst_RemoteFetchParts::httpDate_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QDateTime>("time"); // invalid: not a date

    const QDateTime time(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC);
    QTest::newRow("IMF-fixdate") << QByteArray("Sun, 06 Nov 1994 08:49:37 GMT") << time;
    QTest::newRow("obsolete RFC 850") << QByteArray("Sunday, 06-Nov-94 08:49:37 GMT") << time;
    QTest::newRow("obsolete asctime") << QByteArray("Sun Nov  6 08:49:37 1994") << time;
    QTest::newRow("RFC 850, a year below 70: this century")
        << QByteArray("Friday, 01-Jan-37 00:00:00 GMT") << QDateTime(QDate(2037, 1, 1), QTime(0, 0), Qt::UTC);
    QTest::newRow("before 1970") << QByteArray("Fri, 01 Jan 1960 00:00:00 GMT")
                                 << QDateTime(QDate(1960, 1, 1), QTime(0, 0), Qt::UTC);
    QTest::newRow("a leap second") << QByteArray("Sat, 31 Dec 2016 23:59:60 GMT")
                                   << QDateTime(QDate(2016, 12, 31), QTime(23, 59, 59), Qt::UTC);
    QTest::newRow("31 February") << QByteArray("Sun, 31 Feb 1994 08:49:37 GMT") << QDateTime();
    QTest::newRow("hour 25") << QByteArray("Sun, 06 Nov 1994 25:49:37 GMT") << QDateTime();
    QTest::newRow("another zone") << QByteArray("Sun, 06 Nov 1994 08:49:37 +0100") << QDateTime();
    QTest::newRow("a month not in English") << QByteArray("Sun, 06 Okt 1994 08:49:37 GMT") << QDateTime();
    QTest::newRow("a sign in a number") << QByteArray("Sun, +6 Nov 1994 08:49:37 GMT") << QDateTime();
    QTest::newRow("no time") << QByteArray("Sun, 06 Nov 1994") << QDateTime();
    QTest::newRow("empty") << QByteArray() << QDateTime();
}

void tst_RemoteFetchParts::httpDate()
{
    QFETCH(QByteArray, value);
    QFETCH(QDateTime, time);

    const QDateTime parsed = Headers::httpDate(value);
    QCOMPARE(parsed.isValid(), time.isValid());
    if (time.isValid())
        QCOMPARE(parsed, time);
}

// The time goes to the open file, whatever is at its name by then.
void tst_RemoteFetchParts::modificationTime_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<bool>("swapped"); // the file renamed and another put at its name before

    const QDateTime time(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC);
    QTest::newRow("a server's time") << time << false;
    QTest::newRow("before 1970, with milliseconds")
        << QDateTime(QDate(1969, 12, 31), QTime(23, 59, 58, 500), Qt::UTC) << false;
#ifndef Q_OS_WIN // an open file keeps its name there
    QTest::newRow("the name swapped") << time << true;
#endif
}

void tst_RemoteFetchParts::modificationTime()
{
    QFETCH(QDateTime, time);
    QFETCH(bool, swapped);

    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString path = directory.filePath(QStringLiteral("f.bin"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QCOMPARE(file.write("body"), qint64(4));
    QVERIFY(file.flush());
    QString written = path;
    if (swapped) {
        written = directory.filePath(QStringLiteral("moved.bin"));
        QVERIFY(QFile::rename(path, written));
        QFile planted(path);
        QVERIFY(planted.open(QIODevice::WriteOnly));
    }
    const QDateTime before = QFileInfo(path).lastModified();
    QCOMPARE(Platform::setModificationTime(file, time), QString());
    file.close();
    QCOMPARE(QFileInfo(written).lastModified().toUTC(), time);
    if (swapped)
        QCOMPARE(QFileInfo(path).lastModified(), before);
}

// -v's lines escape what they show and never show a password.
void tst_RemoteFetchParts::requestLines()
{
    QCOMPARE(Headers::requestLines(QStringLiteral("http://u:secret@127.0.0.1:8080/a%20b?q=1#part")),
             QStringLiteral("* http://u@127.0.0.1:8080/a%20b?q=1#part\n> GET /a%20b?q=1 HTTP/1.1\n"
                            "> Host: 127.0.0.1:8080\n"));
    QCOMPARE(Headers::requestLines(QStringLiteral("http://[::1]?x")),
             QStringLiteral("* http://[::1]?x\n> GET /?x HTTP/1.1\n> Host: [::1]\n"));
    Headers::Response response;
    response.status = 200;
    response.reason = "OK\x1b]0;title\x07";
    response.headers = {{"Content-Length", "4"}, {"X-Note", "a\rb"}};
    QCOMPARE(Headers::responseLines(response),
             QStringLiteral("< HTTP/1.1 200 OK\\x1b]0;title\\x07\n< Content-Length: 4\n< X-Note: a\\x0db\n"));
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

// Retried or not, and the exit status, decided from the result and the
// failure kind alone: an answer is never retried, and a script can tell an
// answer from a network or TLS fault.
void tst_RemoteFetchParts::transient_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("failure");
    QTest::addColumn<bool>("transient");
    QTest::addColumn<int>("status");

    using F = RemoteFetcher::Outcome;
    const int transfer = RemoteFetcher::TransferError;
    QTest::newRow("success") << int(RemoteFetcher::Success) << int(F::None) << false << 0;
    QTest::newRow("the watchdog") << int(RemoteFetcher::TimedOut) << int(F::TimedOut) << true << 3;
    QTest::newRow("the network library's time-out") << transfer << int(F::TimedOut) << true << 3;
    QTest::newRow("refused") << transfer << int(F::ConnectionRefused) << true << 7;
    QTest::newRow("lost, or cut short") << transfer << int(F::ConnectionLost) << true << 7;
    QTest::newRow("host not found") << transfer << int(F::HostNotFound) << false << 7;
    QTest::newRow("the proxy") << transfer << int(F::Proxy) << false << 7;
    QTest::newRow("an HTTP status") << transfer << int(F::HttpError) << false << 5;
    QTest::newRow("TLS") << transfer << int(F::Tls) << false << 6;
    QTest::newRow("a redirect") << transfer << int(F::Redirect) << false << 1;
    QTest::newRow("a broken answer") << transfer << int(F::BadAnswer) << false << 1;
    QTest::newRow("a failed write") << transfer << int(F::LocalFile) << false << 1;
    QTest::newRow("cannot open the file") << int(RemoteFetcher::FileOpenError) << int(F::LocalFile) << false << 4;
}

void tst_RemoteFetchParts::transient()
{
    QFETCH(int, result);
    QFETCH(int, failure);
    QFETCH(bool, transient);
    QFETCH(int, status);

    const auto kind = RemoteFetcher::Outcome::Failure(failure);
    QCOMPARE(RetryPolicy::isTransient(result, kind), transient);
    QCOMPARE(exitStatusFor(result, kind), status);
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

// The name was free when -J checked it; an entry put there since (a file,
// a link to one) is left as it is, and the download stays to be saved
// under another name.
void tst_RemoteFetchParts::commitNewNeverReplaces()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TemporaryFile temporary;
    QString error;
    QVERIFY2(temporary.create(dir.path(), error), qPrintable(error));
    QCOMPARE(temporary.file().write("download"), qint64(8));
    QFile planted(dir.filePath(QStringLiteral("report.pdf")));
    QVERIFY(planted.open(QIODevice::WriteOnly));
    QCOMPARE(planted.write("planted"), qint64(7));
    planted.close();

    bool taken = false;
    QVERIFY(!temporary.commitNew(QStringLiteral("report.pdf"), taken).isEmpty());
    QVERIFY(taken);
    QVERIFY(planted.open(QIODevice::ReadOnly));
    QCOMPARE(planted.readAll(), QByteArray("planted"));
    planted.close();

    QCOMPARE(temporary.commitNew(QStringLiteral("a.bin"), taken), QString());
    QVERIFY(!taken);
    QFile saved(dir.filePath(QStringLiteral("a.bin")));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArray("download"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             (QStringList{QStringLiteral("a.bin"), QStringLiteral("report.pdf")}));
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
