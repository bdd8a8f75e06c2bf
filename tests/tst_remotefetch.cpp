// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "httpserver.h"
#include "processrun.h"
#include "toolrun.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QRegularExpression>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QHostInfo>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <algorithm>
#include <functional>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

using namespace ToolRun;

// The remotefetch tool, run as a user would through pipes, against the
// loopback server. What needs a terminal or signals is in
// tst_remotefetchposix.
class tst_RemoteFetch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void downloadsUnderDerivedName();
    void printsText_data();
    void printsText();
    void failures_data();
    void failures();
    void exitStatuses_data();
    void exitStatuses();
    void cannotSave_data();
    void cannotSave();
    void goesOnAfterFailure();
    void timeoutStatus();
    void neverPrintsPassword_data();
    void neverPrintsPassword();
    void showsEscaped_data();
    void showsEscaped();
    void refusesNamesNotShown_data();
    void refusesNamesNotShown();
    void windowsNames_data();
    void windowsNames();
    void keepsExistingFile_data();
    void keepsExistingFile();
    void leftovers_data();
    void leftovers();
    void outputPath_data();
    void outputPath();
    void outputsPairedWithUrls_data();
    void outputsPairedWithUrls();
    void standardOutput_data();
    void standardOutput();
    void streamsFromFirstByte();
    void retryContinues_data();
    void retryContinues();
    void continuesNextRun_data();
    void continuesNextRun();
    void savedName_data();
    void savedName();
    void keepPartialNeverShrinks_data();
    void keepPartialNeverShrinks();
    void redirectsNotFollowed_data();
    void redirectsNotFollowed();
    void redirects_data();
    void redirects();
    void serverName_data();
    void serverName();
    void remoteTime_data();
    void remoteTime();
    void redirectCredentials_data();
    void redirectCredentials();
    void retries_data();
    void retries();
    void retryUntilListening();
    void retryAfterTimeout();
    void urlList_data();
    void urlList();
    void parallel_data();
    void parallel();
    void proxies_data();
    void proxies();
    void caCertificates_data();
    void caCertificates();
    void help();
    void manualPage();

private:
    int run(const QStringList &arguments, const QStringList &environment = {});

    QScopedPointer<QTemporaryDir> m_dir;
    QByteArray m_out;
    QByteArray m_err;
};

static const QString Program = program();

// A test certificate's path as the tool must be given it: the tool runs in a
// temporary directory, which on Windows may be on another drive than the tree.
static QString certificate(const char *name)
{
    return QFileInfo(QStringLiteral(TEST_CERTS_DIR "/") + QLatin1String(name)).absoluteFilePath();
}

#ifdef Q_OS_WIN
static const QString NullDevice = QStringLiteral("//./NUL");
#else
static const QString NullDevice = QStringLiteral("/dev/null");
#endif

// A loopback port with nothing listening on it.
static quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

int tst_RemoteFetch::run(const QStringList &arguments, const QStringList &environment)
{
    const Result result = ToolRun::run(m_dir->path(), arguments, environment);
    m_out = result.out;
    m_err = result.err;
    return result.status;
}

void tst_RemoteFetch::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

void tst_RemoteFetch::downloadsUnderDerivedName()
{
    const QByteArray body(70000, 'r');
    HttpServer server(HttpServer::Script().send(HttpServer::response(body)));
    QCOMPARE(run({server.url(QStringLiteral("/files/my%20report.txt?x=1"))}), 0);

    QCOMPARE(contents(m_dir->filePath(QStringLiteral("my report.txt"))), body);
    QCOMPARE(entries(m_dir->path()), QStringList{QStringLiteral("my report.txt")}); // no temporary file left
    // Not a terminal: no redrawing, one summary line.
    QCOMPARE(m_err.count('\n'), 1);
    QVERIFY(!m_err.contains('\r'));
    QVERIFY2(m_err.startsWith("my report.txt: 68.4 KiB in ") && m_err.contains("-> ./my report.txt"), m_err);
    QVERIFY(m_out.isEmpty());
}

void tst_RemoteFetch::printsText_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("printed");

    QTest::newRow("UTF-8") << QByteArray("gr\xc3\xbc\xc3\x9f"
                                         "e\n")
                           << QByteArray("gr\xc3\xbc\xc3\x9f"
                                         "e\n");
    QTest::newRow("cut at a zero byte") << QByteArray("text\0binary", 11) << QByteArray("text");
    // A pipe gets the server's bytes; a terminal gets them escaped (tst_remotefetchposix).
    const QByteArray controls("a\x1b]0;T\x07\r\n");
    QTest::newRow("controls, through a pipe: as they came") << controls << controls;
}

void tst_RemoteFetch::printsText()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, printed);

    HttpServer server(HttpServer::Script().send(HttpServer::response(body)));
    QCOMPARE(run({QStringLiteral("--text"), server.url()}), 0);
    QCOMPARE(m_out, printed);
    QVERIFY(m_err.isEmpty());
    QVERIFY(QDir(m_dir->path()).isEmpty());
}

// The command lines the parser refuses are rows of tst_remotefetchparts;
// these show the whole tool: the status, the line and nothing fetched.
void tst_RemoteFetch::failures_data()
{
    QTest::addColumn<QStringList>("arguments"); // %URL% stands for the server's URL, %PORT% for its port
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");

    QTest::newRow("http error: the URL once") << QStringList{"%URL%"} << 5 << "%URL%: server replied: Not Found";
    QTest::newRow("http error, text") << QStringList{"--text", "%URL%"} << 5 << "%URL%: server replied: Not Found";
    QTest::newRow("no url") << QStringList{} << 2 << "no URL given (see --help)";
    QTest::newRow("Qt's own option") << QStringList{"-qmljsdebugger=port:1234", "%URL%"} << 2
                                     << "Unknown option 'qmljsdebugger'. (see --help)";
    QTest::newRow("bad proxy setting") << QStringList{"%URL%", "http_proxy=ftp://127.0.0.1:1"} << 2
                                       << "http_proxy: not a proxy URL: ftp://127.0.0.1:1 (see --help)";
    QTest::newRow("bad proxy setting: no password shown")
        << QStringList{"%URL%", "http_proxy=ftp://user:SECRET@127.0.0.1:1"} << 2
        << "http_proxy: not a proxy URL: ftp://user@127.0.0.1:1 (see --help)";
    QTest::newRow("malformed proxy setting: no password shown")
        << QStringList{"%URL%", "https_proxy=http://u:S3C#RET@127.0.0.1:1"} << 2
        << "https_proxy: not a proxy URL: http://u@127.0.0.1:1 (see --help)";
    QTest::newRow("malformed proxy setting, '[' opening the user name: no password shown")
        << QStringList{"%URL%", "http_proxy=http://[u:SECRET@127.0.0.1:1]"} << 2
        << "http_proxy: not a proxy URL: http://[u@127.0.0.1:1] (see --help)";
    QTest::newRow("no host: CR LF typed, shown escaped")
        << QStringList{"http://\r\n/x"} << 2 << "http://\\x0d\\x0a/x: the URL has no host (see --help)";
}

void tst_RemoteFetch::failures()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, error);

    HttpServer server(script(NotFound));
    const QString url = server.url(QStringLiteral("/f"));
    const QString port = QString::number(server.serverPort());
    QStringList environment;
    if (!arguments.isEmpty() && arguments.last().contains(QLatin1Char('=')))
        environment.append(arguments.takeLast());
    arguments.replaceInStrings(QStringLiteral("%URL%"), url).replaceInStrings(QStringLiteral("%PORT%"), port);
    QCOMPARE(run(arguments, environment), status);
    QCOMPARE(QString::fromUtf8(m_err).section(QLatin1Char('\n'), 0, 0),
             Program + QStringLiteral(": ")
                 + error.replace(QStringLiteral("%URL%"), url).replace(QStringLiteral("%PORT%"), port));
    QVERIFY(entries(m_dir->path()).isEmpty());
    if (status == 2)
        QCOMPARE(server.connectionCount(), 0); // refused before anything was fetched
}

// A script tells the server's answer from a TLS or a network fault by the
// status alone, whatever the texts say, in every form of output.
void tst_RemoteFetch::exitStatuses_data()
{
    QTest::addColumn<QStringList>("arguments"); // %URL% stands for the server's URL
    QTest::addColumn<QString>("server"); // "404", "cut", "tls", "redirect", or "refused": nothing listening
    QTest::addColumn<int>("status");

    QTest::newRow("an error answer") << QStringList{"%URL%"} << "404" << 5;
    QTest::newRow("an error answer, --text") << QStringList{"--text", "%URL%"} << "404" << 5;
    QTest::newRow("an error answer, -o -") << QStringList{"-o", "-", "%URL%"} << "404" << 5;
    QTest::newRow("a certificate not trusted") << QStringList{"%URL%"} << "tls" << 6;
    QTest::newRow("a certificate not trusted, --text") << QStringList{"--text", "%URL%"} << "tls" << 6;
    QTest::newRow("a refused connection") << QStringList{"%URL%"} << "refused" << 7;
    QTest::newRow("a refused connection, --text") << QStringList{"--text", "%URL%"} << "refused" << 7;
    QTest::newRow("a connection lost") << QStringList{"%URL%"} << "cut" << 7;
    QTest::newRow("a connection lost, -o -") << QStringList{"-o", "-", "%URL%"} << "cut" << 7;
    QTest::newRow("a redirect not followed") << QStringList{"--max-redirs", "0", "%URL%"} << "redirect" << 1;
}

void tst_RemoteFetch::exitStatuses()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, server);
    QFETCH(int, status);

    HttpServer http(server == QLatin1String("404")        ? script(NotFound)
                    : server == QLatin1String("cut")      ? script(CutShort)
                    : server == QLatin1String("redirect") ? HttpServer::Script().send(
                          HttpServer::head("302 Found", "Location: /b\r\nContent-Length: 0\r\n"))
                                                          : script(Complete));
    if (server == QLatin1String("tls"))
        http.useTls(QStringLiteral("untrusted"));
    const QString url = server == QLatin1String("refused")
                            ? QStringLiteral("http://127.0.0.1:%1/f.bin").arg(closedPort())
                            : http.url(QStringLiteral("/f.bin"));
    QCOMPARE(run(arguments.replaceInStrings(QStringLiteral("%URL%"), url)), status);
    QVERIFY2(m_err.startsWith((Program + QStringLiteral(": ") + url + QStringLiteral(": ")).toUtf8()), m_err);
    // A pipe gets what arrived of a 2xx body, and never an error page.
#ifdef Q_OS_WIN
    const bool streamed = false; // -o - goes through a temporary copy there
#else
    const bool streamed = server == QLatin1String("cut") && arguments.contains(QStringLiteral("-"));
#endif
    QCOMPARE(m_out.size(), streamed ? 10000 : 0);
    QVERIFY(entries(m_dir->path()).isEmpty());
}

// The tool finds out why a target cannot be written and says so, before
// anything is fetched, and creates nothing.
void tst_RemoteFetch::cannotSave_data()
{
    QTest::addColumn<QStringList>("arguments"); // %URL% stands for the server's URL
    QTest::addColumn<QString>("directory"); // made first, if set
    QTest::addColumn<QString>("file"); // made first, if set
    QTest::addColumn<QString>("error");

    const QString longName = QString(300, QLatin1Char('n'));
    QTest::newRow("missing -d directory: not created") << QStringList{"-d", "missing", "%URL%/f.bin"} << ""
                                                       << ""
                                                       << "cannot save to missing/f.bin: no directory missing";
    QTest::newRow("missing -o directory") << QStringList{"-o", "missing/x.bin", "%URL%"} << ""
                                          << ""
                                          << "cannot save to missing/x.bin: no directory missing";
    QTest::newRow("a directory at the target") << QStringList{"%URL%/sub"} << "sub"
                                               << ""
                                               << "cannot save to ./sub: it is a directory";
    QTest::newRow("a file as the directory") << QStringList{"-d", "plain", "%URL%/f.bin"} << ""
                                             << "plain"
                                             << "cannot save to plain/f.bin: plain is not a directory";
    QTest::newRow("a name too long") << QStringList{"-o", longName, "%URL%"} << ""
                                     << ""
                                     << "cannot save to " + longName + ": the file name is too long";
}

void tst_RemoteFetch::cannotSave()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, directory);
    QFETCH(QString, file);
    QFETCH(QString, error);

    if (!directory.isEmpty())
        QVERIFY(QDir(m_dir->path()).mkdir(directory));
    if (!file.isEmpty())
        QVERIFY(write(m_dir->filePath(file), "mine"));
    const QStringList before = entries(m_dir->path());
    HttpServer server(script(Complete));
    const QString url = server.url(QString());
    QCOMPARE(run(arguments.replaceInStrings(QStringLiteral("%URL%"), url)), 4);
    QCOMPARE(QString::fromUtf8(m_err),
             Program + QStringLiteral(": ") + arguments.last() + QStringLiteral(": ") + error + QLatin1Char('\n'));
    QCOMPARE(entries(m_dir->path()), before);
    QCOMPARE(server.connectionCount(), 0);
    if (!directory.isEmpty())
        QVERIFY(QDir(m_dir->filePath(directory)).isEmpty());
}

void tst_RemoteFetch::goesOnAfterFailure()
{
    HttpServer missing(script(NotFound));
    HttpServer good(script(Complete));
    QCOMPARE(run({QStringLiteral("-q"), missing.url(QStringLiteral("/a.txt")), good.url(QStringLiteral("/b.txt"))}), 5);
    QCOMPARE(contents(m_dir->filePath(QStringLiteral("b.txt"))), QByteArray("fine"));
    QCOMPARE(m_err.count('\n'), 1); // the failure only: -q silences the summary
}

// Waits for the real watchdog; CTest runs it on its own. An existing file
// of the same name is left as it was.
void tst_RemoteFetch::timeoutStatus()
{
    HttpServer silent;
    QVERIFY(write(m_dir->filePath(QStringLiteral("t.bin")), "older"));
    QCOMPARE(run({silent.url(QStringLiteral("/t.bin"))}), 3);
    QCOMPARE(m_err, Program.toUtf8() + ": " + silent.url(QStringLiteral("/t.bin")).toUtf8()
                        + ": timed out: no data for 10 s\n");
    QCOMPARE(contents(m_dir->filePath(QStringLiteral("t.bin"))), QByteArray("older"));
    QCOMPARE(entries(m_dir->path()), QStringList{QStringLiteral("t.bin")});
}

void tst_RemoteFetch::neverPrintsPassword_data()
{
    QTest::addColumn<QStringList>("arguments"); // %URL% stands for the server's URL with credentials
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password"); // %PORT% stands for the server's port
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("status");

    QTest::newRow("download, not found") << QStringList{"%URL%"} << "user"
                                         << "s3cr3t" << int(NotFound) << 5;
    QTest::newRow("download, cut short") << QStringList{"%URL%"} << "user"
                                         << "s3cr3t" << int(CutShort) << 7;
    QTest::newRow("text, not found") << QStringList{"--text", "%URL%"} << "user"
                                     << "s3cr3t" << int(NotFound) << 5;
    QTest::newRow("'@' and ':' in the password: no host") << QStringList{"%URL%"} << "user"
                                                          << "s3:cr@3t" << int(NotFound) << 2;
    QTest::newRow("summary") << QStringList{"%URL%"} << "user"
                             << "s3cr3t" << int(Complete) << 0;
    QTest::newRow("-v: each request") << QStringList{"-v", "%URL%"} << "user"
                                      << "s3cr3t" << int(Complete) << 0;
    // Qt reads "user:S3C" as a host and a port: not a valid URL.
    QTest::newRow("'#' in the password: not valid") << QStringList{"%URL%"} << "user"
                                                    << "S3C#RET" << int(NotFound) << 2;
    QTest::newRow("'?' in the password: not valid") << QStringList{"%URL%"} << "user"
                                                    << "S3C?RET" << int(NotFound) << 2;
    QTest::newRow("'/' in the password: not valid") << QStringList{"%URL%"} << "user"
                                                    << "S3C/RET" << int(NotFound) << 2;
    QTest::newRow("'[' opening the user name") << QStringList{"%URL%"} << "[user"
                                               << "S3CRET" << int(NotFound) << 5;
    QTest::newRow("'[' and ']' around user and password") << QStringList{"%URL%"} << "[user"
                                                          << "S3CRET]" << int(NotFound) << 5;
    // Read as 127.0.0.1:PORT and a fragment, the URL is valid and fetched.
    QTest::newRow("a password read as a port and a fragment") << QStringList{"%URL%"} << "127.0.0.1"
                                                              << "%PORT%#S3CRET" << int(NotFound) << 5;
}

void tst_RemoteFetch::neverPrintsPassword()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, answer);
    QFETCH(int, status);

    HttpServer server(script(Answer(answer)));
    password.replace(QStringLiteral("%PORT%"), QString::number(server.serverPort()));
    const QString url = server.url(QStringLiteral("/file.bin"));
    const QString withPassword
        = QString(url).replace(QStringLiteral("http://"), "http://" + user + ':' + password + '@');
    const QString shown = QString(url).replace(QStringLiteral("http://"), "http://" + user + '@');
    QCOMPARE(run(arguments.replaceInStrings(QStringLiteral("%URL%"), withPassword)), status);
    QVERIFY2(!m_err.contains(password.toUtf8()) && !m_err.contains("cr"), m_err); // nor any part of it
    for (const QString &piece : password.split(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")))) {
        if (piece.size() >= 3 && piece.toInt() == 0)
            QVERIFY2(!m_err.contains(piece.toUtf8()), m_err);
    }
    if (status != 0)
        QVERIFY2(m_err.startsWith((Program + QStringLiteral(": ") + shown + QStringLiteral(": ")).toUtf8()), m_err);
    if (status == 2)
        QCOMPARE(server.connectionCount(), 0);
}

// What a terminal would act on (an escape sequence, a bidi override) is
// shown as an escape wherever it comes from: the server's reason phrase,
// header values and Location, or a path the user typed.
void tst_RemoteFetch::showsEscaped_data()
{
    QTest::addColumn<QStringList>("arguments"); // %URL% stands for the server's URL
    QTest::addColumn<QByteArray>("answer"); // empty: a complete answer
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("shown"); // the last line after "remotefetch: ", or how a summary ends

    const QByteArray end = "Content-Length: 0\r\nConnection: close\r\n\r\n";
    const QByteArray title = "404 \x1b]0;TITLE\x07\x1b[2J\r\n";
    QTest::newRow("reason phrase") << QStringList{"%URL%"} << "HTTP/1.1 " + title + end << 5
                                   << "%URL%: server replied: \\x1b]0;TITLE\\x07\\x1b[2J";
    QTest::newRow("reason phrase, text") << QStringList{"--text", "%URL%"} << "HTTP/1.1 " + title + end << 5
                                         << "%URL%: server replied: \\x1b]0;TITLE\\x07\\x1b[2J";
    // Not a success, whatever the body: exit 1, the status named as read.
    QTest::newRow("a status outside 2xx") << QStringList{"%URL%"} << "HTTP/1.1 099 \x1b[2J\r\n" + end << 1
                                          << "%URL%: The server answered with status 99, which is not a success (2xx).";
    QTest::newRow("a Content-Length value")
        << QStringList{"%URL%"} << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\x1b[2J\r\n\r\nhello") << 1
        << "%URL%: Invalid Content-Length \"5\\x1b[2J\" in the server's answer.";
    QTest::newRow("Location: a bidi override")
        << QStringList{"--max-redirs", "0", "%URL%"}
        << "HTTP/1.1 302 Found\r\nLocation: /new/\xe2\x80\xae"
           "exe.txt\r\n"
               + end
        << 1 << "%URL%: The server redirects (302) to %ORIGIN%/new/\\u202eexe.txt; redirects are not followed.";
    QTest::newRow("Location: C1 CSI, zero-width space")
        << QStringList{"--max-redirs", "0", "%URL%"}
        << "HTTP/1.1 302 Found\r\nLocation: /a\xc2\x9b"
           "2Jb\xe2\x80\x8b"
           "c\r\n"
               + end
        << 1 << "%URL%: The server redirects (302) to %ORIGIN%/a\\u009b2Jb\\u200bc; redirects are not followed.";
    // Windows: UTF-8 when redirected, not the ANSI code page's "?".
    QTest::newRow("a name beyond ASCII: itself, in UTF-8")
        << QStringList{"-o", QString::fromUtf8("gr\xc3\xbc\xc3\x9f\xe6\x97\xa5.txt"), "%URL%"} << QByteArray() << 0
        << QString::fromUtf8(" -> gr\xc3\xbc\xc3\x9f\xe6\x97\xa5.txt");
    QTest::newRow("-o path: cannot save to") << QStringList{"-o", "missing\a/x.bin", "%URL%"} << QByteArray() << 4
                                             << "%URL%: cannot save to missing\\x07/x.bin: no directory missing\\x07";
#ifndef Q_OS_WIN // Windows takes no control character in a name
    QTest::newRow("-o path in the summary")
        << QStringList{"-o", "a\x1b[2Jb.bin", "%URL%"} << QByteArray() << 0 << " -> a\\x1b[2Jb.bin";
    QTest::newRow("-o path: kept the partial file")
        << QStringList{"--keep-partial", "-o", "k\x1b.bin", "%URL%"} << "HTTP/1.1 404 Not Found\r\n" + end << 5
        << "kept the partial file k\\x1b.bin.part";
#endif
}

// No byte a terminal acts on but the line ends, and no invisible character.
static QString rawControls(const QByteArray &output)
{
    QString found;
    for (const uint c : QString::fromUtf8(output).toUcs4()) {
        const QChar::Category category = QChar::category(c);
        if ((category == QChar::Other_Control && c != '\n') || category == QChar::Other_Format
            || category == QChar::Separator_Line || category == QChar::Separator_Paragraph)
            found += QStringLiteral("U+%1 ").arg(c, 4, 16, QLatin1Char('0'));
    }
    return found;
}

void tst_RemoteFetch::showsEscaped()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, answer);
    QFETCH(int, status);
    QFETCH(QString, shown);

    HttpServer server(answer.isEmpty() ? script(Complete) : HttpServer::Script().send(answer).close());
    const QString url = server.url(QStringLiteral("/f.bin"));
    QCOMPARE(run(arguments.replaceInStrings(QStringLiteral("%URL%"), url)), status);
    QVERIFY2(rawControls(m_err).isEmpty(), qPrintable(rawControls(m_err)));
    const QString last = QString::fromUtf8(m_err).chopped(1).section(QLatin1Char('\n'), -1);
    shown.replace(QStringLiteral("%URL%"), url).replace(QStringLiteral("%ORIGIN%"), server.url(QString()));
    if (status == 0)
        QVERIFY2(last.endsWith(shown), qPrintable(last));
    else
        QCOMPARE(last, Program + QStringLiteral(": ") + shown);
}

// A name taken from a URL that a terminal would not show as it is, NUL
// included (it would end the name early), is refused before anything is
// fetched, and Qt says nothing of it.
void tst_RemoteFetch::refusesNamesNotShown_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shown");

    QTest::newRow("NUL: would replace x.bin") << "/x.bin%00.txt"
                                              << "x.bin\\x00.txt";
    QTest::newRow("ESC") << "/a%1b[2Jb"
                         << "a\\x1b[2Jb";
    QTest::newRow("BEL") << "/a%07b"
                         << "a\\x07b";
    QTest::newRow("CR") << "/a%0db"
                        << "a\\x0db";
    QTest::newRow("BS") << "/a.exe%08%08%08txt"
                        << "a.exe\\x08\\x08\\x08txt";
    QTest::newRow("a bidi override") << "/evil%E2%80%AEtxt.exe"
                                     << "evil\\u202etxt.exe";
    QTest::newRow("C1") << "/a%C2%9Bb"
                        << "a\\u009bb";
}

void tst_RemoteFetch::refusesNamesNotShown()
{
    QFETCH(QString, path);
    QFETCH(QString, shown);

    QVERIFY(write(m_dir->filePath(QStringLiteral("x.bin")), "mine"));
    HttpServer server(script(Complete));
    const QString url = server.url(path);
    QCOMPARE(run({url}), 2);
    QCOMPARE(QString::fromUtf8(m_err), QStringLiteral("%1: %2: cannot save to ./%3: the name holds a control or "
                                                      "invisible character (name the file with -o or --random-name) "
                                                      "(see --help)\n")
                                           .arg(Program, url, shown));
    QCOMPARE(server.connectionCount(), 0);
    QCOMPARE(entries(m_dir->path()), QStringList{QStringLiteral("x.bin")});
    QCOMPARE(contents(m_dir->filePath(QStringLiteral("x.bin"))), QByteArray("mine"));
}

// A download replaces the target only when it is complete; whatever fails
// leaves an existing file exactly as it was, and no temporary file behind.
void tst_RemoteFetch::keepsExistingFile_data()
{
    QTest::addColumn<QStringList>("arguments"); // %URL% stands for the server's URL
    QTest::addColumn<int>("answer");
    QTest::addColumn<QByteArray>("existing"); // what f.bin held before, if set
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("content"); // what f.bin holds after, if anything
    QTest::addColumn<QByteArray>("partial"); // what f.bin.part holds after, if anything

    const QByteArray none;
    QTest::newRow("not found") << QStringList{"%URL%"} << int(NotFound) << QByteArray("older") << 5
                               << QByteArray("older") << none;
    QTest::newRow("refused connection") << QStringList{"%CLOSED%"} << int(NotFound) << QByteArray("older") << 7
                                        << QByteArray("older") << none;
    QTest::newRow("cut short") << QStringList{"%URL%"} << int(CutShort) << QByteArray("older") << 7
                               << QByteArray("older") << none;
    QTest::newRow("cut short, --keep-partial: beside it")
        << QStringList{"--keep-partial", "%URL%"} << int(CutShort) << QByteArray("older") << 7 << QByteArray("older")
        << QByteArray(10000, 'c');
    QTest::newRow("not found, --keep-partial, no file before")
        << QStringList{"--keep-partial", "%URL%"} << int(NotFound) << none << 5 << none << QByteArray("gone");
    QTest::newRow("not found, no file before") << QStringList{"%URL%"} << int(NotFound) << none << 5 << none << none;
    QTest::newRow("refused scheme") << QStringList{"ftp://127.0.0.1/f.bin"} << int(NotFound) << QByteArray("older") << 1
                                    << QByteArray("older") << none;
    QTest::newRow("complete: replaced") << QStringList{"%URL%"} << int(Complete) << QByteArray("older") << 0
                                        << QByteArray("fine") << none;
}

void tst_RemoteFetch::keepsExistingFile()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, answer);
    QFETCH(QByteArray, existing);
    QFETCH(int, status);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, partial);

    const QString target = m_dir->filePath(QStringLiteral("f.bin"));
    if (!existing.isNull())
        QVERIFY(write(target, existing));
    HttpServer server(script(Answer(answer)));
    arguments.replaceInStrings(QStringLiteral("%URL%"), server.url(QStringLiteral("/f.bin")));
    arguments.replaceInStrings(QStringLiteral("%CLOSED%"),
                               QStringLiteral("http://127.0.0.1:%1/f.bin").arg(closedPort()));
    QCOMPARE(run(arguments), status);
    QStringList expected;
    if (!content.isNull())
        expected.append(QStringLiteral("f.bin"));
    if (!partial.isNull()) {
        expected.append(QStringLiteral("f.bin.part"));
        QVERIFY2(m_err.endsWith(": kept the partial file ./f.bin.part\n"), m_err);
    }
    QCOMPARE(entries(m_dir->path()), expected);
    if (!content.isNull())
        QCOMPARE(contents(target), content);
    if (!partial.isNull())
        QCOMPARE(contents(target + QStringLiteral(".part")), partial);
}

// Names Windows would store as something else, or read as a device, are
// refused there before anything is fetched; elsewhere they are names like
// any other.
void tst_RemoteFetch::windowsNames_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("refusal"); // on Windows; %1 and %2 stand for the URLs

    const QString cannot = QStringLiteral("%1: cannot save to ./");
    QTest::newRow("a trailing dot") << QStringList{"/setup.exe."}
                                    << cannot + "setup.exe.: Windows drops a trailing dot or space from a name";
    QTest::newRow("a trailing space") << QStringList{"/b.txt%20"}
                                      << cannot + "b.txt : Windows drops a trailing dot or space from a name";
    QTest::newRow("a stream") << QStringList{"/a.bin%3Astream"}
                              << cannot + "a.bin:stream: Windows does not take : in a name";
    QTest::newRow("a device name with an extension")
        << QStringList{"/con.txt"} << cannot + "con.txt: CON is a device name on Windows";
    QTest::newRow("COM1") << QStringList{"/COM1.bin"} << cannot + "COM1.bin: COM1 is a device name on Windows";
    QTest::newRow("CONIN$") << QStringList{"/conin$"} << cannot + "conin$: CONIN$ is a device name on Windows";
    QTest::newRow("one name in two cases")
        << QStringList{"/b.txt", "/B.TXT"} << "%1 and %2 would both be saved as ./B.TXT";
}

void tst_RemoteFetch::windowsNames()
{
    QFETCH(QStringList, paths);
    QFETCH(QString, refusal);

    HttpServer server(script(Complete));
    QStringList urls;
    for (const QString &path : paths)
        urls.append(server.url(path));
#ifdef Q_OS_WIN
    QCOMPARE(run(urls), 2);
    refusal = urls.size() == 1 ? refusal.arg(urls.at(0)) : refusal.arg(urls.at(0), urls.at(1));
    QCOMPARE(QString::fromUtf8(m_err), Program + QStringLiteral(": ") + refusal + QStringLiteral(" (see --help)\n"));
    QCOMPARE(server.connectionCount(), 0);
    QVERIFY(entries(m_dir->path()).isEmpty());
#else
    Q_UNUSED(refusal);
    QCOMPARE(run(urls), 0);
    QCOMPARE(entries(m_dir->path()).size(), urls.size());
#endif
}

// -o is a path of its own: absolute, relative to the working directory, or
// a device, which is written directly and never removed.
// A run removes the temporary file that a killed run left in its directory,
// but not the one a live run holds, which goes on into it.
void tst_RemoteFetch::leftovers_data()
{
    QTest::addColumn<bool>("killed");

    QTest::newRow("a killed run's: removed") << true;
    QTest::newRow("a live run's: kept") << false;
}

void tst_RemoteFetch::leftovers()
{
    QFETCH(bool, killed);

    const QByteArray body("the first run's body");
    HttpServer held(HttpServer::Script()
                        .send(HttpServer::head("200 OK", "Content-Length: 20\r\n") + body.left(5))
                        .hold()
                        .send(body.mid(5))
                        .close());
    QSignalSpy holding(&held, &HttpServer::holding);
    QProcess first;
    first.setWorkingDirectory(m_dir->path());
    first.start(QStringLiteral(REMOTEFETCH), {held.url(QStringLiteral("/first.bin"))});
    QVERIFY(holding.wait(10000));
    if (killed) {
        first.kill(); // no clean-up of its own
        QVERIFY(first.waitForFinished(10000));
    }
    const QStringList temporary = entries(m_dir->path()).filter(QStringLiteral(".remotefetch-"));
    QCOMPARE(temporary.size(), 1);

    HttpServer server(script(Complete));
    QCOMPARE(run({server.url(QStringLiteral("/second.bin"))}), 0);
    QStringList expected{QStringLiteral("second.bin")};
    if (!killed)
        expected.prepend(temporary.first());
    QCOMPARE(entries(m_dir->path()), expected);
    if (killed)
        return;
    held.release();
    QVERIFY(QTest::qWaitFor([&] { return first.state() == QProcess::NotRunning; }, 20000));
    QCOMPARE(first.exitCode(), 0);
    QCOMPARE(contents(m_dir->filePath(QStringLiteral("first.bin"))), body);
    QCOMPARE(entries(m_dir->path()), (QStringList{QStringLiteral("first.bin"), QStringLiteral("second.bin")}));
}

void tst_RemoteFetch::outputPath_data()
{
    QTest::addColumn<QString>("output"); // %DIR% stands for the test's directory
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("saved"); // where the body lands, relative to the test's directory

    QTest::newRow("absolute") << "%DIR%/sub/x.txt" << int(Complete) << 0 << "sub/x.txt";
    QTest::newRow("relative") << "sub/x.txt" << int(Complete) << 0 << "sub/x.txt";
    QTest::newRow("relative, joined to -d") << "-d sub x.txt" << int(Complete) << 0 << "sub/x.txt";
    QTest::newRow("null device") << NullDevice << int(Complete) << 0 << "";
    QTest::newRow("null device, not found") << NullDevice << int(NotFound) << 5 << "";
}

void tst_RemoteFetch::outputPath()
{
    QFETCH(QString, output);
    QFETCH(int, answer);
    QFETCH(int, status);
    QFETCH(QString, saved);

    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("sub")));
    HttpServer server(script(Answer(answer)));
    output.replace(QStringLiteral("%DIR%"), m_dir->path());
    QStringList arguments{QStringLiteral("-o"), output, server.url()};
    if (output.startsWith(QLatin1String("-d "))) { // -d DIR NAME
        arguments = QStringList{QStringLiteral("-d"), output.section(QLatin1Char(' '), 1, 1), QStringLiteral("-o"),
                                output.section(QLatin1Char(' '), 2), server.url()};
        output = arguments.at(1) + QLatin1Char('/') + arguments.at(3);
    }
    QCOMPARE(run(arguments), status);
    if (status == 0)
        QVERIFY2(m_err.endsWith("-> " + output.toUtf8() + "\n"), m_err);
    if (!saved.isEmpty())
        QCOMPARE(contents(m_dir->filePath(saved)), QByteArray("fine"));
    QCOMPARE(entries(m_dir->filePath(QStringLiteral("sub"))).size(), saved.isEmpty() ? 0 : 1);
    QCOMPARE(entries(m_dir->path()), QStringList{QStringLiteral("sub")});
#ifndef Q_OS_WIN // Qt does not see the device namespace as files
    QVERIFY(QFileInfo::exists(NullDevice) && !QFileInfo(NullDevice).isFile());
#endif
}

// "-o -" gives the body byte for byte, zero bytes and all, to a pipe as it
// comes and to a file after what the file already held.
// The first -o names the first URL's file, the second the second's; a URL
// past the last -o is saved under its own name.
void tst_RemoteFetch::outputsPairedWithUrls_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("directory"); // where the files land

    QTest::newRow("one at a time") << QStringList{} << ".";
    QTest::newRow("side by side, joined to -d") << QStringList{"-P", "3", "-d", "sub"} << "sub";
}

void tst_RemoteFetch::outputsPairedWithUrls()
{
    QFETCH(QStringList, options);
    QFETCH(QString, directory);

    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("sub")));
    HttpServer one(HttpServer::Script().send(HttpServer::response("one")));
    HttpServer two(HttpServer::Script().send(HttpServer::response("two")));
    HttpServer three(HttpServer::Script().send(HttpServer::response("three")));
    QCOMPARE(
        run(options
            + QStringList{QStringLiteral("-q"), QStringLiteral("-o"), QStringLiteral("first.bin"),
                          one.url(QStringLiteral("/a.bin")), two.url(QStringLiteral("/b.bin")), QStringLiteral("-o"),
                          QStringLiteral("second.bin"), three.url(QStringLiteral("/c.bin"))}),
        0);
    const QDir saved(m_dir->filePath(directory));
    QCOMPARE(contents(saved.filePath(QStringLiteral("first.bin"))), QByteArray("one"));
    QCOMPARE(contents(saved.filePath(QStringLiteral("second.bin"))), QByteArray("two"));
    QCOMPARE(contents(saved.filePath(QStringLiteral("c.bin"))), QByteArray("three"));
    QStringList files = entries(saved.path());
    files.removeAll(QStringLiteral("sub"));
    QCOMPARE(files, (QStringList{"c.bin", "first.bin", "second.bin"}));
}

void tst_RemoteFetch::standardOutput_data()
{
    QTest::addColumn<bool>("toFile");
    QTest::addColumn<int>("answer"); // -1 for the random body

    QTest::newRow("pipe") << false << -1;
    QTest::newRow("file, appended") << true << -1;
    QTest::newRow("file, not found: nothing appended") << true << int(NotFound);
}

void tst_RemoteFetch::standardOutput()
{
    QFETCH(bool, toFile);
    QFETCH(int, answer);

    QByteArray body(1 << 20, Qt::Uninitialized);
    QRandomGenerator generator(18);
    for (char &byte : body)
        byte = char(generator.bounded(256));
    HttpServer server(answer < 0 ? HttpServer::Script().send(HttpServer::response(body)) : script(Answer(answer)));
    const QString file = toFile ? m_dir->filePath(QStringLiteral("out")) : QString();
    if (toFile)
        QVERIFY(write(file, "before\n"));
    const Result result
        = ToolRun::run(m_dir->path(), {QStringLiteral("-o"), QStringLiteral("-"), server.url()}, {}, file);
    QCOMPARE(result.status, answer < 0 ? 0 : 5);
    const QByteArray expected = answer < 0 ? body : QByteArray();
    if (toFile) {
        QCOMPARE(contents(file), "before\n" + expected);
        QCOMPARE(entries(m_dir->path()), QStringList{QStringLiteral("out")});
    } else {
        QCOMPARE(result.out, expected);
    }
    if (answer < 0)
        QVERIFY2(result.err.startsWith("-: 1.0 MiB in ") && result.err.endsWith("-> standard output\n"), result.err);
}

// With --max-redirs 0 a redirect is not followed: the library's text says
// where it points, the status is 1 and nothing is saved.
void tst_RemoteFetch::redirectsNotFollowed_data()
{
    QTest::addColumn<QStringList>("arguments"); // %URL% stands for the server's URL
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QString>("error"); // %ORIGIN% stands for the server's scheme, host and port
    QTest::addColumn<QStringList>("left"); // the files in the directory after

    const QString followed = QStringLiteral("%URL%: The server redirects (302) to %ORIGIN%/new/setup.exe; "
                                            "redirects are not followed.");
    const QByteArray found("302 Found\r\nLocation: /new/setup.exe");
    QTest::newRow("302, relative Location") << QStringList{"%URL%"} << found << followed << QStringList{};
    QTest::newRow("302, existing file kept")
        << QStringList{"-o", "f.bin", "%URL%"} << found << followed << QStringList{"f.bin"};
    // As with any failure, what the server sent is kept beside the target.
    QTest::newRow("302, --keep-partial: the answer beside")
        << QStringList{"--keep-partial", "%URL%"} << found << followed << QStringList{"f.bin.part"};
    QTest::newRow("302, text") << QStringList{"--text", "%URL%"} << found << followed << QStringList{};
    // Nothing to follow, whatever the limit: the library's text.
    QTest::newRow("301, no Location") << QStringList{"%URL%"} << QByteArray("301 Moved Permanently")
                                      << "%URL%: The server answered with status 301 and no Location; redirects are "
                                         "not followed."
                                      << QStringList{};
}

void tst_RemoteFetch::redirectsNotFollowed()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, head);
    QFETCH(QString, error);
    QFETCH(QStringList, left);

    HttpServer server(HttpServer::Script().send(HttpServer::head(head, "Content-Length: 5\r\n") + "moved"));
    const QString url = server.url(QStringLiteral("/f.bin"));
    const bool existing = arguments.contains(QStringLiteral("-o"));
    if (existing)
        QVERIFY(write(m_dir->filePath(QStringLiteral("f.bin")), "older"));
    arguments.prepend(QStringLiteral("0"));
    arguments.prepend(QStringLiteral("--max-redirs"));
    QCOMPARE(run(arguments.replaceInStrings(QStringLiteral("%URL%"), url)), 1);
    error.replace(QStringLiteral("%URL%"), url).replace(QStringLiteral("%ORIGIN%"), server.url(QString()));
    QCOMPARE(QString::fromUtf8(m_err).section(QLatin1Char('\n'), 0, 0), Program + QStringLiteral(": ") + error);
    QVERIFY(m_out.isEmpty());
    if (existing)
        QCOMPARE(contents(m_dir->filePath(QStringLiteral("f.bin"))), QByteArray("older"));
    QCOMPARE(entries(m_dir->path()), left);
}

// The name comes from the URL's path; a path with no last part is a
// directory's, saved as index.html.
static HttpServer::Script redirectTo(int status, const QString &location);

// A pipe gets the body as it comes, redirects followed and retries allowed,
// not once the download is over.
void tst_RemoteFetch::streamsFromFirstByte()
{
#ifdef Q_OS_WIN
    QSKIP("on Windows -o - goes through a temporary copy");
#endif
    const QByteArray first(5000, 'a');
    HttpServer server(HttpServer::Script()
                          .send(HttpServer::head("200 OK", "Content-Length: 10000\r\n") + first)
                          .hold()
                          .send(QByteArray(5000, 'b')));
    server.setScript("/from", redirectTo(302, QStringLiteral("/file")));
    QProcess tool;
    tool.setWorkingDirectory(m_dir->path());
    tool.start(QStringLiteral(REMOTEFETCH),
               {QStringLiteral("-q"), QStringLiteral("--retry"), QStringLiteral("2"), QStringLiteral("-o"),
                QStringLiteral("-"), server.url(QStringLiteral("/from"))});
    QByteArray out;
    QVERIFY(QTest::qWaitFor(
        [&] {
            out += tool.readAllStandardOutput();
            return out.size() >= first.size();
        },
        20000));
    QCOMPARE(out, first); // while the server holds the rest
    server.release();
    QVERIFY(QTest::qWaitFor([&] { return tool.state() == QProcess::NotRunning; }, 20000));
    out += tool.readAllStandardOutput();
    QCOMPARE(tool.exitCode(), 0);
    QCOMPARE(out, first + QByteArray(5000, 'b'));
    QVERIFY(entries(m_dir->path()).isEmpty());
}

// A server of one 20000-byte version: the first request, if cutFirst, gets
// the first half and a close; a request for the rest, with If-Range, gets it
// as a 206 where the server takes ranges; any other the whole body.
static std::function<HttpServer::Script(const QByteArray &)> resumingServer(const QByteArray &body,
                                                                            const QByteArray &validator, bool ranges,
                                                                            bool cutFirst, QByteArrayList &requests)
{
    return [=, &requests](const QByteArray &request) {
        requests.append(request);
        // If-Range with a date or an ETag: the test's one version matches either.
        if (ranges && request.contains("\r\nRange: bytes=10000-\r\n") && request.contains("\r\nIf-Range: "))
            return HttpServer::Script().send(
                HttpServer::head("206 Partial Content",
                                 validator + "Content-Range: bytes 10000-19999/20000\r\nContent-Length: 10000\r\n")
                + body.mid(10000));
        const QByteArray head = HttpServer::head("200 OK", validator + "Content-Length: 20000\r\n");
        if (cutFirst && requests.size() == 1)
            return HttpServer::Script().send(head + body.left(10000)).close();
        return HttpServer::Script().send(head + body);
    };
}

static QByteArray lettersBody()
{
    QByteArray body(20000, Qt::Uninitialized);
    for (int i = 0; i < body.size(); ++i)
        body[i] = char('a' + i % 26);
    return body;
}

// --retry after a cut: the rest by range, on the condition that the version
// is the same. A file starts over when the server cannot give that; a pipe
// cannot take bytes back, so the download ends there: no byte is written
// twice, nor another version's.
void tst_RemoteFetch::retryContinues_data()
{
    QTest::addColumn<bool>("toFile"); // else -o -
    QTest::addColumn<QByteArray>("validator"); // the answers' header line, if any
    QTest::addColumn<bool>("ranges"); // whether the server answers a range with 206
    QTest::addColumn<int>("status");

    const QByteArray etag("ETag: \"v1\"\r\n");
    QTest::newRow("-o -, ETag, ranges: the rest") << false << etag << true << 0;
    QTest::newRow("-o -, Last-Modified, ranges: the rest")
        << false
        << QByteArray("Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\nDate: Mon, 07 Nov 1994 08:49:37 GMT\r\n") << true
        << 0;
    QTest::newRow("-o -, no range support: refused") << false << etag << false << 1;
    QTest::newRow("-o -, no validator: refused") << false << QByteArray() << true << 1;
    QTest::newRow("file, ETag, ranges: the rest") << true << etag << true << 0;
    QTest::newRow("file, no range support: starts over") << true << etag << false << 0;
    QTest::newRow("file, no validator: starts over") << true << QByteArray() << true << 0;
}

void tst_RemoteFetch::retryContinues()
{
    QFETCH(bool, toFile);
    QFETCH(QByteArray, validator);
    QFETCH(bool, ranges);
    QFETCH(int, status);
#ifdef Q_OS_WIN
    if (!toFile)
        QSKIP("on Windows -o - goes through a temporary copy");
#endif

    const QByteArray body = lettersBody();
    HttpServer server;
    QByteArrayList requests;
    server.setResponder(resumingServer(body, validator, ranges, true, requests));
    QStringList arguments{QStringLiteral("-q"), QStringLiteral("--retry"), QStringLiteral("1"),
                          server.url(QStringLiteral("/f.bin"))};
    if (!toFile)
        arguments << QStringLiteral("-o") << QStringLiteral("-");
    QCOMPARE(run(arguments, {QStringLiteral("REMOTEFETCH_RETRY_BASE_MS=5")}), status);
    QCOMPARE(requests.size(), 2);
    QVERIFY2(validator.isEmpty() || requests.at(1).contains("\r\nRange: bytes=10000-\r\n"), requests.at(1));
    if (toFile) {
        QCOMPARE(contents(m_dir->filePath(QStringLiteral("f.bin"))), body);
        QCOMPARE(entries(m_dir->path()), QStringList{QStringLiteral("f.bin")});
        QCOMPARE(m_err.contains("starting over"), !ranges);
    } else {
        QCOMPARE(m_out, status == 0 ? body : body.left(10000));
        if (status != 0)
            QVERIFY2(m_err.contains(server.url(QStringLiteral("/f.bin")).toUtf8()), m_err);
    }
}

// -c keeps the start of a cut body beside the target with its validator,
// and the next run asks for the rest only; what it takes over is the user's
// own partial file alone, never a link or a second link someone else put
// at its name.
void tst_RemoteFetch::continuesNextRun_data()
{
    QTest::addColumn<QByteArray>("validator"); // the answers' header line, if any
    QTest::addColumn<bool>("ranges"); // whether the server answers a range with 206
    QTest::addColumn<QString>("planted"); // at f.bin.part instead of a first run: "link", "second link"
    QTest::addColumn<QString>("said"); // what the second run says, if anything

    const QByteArray etag("ETag: \"v1\"\r\n");
    QTest::newRow("ETag: the rest by range") << etag << true << ""
                                             << "";
    QTest::newRow("Last-Modified: the rest by range")
        << QByteArray("Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\nDate: Mon, 07 Nov 1994 08:49:37 GMT\r\n") << true
        << ""
        << "";
    QTest::newRow("changed, or no ranges: starts over, said")
        << etag << false << ""
        << "./f.bin: the server sent the whole resource (it changed, or takes no ranges): starting over";
    QTest::newRow("no validator: nothing kept") << QByteArray() << true << ""
                                                << "";
#ifndef Q_OS_WIN
    const QString notOwn = QStringLiteral("not continuing ./f.bin.part: it is not a regular file of yours with one "
                                          "link; starting over");
    QTest::newRow("a link at the partial's name: not followed") << etag << true << "link" << notOwn;
    QTest::newRow("a second link at the partial's name: not taken") << etag << true << "second link" << notOwn;
#endif
}

void tst_RemoteFetch::continuesNextRun()
{
    QFETCH(QByteArray, validator);
    QFETCH(bool, ranges);
    QFETCH(QString, planted);
    QFETCH(QString, said);

    const QByteArray body = lettersBody();
    HttpServer server;
    QByteArrayList requests;
    server.setResponder(resumingServer(body, validator, ranges, planted.isEmpty(), requests));
    const QString url = server.url(QStringLiteral("/f.bin"));
    const QString part = m_dir->filePath(QStringLiteral("f.bin.part"));
    const QString victim = m_dir->filePath(QStringLiteral("victim"));
    QStringList left{QStringLiteral("f.bin")};
    if (planted.isEmpty()) {
        QCOMPARE(run({QStringLiteral("-c"), url}), 7);
        if (validator.isEmpty()) {
            QCOMPARE(entries(m_dir->path()), QStringList()); // nothing to continue from
        } else {
            QCOMPARE(contents(part), body.left(10000));
            QCOMPARE(entries(m_dir->path()),
                     (QStringList{QStringLiteral("f.bin.part"), QStringLiteral("f.bin.part.validator")}));
            QVERIFY2(m_err.endsWith(("kept the partial file ./f.bin.part (10000 bytes): -c continues it\n")), m_err);
            // A run that gets nothing more keeps the partial it took over.
            QCOMPARE(run({QStringLiteral("-q"), QStringLiteral("-c"),
                          QStringLiteral("http://127.0.0.1:%1/f.bin").arg(closedPort())}),
                     7);
            QCOMPARE(contents(part), body.left(10000));
            QCOMPARE(entries(m_dir->path()),
                     (QStringList{QStringLiteral("f.bin.part"), QStringLiteral("f.bin.part.validator")}));
        }
    } else {
#ifndef Q_OS_WIN
        QVERIFY(write(victim, body.left(10000)));
        if (planted == QLatin1String("link"))
            QVERIFY(QFile::link(victim, part));
        else
            QCOMPARE(::link(QFile::encodeName(victim).constData(), QFile::encodeName(part).constData()), 0);
        QVERIFY(write(part + QStringLiteral(".validator"), "\"v1\"\n20000\n"));
        left = QStringList{QStringLiteral("f.bin"), QStringLiteral("f.bin.part"), QStringLiteral("victim")};
#endif
    }
    const int earlier = requests.size();
    QCOMPARE(run({QStringLiteral("-q"), QStringLiteral("-c"), url}), 0);
    QCOMPARE(contents(m_dir->filePath(QStringLiteral("f.bin"))), body);
    if (!planted.isEmpty())
        QCOMPARE(contents(victim), body.left(10000));
    QStringList after = entries(m_dir->path());
    if (!planted.isEmpty())
        after.removeAll(QStringLiteral("f.bin.part.validator")); // beside another's file: not the tool's to remove
    QCOMPARE(after, left);
    const bool asked = !validator.isEmpty() && planted.isEmpty(); // for the rest
    QCOMPARE(requests.size(), earlier + 1);
    QCOMPARE(requests.last().contains("\r\nRange: bytes=10000-\r\n"), asked);
    QCOMPARE(QString::fromUtf8(m_err),
             said.isEmpty() ? QString() : Program + QStringLiteral(": ") + said + QLatin1Char('\n'));
}

void tst_RemoteFetch::savedName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("random"); // --random-name
    QTest::addColumn<QString>("name"); // a pattern

    QTest::newRow("a name") << "/dir/a.bin?x=1" << false << "a\\.bin";
    QTest::newRow("a path ending in /") << "/dir/" << false << "index\\.html";
    QTest::newRow("no path at all") << "" << false << "index\\.html";
    QTest::newRow("package.gz is a name like any other") << "/package.gz" << false << "package\\.gz";
    QTest::newRow("--random-name keeps the extension") << "/dir/a.tar.gz?x=1" << true << "[0-9a-f]{10}\\.tar\\.gz";
    QTest::newRow("--random-name, none to keep") << "/dir/noext" << true << "[0-9a-f]{10}";
}

void tst_RemoteFetch::savedName()
{
    QFETCH(QString, path);
    QFETCH(bool, random);
    QFETCH(QString, name);

    HttpServer server(script(Complete));
    QStringList arguments{QStringLiteral("-q"), server.url(path)};
    if (random)
        arguments.prepend(QStringLiteral("--random-name"));
    QCOMPARE(run(arguments), 0);
    const QStringList saved = entries(m_dir->path());
    QCOMPARE(saved.size(), 1);
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(name)).match(saved.first()).hasMatch(),
             qPrintable(saved.first()));
    QCOMPARE(contents(m_dir->filePath(saved.first())), QByteArray("fine"));
}

// A piece that came this time replaces an earlier .part only if it is not
// shorter: a longer one from an earlier run stays, and the run says so.
void tst_RemoteFetch::keepPartialNeverShrinks_data()
{
    QTest::addColumn<QByteArray>("earlier");
    QTest::addColumn<QByteArray>("kept");
    QTest::addColumn<QString>("said");

    const QByteArray piece(10000, 'c'); // what CutShort sends
    QTest::newRow("longer .part: kept") << QByteArray(200000, 'e') << QByteArray(200000, 'e')
                                        << "kept the longer partial file ./f.bin.part (200000 bytes); this try's "
                                           "10000 bytes were not kept";
    QTest::newRow("shorter .part: replaced") << QByteArray(500, 'e') << piece << "kept the partial file ./f.bin.part";
}

void tst_RemoteFetch::keepPartialNeverShrinks()
{
    QFETCH(QByteArray, earlier);
    QFETCH(QByteArray, kept);
    QFETCH(QString, said);

    QVERIFY(write(m_dir->filePath(QStringLiteral("f.bin.part")), earlier));
    HttpServer server(script(CutShort));
    QCOMPARE(run({QStringLiteral("--keep-partial"), server.url(QStringLiteral("/f.bin"))}), 7);
    QVERIFY2(m_err.endsWith((Program + QStringLiteral(": ") + said + QLatin1Char('\n')).toUtf8()), m_err);
    QCOMPARE(contents(m_dir->filePath(QStringLiteral("f.bin.part"))), kept);
    QCOMPARE(entries(m_dir->path()), QStringList{QStringLiteral("f.bin.part")});
}

// A redirect answer with a page of its own, which must never be saved.
static HttpServer::Script redirectTo(int status, const QString &location)
{
    return HttpServer::Script().send(HttpServer::head(QByteArray::number(status) + " Moved",
                                                      "Location: " + location.toUtf8() + "\r\nContent-Length: 5\r\n")
                                     + "moved");
}

// -J: the server's name where it names nothing yet, in the directory or
// among the run's other URLs, else the URL's; whatever happens, no file is
// replaced that the URL's own name would not have replaced.
void tst_RemoteFetch::serverName_data()
{
    QTest::addColumn<QStringList>("arguments"); // %URL% stands for the server's URL
    QTest::addColumn<QString>("existing"); // a file made first with "mine", if set
    QTest::addColumn<QStringList>("files"); // name=contents, what the directory holds after
    QTest::addColumn<QString>("said"); // the line on standard error, if any

    const QString taken = QStringLiteral("%P%: not saving under the server's name report.pdf: ");
    QTest::newRow("the server's name") << QStringList{"-J", "%URL%/a.bin"} << "" << QStringList{"report.pdf=/a.bin"}
                                       << "";
    QTest::newRow("no Content-Disposition: the URL's name")
        << QStringList{"-J", "%URL%/plain.bin"} << "" << QStringList{"plain.bin=/plain.bin"} << "";
    QTest::newRow("without -J: the URL's name")
        << QStringList{"%URL%/a.bin"} << "" << QStringList{"a.bin=/a.bin"} << "";
    QTest::newRow("a file has the name: kept")
        << QStringList{"-J", "%URL%/a.bin"} << "report.pdf" << QStringList{"a.bin=/a.bin", "report.pdf=mine"}
        << taken + "a file of that name exists; saving as a.bin";
    QTest::newRow("two URLs, one server name: the first has it")
        << QStringList{"-J", "%URL%/a.bin", "%URL%/b.bin"} << "" << QStringList{"b.bin=/b.bin", "report.pdf=/a.bin"}
        << taken + "a file of that name exists; saving as b.bin";
    QTest::newRow("another URL's name: not taken")
        << QStringList{"-J", "%URL%/a.bin", "%URL%/report.pdf"} << ""
        << QStringList{"a.bin=/a.bin", "report.pdf=/report.pdf"}
        << taken + "another URL of this run is saved under it; saving as a.bin";
    QTest::newRow("-o names the file") << QStringList{"-J", "-o", "mine.bin", "%URL%/a.bin"} << ""
                                       << QStringList{"mine.bin=/a.bin"} << "";
}

void tst_RemoteFetch::serverName()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, existing);
    QFETCH(QStringList, files);
    QFETCH(QString, said);

    const auto named = [](const QByteArray &body) {
        return HttpServer::Script().send(
            HttpServer::head("200 OK", "Content-Disposition: attachment; filename=\"report.pdf\"\r\nContent-Length: "
                                           + QByteArray::number(body.size()) + "\r\n")
            + body);
    };
    HttpServer server(script(NotFound));
    server.setScript("/a.bin", named("/a.bin"));
    server.setScript("/b.bin", named("/b.bin"));
    server.setScript("/plain.bin", HttpServer::Script().send(HttpServer::response("/plain.bin")));
    server.setScript("/report.pdf", HttpServer::Script().send(HttpServer::response("/report.pdf")));
    if (!existing.isEmpty())
        QVERIFY(write(m_dir->filePath(existing), "mine"));
    QCOMPARE(run(QStringList{QStringLiteral("-q")}
                 + arguments.replaceInStrings(QStringLiteral("%URL%"), server.url(QString()))),
             0);
    QStringList found;
    for (const QString &name : entries(m_dir->path()))
        found.append(name + QLatin1Char('=') + QString::fromUtf8(contents(m_dir->filePath(name))));
    QCOMPARE(found, files);
    QCOMPARE(QString::fromUtf8(m_err),
             said.isEmpty() ? QString() : said.replace(QStringLiteral("%P%"), Program) + QLatin1Char('\n'));
}

// -R: the server's time on the file; without one the download's, said.
void tst_RemoteFetch::remoteTime_data()
{
    QTest::addColumn<QByteArray>("header"); // the Last-Modified line, if any
    QTest::addColumn<QDateTime>("time"); // the file's, or invalid: the download's
    QTest::addColumn<QString>("said");

    QTest::newRow("an HTTP date") << QByteArray("Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n")
                                  << QDateTime(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC) << "";
    QTest::newRow("none") << QByteArray() << QDateTime()
                          << "not giving ./f.bin the server's time: the answer has no "
                             "Last-Modified";
    QTest::newRow("not a date") << QByteArray("Last-Modified: yesterday\r\n") << QDateTime()
                                << "not giving ./f.bin the server's time: its Last-Modified is not a date: yesterday";
}

void tst_RemoteFetch::remoteTime()
{
    QFETCH(QByteArray, header);
    QFETCH(QDateTime, time);
    QFETCH(QString, said);

    HttpServer server(HttpServer::Script().send(HttpServer::head("200 OK", header + "Content-Length: 4\r\n") + "body"));
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-2);
    QCOMPARE(run({QStringLiteral("-q"), QStringLiteral("-R"), server.url(QStringLiteral("/f.bin"))}), 0);
    const QString file = m_dir->filePath(QStringLiteral("f.bin"));
    QCOMPARE(contents(file), QByteArray("body"));
    if (time.isValid())
        QCOMPARE(QFileInfo(file).lastModified().toUTC(), time);
    else
        QVERIFY(QFileInfo(file).lastModified() >= before);
    QCOMPARE(QString::fromUtf8(m_err),
             said.isEmpty() ? QString() : Program + QStringLiteral(": ") + said + QLatin1Char('\n'));
}

// Three servers: a and b over HTTP, s over HTTPS; each row gives paths
// answers ("a /f.bin 301 %B%/two": server a answers /f.bin with a 301 to
// b's /two; "b /two 200" with the body "final"; "b /two 404").
void tst_RemoteFetch::redirects_data()
{
    QTest::addColumn<QStringList>("answers");
    // %A%, %B%, %S% stand for the servers' URLs, %a% and %b% for their host and port
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("lines"); // standard error; a line ending in "*" is a start
    QTest::addColumn<QStringList>("left"); // the files after; the first holds "final" on success

    const QStringList chain{"a /f.bin 301 %B%/two", "b /two 302 /three.txt", "b /three.txt 200"};
    const QString hops1 = "%P%: %A%/f.bin: redirected (301) to %B%/two";
    const QString hops2 = "%P%: %B%/two: redirected (302) to %B%/three.txt";
    QTest::newRow("301, 302, 200: saved under the first URL's name")
        << chain << QStringList{"%A%/f.bin"} << 0 << QStringList{hops1, hops2, "f.bin: 5 B in *"}
        << QStringList{"f.bin"};
    QTest::newRow("-L is the default, --text too")
        << chain << QStringList{"-L", "--text", "%A%/f.bin"} << 0 << QStringList{hops1, hops2} << QStringList{};
    QTest::newRow("-q: no hop said") << chain << QStringList{"-q", "%A%/f.bin"} << 0 << QStringList{}
                                     << QStringList{"f.bin"};
    QTest::newRow("-v: each hop's request") << chain << QStringList{"-v", "-q", "%A%/f.bin"} << 0
                                            << QStringList{"* %A%/f.bin",
                                                           "> GET /f.bin HTTP/1.1",
                                                           "> Host: %a%",
                                                           "< HTTP/1.1 301 Moved",
                                                           "< Connection: close",
                                                           "< Location: %B%/two",
                                                           "< Content-Length: 5",
                                                           "* %B%/two",
                                                           "> GET /two HTTP/1.1",
                                                           "> Host: %b%",
                                                           "< HTTP/1.1 302 Moved",
                                                           "< Connection: close",
                                                           "< Location: /three.txt",
                                                           "< Content-Length: 5",
                                                           "* %B%/three.txt",
                                                           "> GET /three.txt HTTP/1.1",
                                                           "> Host: %b%",
                                                           "< HTTP/1.1 200 OK",
                                                           "< Connection: close",
                                                           "< Content-Length: 5"}
                                            << QStringList{"f.bin"};
    QTest::newRow("no scheme: http, as -v shows")
        << QStringList{"a /f.bin 200"} << QStringList{"-v", "-q", "%a%/f.bin"} << 0
        << QStringList{"* %A%/f.bin",       "> GET /f.bin HTTP/1.1", "> Host: %a%",
                       "< HTTP/1.1 200 OK", "< Connection: close",   "< Content-Length: 5"}
        << QStringList{"f.bin"};
    QTest::newRow("-o -: the redirect's page never written")
        << chain << QStringList{"-q", "-o", "-", "%A%/f.bin"} << 0 << QStringList{} << QStringList{};
    QTest::newRow("to a 404: the existing file kept, the 404's page beside it")
        << QStringList{"a /f.bin 302 /gone", "a /gone 404"} << QStringList{"--keep-partial", "%A%/f.bin"} << 5
        << QStringList{"%P%: %A%/f.bin: redirected (302) to %A%/gone", "%P%: %A%/gone: server replied: Not Found",
                       "%P%: kept the partial file ./f.bin.part"}
        << QStringList{"f.bin", "f.bin.part"};
    QTest::newRow("https to http: refused")
        << QStringList{"s /f.bin 302 %B%/f.bin", "b /f.bin 200"} << QStringList{"%S%/f.bin"} << 1
        << QStringList{"%P%: %S%/f.bin: not following the redirect from https to http: %B%/f.bin"} << QStringList{};
    QTest::newRow("to ftp: refused") << QStringList{"a /f.bin 302 ftp://127.0.0.1/f.bin"} << QStringList{"%A%/f.bin"}
                                     << 1
                                     << QStringList{"%P%: %A%/f.bin: not following the redirect to "
                                                    "ftp://127.0.0.1/f.bin: only http and https URLs are followed"}
                                     << QStringList{};
    QTest::newRow("a loop") << QStringList{"a /f.bin 302 /g.bin", "a /g.bin 307 %A%/f.bin"} << QStringList{"%A%/f.bin"}
                            << 1
                            << QStringList{"%P%: %A%/f.bin: redirected (302) to %A%/g.bin",
                                           "%P%: %A%/g.bin: redirect loop: %A%/f.bin was asked for before"}
                            << QStringList{};
    QTest::newRow("--max-redirs 1: the limit")
        << chain << QStringList{"--max-redirs", "1", "%A%/f.bin"} << 1
        << QStringList{hops1, "%P%: %B%/two: one redirect more than --max-redirs 1 "
                              "allows"}
        << QStringList{};
}

void tst_RemoteFetch::redirects()
{
    QFETCH(QStringList, answers);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, left);

    HttpServer a(script(NotFound));
    HttpServer b(script(NotFound));
    HttpServer s(script(NotFound));
    s.useTls(QStringLiteral("server"));
    const auto expand = [&](QString text) {
        return text.replace(QStringLiteral("%A%"), a.url(QString()))
            .replace(QStringLiteral("%B%"), b.url(QString()))
            .replace(QStringLiteral("%a%"), a.url(QString()).mid(7))
            .replace(QStringLiteral("%b%"), b.url(QString()).mid(7))
            .replace(QStringLiteral("%S%"), s.url(QString()))
            .replace(QStringLiteral("%P%"), Program);
    };
    for (const QString &answer : qAsConst(answers)) {
        const QStringList parts = answer.split(QLatin1Char(' '));
        HttpServer &server = parts.at(0) == QLatin1String("a") ? a : parts.at(0) == QLatin1String("b") ? b : s;
        const int code = parts.at(2).toInt();
        const HttpServer::Script reply = code == 200   ? HttpServer::Script().send(HttpServer::response("final"))
                                         : code == 404 ? script(NotFound)
                                                       : redirectTo(code, expand(parts.at(3)));
        server.setScript(parts.at(1).toUtf8(), reply);
    }
    const bool existing = left.contains(QStringLiteral("f.bin")) && status != 0;
    if (existing)
        QVERIFY(write(m_dir->filePath(QStringLiteral("f.bin")), "older"));
    QStringList expanded{QStringLiteral("--cacert"), certificate("ca.pem")};
    for (const QString &argument : qAsConst(arguments))
        expanded.append(expand(argument));
    QCOMPARE(run(expanded), status);

    const QStringList err = QString::fromUtf8(m_err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(err.size(), lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = expand(lines.at(i));
        if (line.endsWith(QLatin1Char('*')))
            QVERIFY2(err.at(i).startsWith(line.chopped(1)), qPrintable(err.at(i)));
        else
            QCOMPARE(err.at(i), line);
    }
    if (status == 0 && arguments.contains(QStringLiteral("--text")))
        QCOMPARE(m_out, QByteArray("final"));
    else if (status == 0 && arguments.contains(QStringLiteral("-")))
        QCOMPARE(m_out, QByteArray("final"));
    else
        QVERIFY(m_out.isEmpty());
    QCOMPARE(entries(m_dir->path()), left);
    if (!left.isEmpty())
        QCOMPARE(contents(m_dir->filePath(left.first())), QByteArray(existing ? "older" : "final"));
    if (left.contains(QStringLiteral("f.bin.part")))
        QCOMPARE(contents(m_dir->filePath(QStringLiteral("f.bin.part"))), QByteArray("gone"));
    // Refused before it was asked: the downgrade's target saw nothing.
    if (answers.first().startsWith(QLatin1Char('s')))
        QCOMPARE(b.connectionCount(), 0);
}

// The URL's user name and password go along on the same scheme, host and
// port only: another server never sees them. The network library sends them
// when a server asks (401), so the redirect's target always asks; the tool
// then fails either way, and what the target saw tells.
void tst_RemoteFetch::redirectCredentials_data()
{
    QTest::addColumn<bool>("sameServer");

    QTest::newRow("same origin: sent") << true;
    QTest::newRow("another port: not sent") << false;
}

void tst_RemoteFetch::redirectCredentials()
{
    QFETCH(bool, sameServer);

    HttpServer first(script(NotFound));
    HttpServer other(script(NotFound));
    HttpServer &second = sameServer ? first : other;
    first.setScript("/f.bin", redirectTo(302, second.url(QStringLiteral("/g.bin"))));
    second.setScript("/g.bin",
                     HttpServer::Script().send(HttpServer::head(
                         "401 Unauthorized", "WWW-Authenticate: Basic realm=\"r\"\r\nContent-Length: 0\r\n")));
    const QString url
        = first.url(QStringLiteral("/f.bin")).replace(QStringLiteral("http://"), QStringLiteral("http://user:s3cr3t@"));
    QCOMPARE(run({QStringLiteral("-q"), url}), 5);
    QVERIFY(second.lastRequest().startsWith("GET /g.bin "));
    QCOMPARE(second.lastRequest().contains("\r\nAuthorization: Basic dXNlcjpzM2NyM3Q="), sameServer);
    if (!sameServer)
        QVERIFY2(!second.lastRequest().contains("Authorization"), second.lastRequest());
    QVERIFY(!m_err.contains("s3cr3t"));
}

// The first requests fail as the row says, the next ones are served: a
// transient failure is tried again after 5, 10, 20 ms here (1, 2, 4 s
// without the tests' setting), an answer is not.
void tst_RemoteFetch::retries_data()
{
    QTest::addColumn<QStringList>("failures"); // close, reset, cut, 500
    QTest::addColumn<int>("retries");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("said"); // each retry's failure

    const QString closed = QStringLiteral("Connection closed");
    QTest::newRow("closed twice, then served")
        << QStringList{"close", "close"} << 3 << 0 << QStringList{closed, closed};
    QTest::newRow("reset in the body, then served") << QStringList{"reset"} << 1 << 0 << QStringList{closed};
    QTest::newRow("cut short, then served: the whole body")
        << QStringList{"cut"} << 1 << 0 << QStringList{QStringLiteral("Connection closed*")};
    QTest::newRow("closed each time: the last try's status")
        << QStringList{"close", "close", "close"} << 2 << 7 << QStringList{closed, closed};
    QTest::newRow("500: an answer, not tried again") << QStringList{"500"} << 3 << 5 << QStringList{};
    QTest::newRow("no --retry") << QStringList{"close"} << 0 << 7 << QStringList{};
}

void tst_RemoteFetch::retries()
{
    QFETCH(QStringList, failures);
    QFETCH(int, retries);
    QFETCH(int, status);
    QFETCH(QStringList, said);

    const QByteArray body(30000, 'b');
    HttpServer server(HttpServer::Script().send(HttpServer::response(body)));
    for (const QString &failure : qAsConst(failures)) {
        // A connection closed before the answer's headers is tried again
        // once by the network library itself: one try of the tool's is two.
        if (failure == QLatin1String("close")) {
            server.queue(HttpServer::Script().close());
            server.queue(HttpServer::Script().close());
        } else if (failure == QLatin1String("reset")) {
            server.queue(HttpServer::Script()
                             .send(HttpServer::head("200 OK", "Content-Length: 20000\r\n") + QByteArray(100, 'r'))
                             .reset());
        } else if (failure == QLatin1String("cut"))
            server.queue(script(CutShort));
        else
            server.queue(HttpServer::Script().send(HttpServer::response("busy", "500 Internal Server Error")));
    }
    const QString url = server.url(QStringLiteral("/f.bin"));
    QCOMPARE(run({QStringLiteral("-q"), QStringLiteral("--retry"), QString::number(retries), url},
                 {QStringLiteral("REMOTEFETCH_RETRY_BASE_MS=5")}),
             status);
    const QStringList err = QString::fromUtf8(m_err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(err.size(), said.size() + (status == 0 ? 0 : 1));
    const QString prefix = Program + QStringLiteral(": ") + url + QStringLiteral(": ");
    for (int i = 0; i < said.size(); ++i) {
        const QString tail = QStringLiteral("; retry %1 of %2 in %3 ms").arg(i + 1).arg(retries).arg(5 << i);
        QVERIFY2(err.at(i).startsWith(prefix + said.at(i).chopped(said.at(i).endsWith(QLatin1Char('*')) ? 1 : 0))
                     && err.at(i).endsWith(tail),
                 qPrintable(err.at(i)));
    }
    int requests = status == 0 ? 1 : 0;
    for (int i = 0; i < qMin(int(failures.size()), retries + 1); ++i)
        requests += failures.at(i) == QLatin1String("close") ? 2 : 1;
    QCOMPARE(server.requestCount(), requests);
    if (status == 0)
        QCOMPARE(contents(m_dir->filePath(QStringLiteral("f.bin"))), body);
    QCOMPARE(entries(m_dir->path()), status == 0 ? QStringList{QStringLiteral("f.bin")} : QStringList{});
}

// Refused until a server listens on the port: the test starts listening as
// soon as the first retry is said, and the tool gets through on a later try.
void tst_RemoteFetch::retryUntilListening()
{
    const quint16 port = closedPort();
    const QString url = QStringLiteral("http://127.0.0.1:%1/f.bin").arg(port);
    QProcess tool;
    tool.setWorkingDirectory(m_dir->path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("REMOTEFETCH_RETRY_BASE_MS"), QStringLiteral("100"));
    tool.setProcessEnvironment(environment);
    HttpServer server(script(Complete));
    server.close(); // listening again once the tool has said its first retry
    QByteArray err;
    connect(&tool, &QProcess::readyReadStandardError, &tool, [&] {
        err += tool.readAllStandardError();
        if (err.contains("; retry 1 of 8 in 100 ms") && !server.isListening())
            QVERIFY(server.listen(QHostAddress::LocalHost, port));
    });
    QCOMPARE(runToEnd(tool, QStringLiteral(REMOTEFETCH),
                      {QStringLiteral("-q"), QStringLiteral("--retry"), QStringLiteral("8"), url}, 30000),
             0);
    err += tool.readAllStandardError();
    err.replace("\r\n", "\n"); // a Windows text stream's line ends
    QVERIFY2(err.startsWith((Program + QStringLiteral(": ") + url
                             + QStringLiteral(": Connection refused; retry 1 of 8 in 100 ms\n"))
                                .toUtf8()),
             err);
    QCOMPARE(contents(m_dir->filePath(QStringLiteral("f.bin"))), QByteArray("fine"));
    QCOMPARE(server.requestCount(), 1);
}

// A time-out is tried again; the library has removed the timed-out file,
// and the next try gets a new temporary file of the tool's own. Waits for
// the real watchdog once; CTest runs it on its own.
void tst_RemoteFetch::retryAfterTimeout()
{
    HttpServer server(script(Complete));
    server.queue(HttpServer::Script()); // silent
    QVERIFY(write(m_dir->filePath(QStringLiteral("f.bin")), "older"));
    const QString url = server.url(QStringLiteral("/f.bin"));
    QCOMPARE(run({QStringLiteral("-q"), QStringLiteral("--retry"), QStringLiteral("1"), url},
                 {QStringLiteral("REMOTEFETCH_RETRY_BASE_MS=5")}),
             0);
    QCOMPARE(m_err, Program.toUtf8() + ": " + url.toUtf8() + ": timed out: no data for 10 s; retry 1 of 1 in 5 ms\n");
    QCOMPARE(contents(m_dir->filePath(QStringLiteral("f.bin"))), QByteArray("fine"));
    QCOMPARE(entries(m_dir->path()), QStringList{QStringLiteral("f.bin")});
}

// -i: one URL a line, blank lines and # comments skipped, after the URLs of
// the command line; "-" reads standard input.
void tst_RemoteFetch::urlList_data()
{
    QTest::addColumn<bool>("standardInput");

    QTest::newRow("a file") << false;
    QTest::newRow("standard input") << true;
}

void tst_RemoteFetch::urlList()
{
    QFETCH(bool, standardInput);

    HttpServer server(script(Complete));
    const QByteArray list = "\xef\xbb\xbf# the list, after a byte order mark\n\n"
                            + server.url(QStringLiteral("/b.txt")).toUtf8() + "\n   \n  "
                            + server.url(QStringLiteral("/c.txt")).toUtf8() + "  \r\n#" + server.url().toUtf8();
    const QString listFile = m_dir->filePath(QStringLiteral("list.txt"));
    if (!standardInput)
        QVERIFY(write(listFile, list));
    const Result result
        = ToolRun::run(m_dir->path(),
                       {QStringLiteral("-q"), QStringLiteral("-i"), standardInput ? QStringLiteral("-") : listFile,
                        server.url(QStringLiteral("/a.txt"))},
                       {}, {}, standardInput ? list : QByteArray());
    QCOMPARE(result.status, 0);
    QVERIFY2(result.err.isEmpty(), result.err);
    QStringList expected{QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")};
    if (!standardInput)
        expected.append(QStringLiteral("list.txt"));
    QCOMPARE(entries(m_dir->path()), expected);
    QCOMPARE(server.requestCount(), 3);
}

// -P: failures among the downloads change nothing for the others; every
// file is whole, no temporary file is left, each success has its line, and
// the status is that of the first URL, in the order given, that failed.
void tst_RemoteFetch::parallel_data()
{
    QTest::addColumn<QStringList>("answers"); // per URL: fine, 404, cut, dir (a directory at the target)
    QTest::addColumn<int>("status");

    QTest::newRow("all fine") << QStringList{"fine", "fine", "fine", "fine", "fine", "fine", "fine"} << 0;
    QTest::newRow("404 first, a directory later: 5")
        << QStringList{"fine", "404", "fine", "cut", "dir", "fine", "fine"} << 5;
    QTest::newRow("a directory first, 404 later: 4")
        << QStringList{"fine", "dir", "cut", "fine", "404", "fine", "fine"} << 4;
}

void tst_RemoteFetch::parallel()
{
    QFETCH(QStringList, answers);
    QFETCH(int, status);

    const QByteArray body(300000, 'p'); // in more than one write of the library's
    HttpServer server(HttpServer::Script().send(HttpServer::response(body)));
    server.setScript("/404.bin", script(NotFound));
    QStringList urls{QStringLiteral("-P"), QStringLiteral("3")};
    QStringList expected;
    int fine = 0;
    for (int i = 0; i < answers.size(); ++i) {
        const QString name = answers.at(i) + QString::number(i) + QStringLiteral(".bin");
        if (answers.at(i) == QLatin1String("404"))
            server.setScript(QByteArrayLiteral("/") + name.toUtf8(), script(NotFound));
        else if (answers.at(i) == QLatin1String("cut"))
            server.setScript(QByteArrayLiteral("/") + name.toUtf8(), script(CutShort));
        else if (answers.at(i) == QLatin1String("dir"))
            QVERIFY(QDir(m_dir->path()).mkdir(name));
        if (answers.at(i) == QLatin1String("fine"))
            ++fine;
        if (answers.at(i) == QLatin1String("fine") || answers.at(i) == QLatin1String("dir"))
            expected.append(name);
        urls.append(server.url(QLatin1Char('/') + name));
    }
    QCOMPARE(run(urls), status);
    expected.sort();
    QCOMPARE(entries(m_dir->path()), expected);
    for (const QString &name : qAsConst(expected)) {
        if (name.startsWith(QLatin1String("fine")))
            QCOMPARE(contents(m_dir->filePath(name)), body);
    }
    const QStringList lines = QString::fromUtf8(m_err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^fine\\d\\.bin: 293\\.0 KiB in .* -> \\./fine\\d\\.bin$")))
                 .size(),
             fine);
    QVERIFY2(lines.size() == answers.size(), m_err); // one line for each, whole
}

// Against a real proxy on loopback. Qt never sends a request for localhost or
// a loopback address through a proxy, so the target is named by another
// name that resolves to 127.0.0.1 only; the proxy resolves it.
void tst_RemoteFetch::proxies_data()
{
    QTest::addColumn<QStringList>("environment"); // %PROXY% is the live proxy, %DEAD% one with nothing listening
    QTest::addColumn<bool>("https");
    QTest::addColumn<bool>("byAddress"); // the target named 127.0.0.1
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("proxied"); // the request came through the proxy
    QTest::addColumn<QString>("named"); // the proxy a failure names, if any

    QTest::newRow("http_proxy") << QStringList{"http_proxy=http://%PROXY%"} << false << false << 0 << true << "";
    QTest::newRow("http_proxy without a scheme")
        << QStringList{"http_proxy=%PROXY%"} << false << false << 0 << true << "";
    QTest::newRow("HTTP_PROXY is not read")
        << QStringList{"HTTP_PROXY=http://%DEAD%"} << false << false << 0 << false << "";
    QTest::newRow("no_proxy names the host") << QStringList{"http_proxy=http://%DEAD%", "no_proxy=other.example,%HOST%"}
                                             << false << false << 0 << false << "";
    QTest::newRow("NO_PROXY with a leading dot")
        << QStringList{"http_proxy=http://%DEAD%", "NO_PROXY=.%HOST%"} << false << false << 0 << false << "";
    QTest::newRow("no_proxy=*") << QStringList{"http_proxy=http://%DEAD%", "no_proxy=*"} << false << false << 0 << false
                                << "";
    QTest::newRow("no_proxy for another host")
        << QStringList{"http_proxy=http://%PROXY%", "no_proxy=other.example"} << false << false << 0 << true << "";
    QTest::newRow("a loopback address: never proxied")
        << QStringList{"http_proxy=http://%DEAD%"} << false << true << 0 << false << "";
    QTest::newRow("dead proxy: named") << QStringList{"http_proxy=http://%DEAD%"} << false << false << 7 << false
                                       << "http://%DEAD%";
    QTest::newRow("https_proxy for https")
        << QStringList{"https_proxy=http://%DEAD%"} << true << false << 7 << false << "http://%DEAD%";
    QTest::newRow("HTTPS_PROXY for https")
        << QStringList{"HTTPS_PROXY=%DEAD%"} << true << false << 7 << false << "http://%DEAD%";
    // Reached directly: the certificate names 127.0.0.1, not the host name.
    QTest::newRow("http_proxy is not for https")
        << QStringList{"http_proxy=http://%DEAD%"} << true << false << 6 << false << "";
}

void tst_RemoteFetch::proxies()
{
    QFETCH(QStringList, environment);
    QFETCH(bool, https);
    QFETCH(bool, byAddress);
    QFETCH(int, status);
    QFETCH(bool, proxied);
    QFETCH(QString, named);

    if (QStringLiteral(TINYPROXY).isEmpty())
        QSKIP("tinyproxy was not found at configure time");
    // A name other than localhost for 127.0.0.1: the machine's own, as
    // /etc/hosts usually has it. Nothing but loopback is ever contacted.
    const QString host = QHostInfo::localHostName();
    const QList<QHostAddress> addresses = QHostInfo::fromName(host).addresses();
    const bool loopbackOnly
        = !addresses.isEmpty() && std::all_of(addresses.cbegin(), addresses.cend(), [](const QHostAddress &a) {
              return a == QHostAddress(QHostAddress::LocalHost);
          });
    if (!loopbackOnly || host.startsWith(QLatin1String("localhost")))
        QSKIP("the host name does not resolve to 127.0.0.1 alone");

    // The proxy, with a configuration of its own on a free port.
    const quint16 proxyPort = closedPort();
    const QString config = m_dir->filePath(QStringLiteral("tinyproxy.conf"));
    QVERIFY(write(config, QStringLiteral("Port %1\nListen 127.0.0.1\nAllow 127.0.0.1\nLogLevel Critical\n"
                                         "MaxClients 4\nStartServers 1\nMinSpareServers 1\nMaxSpareServers 1\n")
                              .arg(proxyPort)
                              .toUtf8()));
    QProcess proxy;
    proxy.start(QStringLiteral(TINYPROXY), {QStringLiteral("-d"), QStringLiteral("-c"), config});
    QVERIFY(proxy.waitForStarted());
    const auto stopProxy = qScopeGuard([&proxy] {
        proxy.kill();
        proxy.waitForFinished();
    });
    QTcpSocket probe;
    QVERIFY(QTest::qWaitFor(
        [&] {
            probe.abort();
            probe.connectToHost(QHostAddress::LocalHost, proxyPort);
            return probe.waitForConnected(100);
        },
        5000));
    probe.abort();
    QDir(m_dir->path()).remove(QStringLiteral("tinyproxy.conf"));

    HttpServer server(script(Complete));
    if (https)
        server.useTls(QStringLiteral("server"));
    const QString scheme = https ? QStringLiteral("https") : QStringLiteral("http");
    const QString url = QStringLiteral("%1://%2:%3/f.bin")
                            .arg(scheme, byAddress ? QStringLiteral("127.0.0.1") : host)
                            .arg(server.serverPort());
    const QString live = QStringLiteral("127.0.0.1:%1").arg(proxyPort);
    const QString dead = QStringLiteral("127.0.0.1:%1").arg(closedPort());
    environment.replaceInStrings(QStringLiteral("%PROXY%"), live).replaceInStrings(QStringLiteral("%DEAD%"), dead);
    environment.replaceInStrings(QStringLiteral("%HOST%"), host);
    named.replace(QStringLiteral("%DEAD%"), dead);

    QCOMPARE(run({QStringLiteral("--cacert"), certificate("ca.pem"), url}, environment), status);
    // The proxy says it passed the request on.
    QCOMPARE(server.lastRequest().contains("\r\nVia: "), proxied);
    if (status == 0)
        QCOMPARE(contents(m_dir->filePath(QStringLiteral("f.bin"))), QByteArray("fine"));
    if (named.isEmpty()) {
        QVERIFY2(!m_err.contains("proxy"), m_err);
    } else {
        QVERIFY2(m_err.endsWith(" (through the proxy " + named.toUtf8() + ")\n"), m_err);
        QVERIFY(entries(m_dir->path()).isEmpty());
    }
}

// The certificate the server of the caCertificates rows presents. Under
// wine-run.sh the test CA is in the Windows ROOT store, which Schannel always
// trusts, so there the rows use the self-signed one, which no store holds.
#ifdef Q_OS_WIN
#define ServerCertificate "untrusted"
#define ServerCa "untrusted.pem"
#else
#define ServerCertificate "server"
#define ServerCa "ca.pem"
#endif

void tst_RemoteFetch::caCertificates_data()
{
    QTest::addColumn<QStringList>("arguments"); // %URL% stands for the server's URL
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error"); // how the message after the program's name starts

    const QString ca = certificate(ServerCa);
    const QString key = certificate("server.key");
#ifdef Q_OS_WIN
    const QString untrusted = QStringLiteral("%URL%: "); // the TLS backend's own words
#else
    const QString untrusted = QStringLiteral("%URL%: SSL handshake failed");
#endif
    QTest::newRow("not trusted") << QStringList{"%URL%"} << QStringList{} << 6 << untrusted;
    QTest::newRow("--cacert") << QStringList{"--cacert", ca, "%URL%"} << QStringList{} << 0 << "";
    QTest::newRow("--cacert, not PEM") << QStringList{"--cacert", key, "%URL%"} << QStringList{} << 2
                                       << key + QStringLiteral(": no PEM certificate");
    QTest::newRow("--cacert, missing file")
        << QStringList{"--cacert", "missing.pem", "%URL%"} << QStringList{} << 2 << "missing.pem: ";
    QTest::newRow("SSL_CERT_FILE is not read")
        << QStringList{"%URL%"} << QStringList{"SSL_CERT_FILE=" + ca} << 6 << untrusted;
}

void tst_RemoteFetch::caCertificates()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(int, status);
    QFETCH(QString, error);

    HttpServer server(script(Complete));
    server.useTls(QStringLiteral(ServerCertificate));
    const QString url = server.url(QStringLiteral("/f.bin"));
    QCOMPARE(run(arguments.replaceInStrings(QStringLiteral("%URL%"), url), environment), status);
    if (status == 0)
        QCOMPARE(contents(m_dir->filePath(QStringLiteral("f.bin"))), QByteArray("fine"));
    else
        QVERIFY2(
            m_err.startsWith((Program + QStringLiteral(": ") + error.replace(QStringLiteral("%URL%"), url)).toUtf8()),
            m_err);
}

// --help opens with the synopsis and the options; --help-all is --help: the
// tool takes none of Qt's own options.
void tst_RemoteFetch::help()
{
    QCOMPARE(run({QStringLiteral("--help")}), 0);
    const QByteArray help = m_out;
    QCOMPARE(run({QStringLiteral("--help-all")}), 0);
    QCOMPARE(m_out, help);
    const QList<QByteArray> lines = help.split('\n');
    QVERIFY2(lines.size() > 4 && lines.at(0).startsWith("Usage: ") && lines.at(2).isEmpty()
                 && lines.at(3) == "Options:",
             help.constData());
    for (const QByteArray &expected :
         {QByteArray("Exit status:"), QByteArray("Examples:"), QByteArray("-v, --verbose"), QByteArray("-V, --version"),
          QByteArray("--cacert <file>"), QByteArray("a network outage that leaves 10 s")})
        QVERIFY2(help.contains(expected), expected.constData());
    QVERIFY(!help.contains("qmljsdebugger") && !help.contains("help-all"));
}

// Installed under the manual's section 1, with the description and the
// options, exit statuses and examples of --help.
void tst_RemoteFetch::manualPage()
{
    if (!MANPAGE)
        QSKIP("configured with REMOTEFETCHER_MANPAGE=OFF");
    // CTest's install_package entry installs it before this one.
    const QString page = QStringLiteral(INSTALLED_PREFIX "/" INSTALL_MANDIR "/man1/") + Program + QStringLiteral(".1");
    QVERIFY2(QFileInfo::exists(page), qPrintable(page + QStringLiteral(" is missing: run ctest -R install_package")));
    const QByteArray text = contents(page);
    for (const QByteArray &expected :
         {QByteArray(".SH DESCRIPTION"), QByteArray("Redirects are followed, up to 20"),
          QByteArray("https_proxy or HTTPS_PROXY"), QByteArray(".SH OPTIONS"), QByteArray("\\-\\-keep\\-partial"),
          QByteArray("\\-\\-cacert"), QByteArray(".SH \"EXIT STATUS\""), QByteArray("143"),
          QByteArray("\\-\\-max\\-redirs"), QByteArray("\\-\\-retry"), QByteArray(".SH EXAMPLES"),
          "$ " + Program.toUtf8() + " --text https://"})
        QVERIFY2(text.contains(expected), expected.constData());
}

QTEST_GUILESS_MAIN(tst_RemoteFetch)
#include "tst_remotefetch.moc"
