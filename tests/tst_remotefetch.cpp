// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "httpserver.h"
#include "processrun.h"
#include "ptyprocess.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <csignal>

// The remotefetch tool, run as a user would, against the loopback server:
// through pipes, and on a pseudo-terminal for what it does on a terminal.
class tst_RemoteFetch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void downloadsUnderDerivedName();
    void printsText();
    void failures_data();
    void failures();
    void goesOnAfterFailure();
    void timeoutStatus();
    void neverPrintsPassword_data();
    void neverPrintsPassword();
    void fitsTerminalWidth_data();
    void fitsTerminalWidth();
    void redrawsOnResize();
    void endsProgressLineBeforeError();
    void dropsFailedDownload_data();
    void dropsFailedDownload();
    void interrupt_data();
    void interrupt();
    void ignoredInterrupt();
    void manualPage();

private:
    int run(const QStringList &arguments);

    QScopedPointer<QTemporaryDir> m_dir;
    QByteArray m_out;
    QByteArray m_err;
};

// The build names the program differently for each Qt variant.
static const QString Program = QFileInfo(QStringLiteral(REMOTEFETCH)).fileName();

enum Answer { NotFound, CutShort, Complete };

static HttpServer::Script script(Answer answer)
{
    switch (answer) {
    case NotFound:
        return HttpServer::Script().send(HttpServer::response("gone", "404 Not Found"));
    case CutShort: // half of the announced body, then the server closes
        return HttpServer::Script()
            .send(HttpServer::head("200 OK", "Content-Length: 20000\r\n") + QByteArray(10000, 'c'))
            .close();
    case Complete:
        break;
    }
    return HttpServer::Script().send(HttpServer::response("fine"));
}

// What the terminal shows, one piece per redraw (each starts with "\r"),
// decoded so that a character is a column; blank pieces (the clearing of a
// line) are left out.
static QStringList drawn(const QByteArray &output)
{
    QStringList pieces;
    for (const QByteArray &piece : output.split('\r')) {
        if (!piece.trimmed().isEmpty())
            pieces.append(QString::fromUtf8(piece));
    }
    return pieces;
}

int tst_RemoteFetch::run(const QStringList &arguments)
{
    QProcess tool;
    tool.setWorkingDirectory(m_dir->path());
    const int exitCode = runToEnd(tool, QStringLiteral(REMOTEFETCH), arguments, 30000);
    m_out = tool.readAllStandardOutput();
    m_err = tool.readAllStandardError();
    return exitCode;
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

    QFile file(m_dir->filePath(QStringLiteral("my report.txt")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), body);
    // Not a terminal: no redrawing, one summary line.
    QCOMPARE(m_err.count('\n'), 1);
    QVERIFY(!m_err.contains('\r'));
    QVERIFY2(m_err.startsWith("my report.txt: 68.4 KiB in ") && m_err.contains("-> ./my report.txt"), m_err);
    QVERIFY(m_out.isEmpty());
}

void tst_RemoteFetch::printsText()
{
    HttpServer server(HttpServer::Script().send(HttpServer::response("gr\xc3\xbc\xc3\x9f"
                                                                     "e\n")));
    QCOMPARE(run({QStringLiteral("--text"), server.url()}), 0);
    QCOMPARE(m_out, QByteArray("gr\xc3\xbc\xc3\x9f"
                               "e\n"));
    QVERIFY(m_err.isEmpty());
    QVERIFY(QDir(m_dir->path()).isEmpty());
}

void tst_RemoteFetch::failures_data()
{
    QTest::addColumn<QStringList>("arguments"); // %URL% stands for the server's URL
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");

    QTest::newRow("http error") << QStringList{"%URL%"} << 1
                                << "%URL%: Error transferring %URL% - server replied: Not Found";
    QTest::newRow("cannot open") << QStringList{"-d", "missing", "%URL%"} << 4 << "%URL%: File Open Error.";
    QTest::newRow("no url") << QStringList{} << 2 << "no URL given (see --help)";
    QTest::newRow("-o with two urls") << QStringList{"-o", "x", "%URL%", "%URL%"} << 2
                                      << "-o takes one URL only (see --help)";
    QTest::newRow("--text with --keep-partial")
        << QStringList{"--text", "--keep-partial", "%URL%"} << 2
        << "--text saves no file: it takes no -o, -d, --random-name or --keep-partial (see --help)";
    QTest::newRow("unknown option") << QStringList{"--frobnicate", "%URL%"} << 2
                                    << "Unknown option 'frobnicate'. (see --help)";
}

void tst_RemoteFetch::failures()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, error);

    HttpServer server(script(NotFound));
    arguments.replaceInStrings(QStringLiteral("%URL%"), server.url());
    QCOMPARE(run(arguments), status);
    QCOMPARE(QString::fromUtf8(m_err).section(QLatin1Char('\n'), 0, 0),
             Program + QStringLiteral(": ") + error.replace(QStringLiteral("%URL%"), server.url()));
}

void tst_RemoteFetch::goesOnAfterFailure()
{
    HttpServer missing(script(NotFound));
    HttpServer good(script(Complete));
    QCOMPARE(run({QStringLiteral("-q"), missing.url(QStringLiteral("/a.txt")), good.url(QStringLiteral("/b.txt"))}), 1);
    QFile file(m_dir->filePath(QStringLiteral("b.txt")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("fine"));
    QCOMPARE(m_err.count('\n'), 1); // the failure only: -q silences the summary
}

// Waits for the real watchdog; CTest runs it on its own.
void tst_RemoteFetch::timeoutStatus()
{
    HttpServer silent;
    QCOMPARE(run({silent.url(QStringLiteral("/t.bin"))}), 3);
    QCOMPARE(m_err, Program.toUtf8() + ": " + silent.url(QStringLiteral("/t.bin")).toUtf8()
                        + ": timed out: no data for 10 s\n");
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("t.bin"))));
}

void tst_RemoteFetch::neverPrintsPassword_data()
{
    QTest::addColumn<QStringList>("arguments"); // %URL% stands for the server's URL with credentials
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("status");

    QTest::newRow("download, not found") << QStringList{"%URL%"} << "s3cr3t" << int(NotFound) << 1;
    QTest::newRow("download, cut short") << QStringList{"%URL%"} << "s3cr3t" << int(CutShort) << 1;
    QTest::newRow("text, not found") << QStringList{"--text", "%URL%"} << "s3cr3t" << int(NotFound) << 1;
    QTest::newRow("'@' and ':' in the password") << QStringList{"%URL%"} << "s3:cr@3t" << int(NotFound) << 1;
    QTest::newRow("summary") << QStringList{"%URL%"} << "s3cr3t" << int(Complete) << 0;
}

void tst_RemoteFetch::neverPrintsPassword()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, password);
    QFETCH(int, answer);
    QFETCH(int, status);

    HttpServer server(script(Answer(answer)));
    const QString url = server.url(QStringLiteral("/file.bin"));
    const QString withPassword = QString(url).replace(QStringLiteral("http://"), "http://user:" + password + '@');
    const QString shown = QString(url).replace(QStringLiteral("http://"), QStringLiteral("http://user@"));
    QCOMPARE(run(arguments.replaceInStrings(QStringLiteral("%URL%"), withPassword)), status);
    QVERIFY2(!m_err.contains(password.toUtf8()) && !m_err.contains("cr"), m_err); // nor any part of it
    if (status != 0)
        QVERIFY2(m_err.startsWith((Program + QStringLiteral(": ") + shown + QStringLiteral(": ")).toUtf8()), m_err);
}

void tst_RemoteFetch::fitsTerminalWidth_data()
{
    QTest::addColumn<int>("columns"); // the terminal's; 0 for one that does not know
    QTest::addColumn<QByteArray>("columnsVariable");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("width"); // what each redraw may take
    QTest::addColumn<int>("minBar");
    QTest::addColumn<int>("maxBar");
    QTest::addColumn<bool>("elided");

    const QString longName = QString(70, QLatin1Char('n')) + QStringLiteral(".bin");
    QTest::newRow("200 columns: the whole bar") << 200 << QByteArray() << "a.bin" << 199 << 30 << 30 << false;
    QTest::newRow("80 columns: a shorter bar") << 80 << QByteArray() << "a.bin" << 79 << 5 << 29 << false;
    QTest::newRow("60 columns: a short bar or none") << 60 << QByteArray() << "a.bin" << 59 << 0 << 29 << false;
    QTest::newRow("60 columns, long name: elided") << 60 << QByteArray() << longName << 59 << 0 << 0 << true;
    QTest::newRow("25 columns: cut at the edge") << 25 << QByteArray() << "a.bin" << 24 << 0 << 0 << false;
    QTest::newRow("size unknown: COLUMNS") << 0 << QByteArray("COLUMNS=50") << longName << 49 << 0 << 0 << true;
    QTest::newRow("size unknown, no COLUMNS: 80") << 0 << QByteArray() << "a.bin" << 79 << 5 << 29 << false;
}

void tst_RemoteFetch::fitsTerminalWidth()
{
    QFETCH(int, columns);
    QFETCH(QByteArray, columnsVariable);
    QFETCH(QString, name);
    QFETCH(int, width);
    QFETCH(int, minBar);
    QFETCH(int, maxBar);
    QFETCH(bool, elided);

    const QByteArray body(9000, 'w');
    HttpServer server(HttpServer::paced(body, 5, 150));
    PtyProcess tool;
    QVERIFY(tool.start(QStringLiteral(REMOTEFETCH), {server.url(QLatin1Char('/') + name)}, m_dir->path(), columns,
                       columnsVariable.isEmpty() ? QByteArrayList() : QByteArrayList{columnsVariable}));
    const int status = tool.waitForFinished(30000);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QFile file(m_dir->filePath(name));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), body);

    const QByteArray output = tool.output();
    QCOMPARE(output.count('\n'), 1); // the summary's; nothing else ends a line
    QStringList pieces = drawn(output);
    QVERIFY2(pieces.size() >= 3 && pieces.last().startsWith(name + QStringLiteral(": ")), output); // redraws, summary
    pieces.removeLast();
    for (const QString &piece : qAsConst(pieces)) {
        QVERIFY2(piece.toUcs4().size() <= width, qPrintable(piece));
        QCOMPARE(piece.contains(QChar(0x2026)), elided);
        if (!elided)
            QVERIFY2(piece.startsWith(name + QLatin1Char(' ')), qPrintable(piece));
        const int open = piece.indexOf(QLatin1Char('['));
        const int bar = open < 0 ? 0 : piece.indexOf(QLatin1Char(']'), open) - open - 1;
        QVERIFY2(bar >= minBar && bar <= maxBar, qPrintable(piece));
    }
}

// A size change redraws the line at once, without waiting for data.
void tst_RemoteFetch::redrawsOnResize()
{
    // The first piece comes too soon for the network library to report it.
    const QByteArray body(30000, 'z');
    HttpServer server(HttpServer::Script()
                          .send(HttpServer::head("200 OK", "Content-Length: 30000\r\n") + body.left(10000))
                          .pause(200)
                          .send(body.mid(10000, 10000))
                          .pause(2000)
                          .send(body.mid(20000))
                          .close());
    PtyProcess tool;
    QVERIFY(tool.start(QStringLiteral(REMOTEFETCH), {server.url(QStringLiteral("/r.bin"))}, m_dir->path(), 100));
    QVERIFY(tool.waitForOutput([](const QByteArray &output) { return output.contains('%'); }, 10000));
    const int before = tool.output().size();
    tool.resize(40);
    // The server is still in its pause: only the resize can cause a redraw.
    QVERIFY(tool.waitForOutput([before](const QByteArray &output) { return output.indexOf('%', before) >= 0; }, 1500));
    const int status = tool.waitForFinished(30000);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QStringList pieces = drawn(tool.output().mid(before));
    pieces.removeLast(); // the summary
    QVERIFY(!pieces.isEmpty());
    for (const QString &piece : qAsConst(pieces))
        QVERIFY2(piece.toUcs4().size() <= 39, qPrintable(piece));
}

// The error starts a line of its own, not at the end of the progress line.
void tst_RemoteFetch::endsProgressLineBeforeError()
{
    HttpServer server(script(CutShort));
    PtyProcess tool;
    QVERIFY(tool.start(QStringLiteral(REMOTEFETCH), {server.url(QStringLiteral("/cut.bin"))}, m_dir->path(), 80));
    const int status = tool.waitForFinished(30000);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    const QByteArray output = tool.output();
    const int error = output.indexOf(Program.toUtf8() + ": ");
    QVERIFY2(output.lastIndexOf('%', error) >= 0, output); // progress was drawn
    QVERIFY2(output.at(error - 1) == '\r', output);
    const int clear = output.lastIndexOf('\r', error - 2);
    QVERIFY2(output.mid(clear + 1, error - clear - 2).trimmed().isEmpty(), output); // the line blanked out
    QVERIFY2(output.mid(error).indexOf("\r\n") == output.size() - error - 2, output); // one line, ended
}

void tst_RemoteFetch::dropsFailedDownload_data()
{
    QTest::addColumn<QStringList>("arguments"); // %URL% stands for the server's URL
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("target"); // where the file went, relative to the working directory
    QTest::addColumn<QString>("linkTo"); // made a link to this first, if set
    QTest::addColumn<bool>("kept");
    QTest::addColumn<QByteArray>("content"); // what a kept regular file holds
    QTest::addColumn<QByteArray>("existing"); // what the target held before, if set

    const QByteArray cut(10000, 'c');
    QTest::newRow("not found: removed") << QStringList{"%URL%"} << int(NotFound) << "f.bin"
                                        << "" << false << QByteArray() << QByteArray();
    QTest::newRow("cut short: removed") << QStringList{"%URL%"} << int(CutShort) << "f.bin"
                                        << "" << false << QByteArray() << QByteArray();
    QTest::newRow("not found, --keep-partial") << QStringList{"--keep-partial", "%URL%"} << int(NotFound) << "f.bin"
                                               << "" << true << QByteArray("gone") << QByteArray();
    QTest::newRow("cut short, --keep-partial") << QStringList{"--keep-partial", "%URL%"} << int(CutShort) << "f.bin"
                                               << "" << true << cut << QByteArray();
    QTest::newRow("a link: left") << QStringList{"-o", "link.bin", "%URL%"} << int(NotFound) << "link.bin"
                                  << "real.bin" << true << QByteArray("gone") << QByteArray();
    QTest::newRow("/dev/null: left") << QStringList{"-d", "/dev", "-o", "null", "%URL%"} << int(NotFound) << "/dev/null"
                                     << "" << true << QByteArray() << QByteArray();
    // Refused before the target is opened: what was there is not the tool's.
    QTest::newRow("refused scheme: existing file left")
        << QStringList{"-o", "f.bin", "ftp://127.0.0.1/f.bin"} << int(NotFound) << "f.bin"
        << "" << true << QByteArray("someone's") << QByteArray("someone's");
    QTest::newRow("existing file overwritten, then removed")
        << QStringList{"-o", "f.bin", "%URL%"} << int(NotFound) << "f.bin"
        << "" << false << QByteArray() << QByteArray("older");
}

void tst_RemoteFetch::dropsFailedDownload()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, answer);
    QFETCH(QString, target);
    QFETCH(QString, linkTo);
    QFETCH(bool, kept);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, existing);

    const QString path = QDir(m_dir->path()).filePath(target);
    if (!linkTo.isEmpty())
        QVERIFY(QFile::link(linkTo, path));
    if (!existing.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(existing) == existing.size());
    }
    HttpServer server(script(Answer(answer)));
    QCOMPARE(run(arguments.replaceInStrings(QStringLiteral("%URL%"), server.url(QStringLiteral("/f.bin")))), 1);
    QCOMPARE(QFileInfo::exists(path), kept);
    if (!content.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
    }
}

void tst_RemoteFetch::interrupt_data()
{
    QTest::addColumn<bool>("terminal");
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("keepPartial");

    QTest::newRow("SIGINT") << false << int(SIGINT) << false;
    QTest::newRow("SIGTERM, --keep-partial") << false << int(SIGTERM) << true;
    QTest::newRow("Ctrl-C on a terminal") << true << int(SIGINT) << false;
}

// A signal stops the transfer and the URLs still to come, removes the
// partial file, and the tool ends by that signal.
void tst_RemoteFetch::interrupt()
{
    QFETCH(bool, terminal);
    QFETCH(int, signalNumber);
    QFETCH(bool, keepPartial);

    // The library writes the file in batches of 128 KiB, so more than that
    // arrives, in two pieces: the network library reports progress at most
    // every 100 ms. The rest never comes in this test's time.
    const QByteArray arrived(600000, 'p');
    HttpServer big(HttpServer::Script()
                       .send(HttpServer::head("200 OK", "Content-Length: 2000000\r\n") + arrived.left(300000))
                       .pause(200)
                       .send(arrived.mid(300000))
                       .pause(60000));
    HttpServer next(script(Complete));
    const QString bigUrl = big.url(QStringLiteral("/big.bin"));
    QStringList arguments{bigUrl, next.url(QStringLiteral("/next.txt"))};
    if (keepPartial)
        arguments.prepend(QStringLiteral("--keep-partial"));
    const QString partial = m_dir->filePath(QStringLiteral("big.bin"));
    const auto partialArrived = [&] { return QFileInfo(partial).size() > 0; };

    int waitStatus;
    QByteArray err;
    QProcess process;
    PtyProcess pty;
    if (terminal) {
        QVERIFY(pty.start(QStringLiteral(REMOTEFETCH), arguments, m_dir->path(), 80));
        QVERIFY(QTest::qWaitFor(partialArrived, 10000));
        QVERIFY2(pty.waitForOutput([](const QByteArray &output) { return output.contains('%'); }, 10000), pty.output());
        pty.type("\x03");
        waitStatus = pty.waitForFinished(10000);
        err = pty.output();
    } else {
        process.setWorkingDirectory(m_dir->path());
        process.start(QStringLiteral(REMOTEFETCH), arguments);
        QVERIFY(QTest::qWaitFor(partialArrived, 10000));
        ::kill(pid_t(process.processId()), signalNumber);
        QVERIFY(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000));
        waitStatus = process.exitStatus() == QProcess::CrashExit ? process.exitCode() : 0x100;
        err = process.readAllStandardError();
    }
    QVERIFY2(WIFSIGNALED(waitStatus) || !terminal, qPrintable(QString::number(waitStatus)));
    QCOMPARE(terminal ? WTERMSIG(waitStatus) : waitStatus, signalNumber);

    QByteArray message = Program.toUtf8() + ": " + bigUrl.toUtf8() + ": interrupted by "
                         + (signalNumber == SIGINT ? "SIGINT" : "SIGTERM");
    if (keepPartial)
        message += "\n" + Program.toUtf8() + ": kept the partial file ./big.bin";
    // On the terminal the message follows the blanked progress line.
    const QByteArray ending = terminal ? "\r" + message + "\r\n" : message + "\n";
    QVERIFY2(err.endsWith(ending), err);
    QCOMPARE(QFileInfo::exists(partial), keepPartial);
    if (keepPartial) {
        QFile file(partial);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        QVERIFY(!content.isEmpty() && arrived.startsWith(content));
    }
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("next.txt"))));
}

// A shell starts a background job with SIGINT ignored, so that a Ctrl-C for
// the foreground does not stop it; the tool keeps it that way.
void tst_RemoteFetch::ignoredInterrupt()
{
    const QByteArray body(100000, 'i');
    HttpServer server(HttpServer::paced(body, 2, 500));
    QProcess process;
    process.setWorkingDirectory(m_dir->path());
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("trap '' INT; exec \"$0\" \"$1\""),
                                              QStringLiteral(REMOTEFETCH), server.url(QStringLiteral("/bg.bin"))});
    QVERIFY(QTest::qWaitFor([&] { return server.requestCount() == 1; }, 10000)); // in the call now
    ::kill(pid_t(process.processId()), SIGINT);
    QVERIFY(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QFile file(m_dir->filePath(QStringLiteral("bg.bin")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), body);
}

// Installed under the manual's section 1, with the options, exit statuses
// and examples of --help.
void tst_RemoteFetch::manualPage()
{
    if (!MANPAGE)
        QSKIP("configured with REMOTEFETCHER_MANPAGE=OFF");
    QProcess install;
    QCOMPARE(runToEnd(install, QStringLiteral(CMAKE_COMMAND),
                      {QStringLiteral("--install"), QStringLiteral(PROJECT_BUILD_DIR), QStringLiteral("--prefix"),
                       m_dir->path()},
                      60000),
             0);
    QFile page(m_dir->filePath(QStringLiteral(INSTALL_MANDIR "/man1/") + Program + QStringLiteral(".1")));
    QVERIFY2(page.open(QIODevice::ReadOnly), qPrintable(page.fileName()));
    const QByteArray text = page.readAll();
    for (const QByteArray &expected :
         {QByteArray(".SH OPTIONS"), QByteArray("\\-\\-keep\\-partial"), QByteArray(".SH \"EXIT STATUS\""),
          QByteArray("143"), QByteArray(".SH EXAMPLES"), "$ " + Program.toUtf8() + " --text https://"})
        QVERIFY2(text.contains(expected), expected.constData());
}

QTEST_GUILESS_MAIN(tst_RemoteFetch)
#include "tst_remotefetch.moc"
