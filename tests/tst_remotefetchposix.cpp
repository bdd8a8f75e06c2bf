// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "httpserver.h"
#include "ptyprocess.h"
#include "toolrun.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpServer>
#include <QtTest/QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ToolRun;

// The remotefetch tool where POSIX matters: on a pseudo-terminal (the
// progress line), with signals, links, file modes and a file size limit.
class tst_RemoteFetchPosix : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void fitsTerminalWidth_data();
    void fitsTerminalWidth();
    void showsWaitsAndStalls_data();
    void showsWaitsAndStalls();
    void clearsOnResize_data();
    void clearsOnResize();
    void endsProgressLineBeforeError();
    void textOnTerminal();
    void interrupt_data();
    void interrupt();
    void interruptParallel();
    void interruptsRetryWait();
    void parallelOnTerminal();
    void ignoredInterrupt();
    void interruptBlockedWrite_data();
    void interruptBlockedWrite();
    void interruptHeldInQt_data();
    void interruptHeldInQt();
    void fifos_data();
    void fifos();
    void links_data();
    void links();
    void standardOutputByName_data();
    void standardOutputByName();
    void permissions_data();
    void permissions();
    void fileSizeLimit();

private:
    QScopedPointer<QTemporaryDir> m_dir;
};

static const QString Program = program();

// What the terminal shows, one piece per redraw (each starts with "\r"),
// decoded so that a character is a column; blank pieces (the clearing of a
// line) are left out, and so are the escape sequences that clear rows.
static QStringList drawn(const QByteArray &output)
{
    static const QRegularExpression escape(QStringLiteral("\x1b\\[[0-9]*[A-Za-z]"));
    QStringList pieces;
    for (const QByteArray &piece : output.split('\r')) {
        const QString text = QString::fromUtf8(piece).remove(escape);
        if (!text.trimmed().isEmpty())
            pieces.append(text);
    }
    return pieces;
}

// Display columns: the test's names hold wide characters only from the CJK
// block and the emoji of U+1F300 to U+1FAFF.
static int columnsOf(const QString &text)
{
    int count = 0;
    for (const uint c : text.toUcs4())
        count += (c >= 0x3000 && c <= 0x9FFF) || (c >= 0x1F300 && c <= 0x1FAFF) ? 2 : 1;
    return count;
}

// A progress line is the name, then whole fields only: a cut field would
// leave a part of a number or unit at the end.
static bool wholeFields(QString piece, const QString &name)
{
    static const QRegularExpression fields(QStringLiteral(
        "^( +\\d+%)?( \\[[#.]+\\])?( +[\\d.]+ (B|KiB|MiB)( / [\\d.]+ (B|KiB|MiB))?)?(  [\\d.]+ (B|KiB|MiB)/s)?"
        "( (\\d+:\\d\\d|--:--) left| stalled \\d+ s| waiting \\d+ s)?$"));
    while (piece.endsWith(QLatin1Char(' ')))
        piece.chop(1);
    QString rest;
    if (piece.startsWith(name))
        rest = piece.mid(name.size());
    else if (piece.contains(QChar(0x2026)))
        rest = piece.mid(piece.indexOf(QChar(0x2026)) + 1);
    else
        return name.startsWith(piece); // the name alone, cut at the edge
    return fields.match(rest).hasMatch();
}

void tst_RemoteFetchPosix::init()
{
    // A sanitizer build's leak checker lists the suppressions it used at exit,
    // on the tool's standard error, which here is the terminal read.
    static const bool quietened = [] {
        if (qEnvironmentVariableIsSet("LSAN_OPTIONS"))
            qputenv("LSAN_OPTIONS", qgetenv("LSAN_OPTIONS") + ":print_suppressions=0");
        return true;
    }();
    Q_UNUSED(quietened)
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

void tst_RemoteFetchPosix::fitsTerminalWidth_data()
{
    QTest::addColumn<int>("columns"); // the terminal's; 0 for one that does not know
    QTest::addColumn<QByteArray>("columnsVariable");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("width"); // what each redraw may take: room is kept for an echoed ^C
    QTest::addColumn<int>("minBar");
    QTest::addColumn<int>("maxBar");
    QTest::addColumn<bool>("elided");
    QTest::addColumn<QString>("lastField"); // what the line must still end with

    const QString longName = QString(70, QLatin1Char('n')) + QStringLiteral(".bin");
    const QString wideName = QStringLiteral("日本語のファイル名テスト.bin"); // 28 columns
    QTest::newRow("200 columns: the whole bar") << 200 << QByteArray() << "a.bin" << 197 << 30 << 30 << false << "left";
    QTest::newRow("80 columns: a shorter bar") << 80 << QByteArray() << "a.bin" << 77 << 5 << 29 << false << "left";
    QTest::newRow("60 columns: a short bar or none")
        << 60 << QByteArray() << "a.bin" << 57 << 0 << 29 << false << "left";
    QTest::newRow("60 columns, long name: elided") << 60 << QByteArray() << longName << 57 << 0 << 0 << true << "left";
    QTest::newRow("80 columns, wide characters") << 80 << QByteArray() << wideName << 77 << 0 << 29 << false << "left";
    QTest::newRow("40 columns, wide characters: fields dropped whole")
        << 40 << QByteArray() << wideName << 37 << 0 << 0 << true << "";
    // Emoji outside the ranges a hand-written table had: U+1F680, U+1F4E6, U+1FA90.
    const QString emojiName = QStringLiteral("\U0001F680\U0001F4E6\U0001FA90-\U0001F680\U0001F4E6.bin");
    QTest::newRow("40 columns, emoji: two columns each")
        << 40 << QByteArray() << emojiName << 37 << 0 << 0 << true << "";
    QTest::newRow("40 columns: fields dropped whole") << 40 << QByteArray() << "big.bin" << 37 << 0 << 0 << false << "";
    QTest::newRow("25 columns: name and percentage") << 25 << QByteArray() << "a.bin" << 22 << 0 << 0 << false << "";
    QTest::newRow("size unknown: COLUMNS") << 0 << QByteArray("COLUMNS=50") << longName << 47 << 0 << 0 << true << "";
    QTest::newRow("size unknown, no COLUMNS: 80") << 0 << QByteArray() << "a.bin" << 77 << 5 << 29 << false << "left";
}

void tst_RemoteFetchPosix::fitsTerminalWidth()
{
    QFETCH(int, columns);
    QFETCH(QByteArray, columnsVariable);
    QFETCH(QString, name);
    QFETCH(int, width);
    QFETCH(int, minBar);
    QFETCH(int, maxBar);
    QFETCH(bool, elided);
    QFETCH(QString, lastField);

    const QByteArray body(9000, 'w');
    HttpServer server(HttpServer::paced(body, 5, 150));
    PtyProcess tool;
    QVERIFY(tool.start(QStringLiteral(REMOTEFETCH), {server.url(QLatin1Char('/') + name)}, m_dir->path(), columns,
                       columnsVariable.isEmpty() ? QByteArrayList() : QByteArrayList{columnsVariable}));
    const int status = tool.waitForFinished(30000);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QCOMPARE(contents(m_dir->filePath(name)), body);

    const QByteArray output = tool.output();
    QCOMPARE(output.count('\n'), 1); // the summary's; nothing else ends a line
    QStringList pieces = drawn(output);
    QVERIFY2(pieces.size() >= 3 && pieces.last().startsWith(name + QStringLiteral(": ")), output); // redraws, summary
    pieces.removeLast();
    int withPercentage = 0;
    for (const QString &piece : qAsConst(pieces)) {
        QVERIFY2(columnsOf(piece) <= width, qPrintable(piece));
        QVERIFY2(wholeFields(piece, name), qPrintable(piece));
        if (!piece.contains(QLatin1Char('%')))
            continue; // before the first data
        ++withPercentage;
        QCOMPARE(piece.contains(QChar(0x2026)), elided);
        if (!elided)
            QVERIFY2(piece.startsWith(name + QLatin1Char(' ')), qPrintable(piece));
        QVERIFY2(piece.trimmed().endsWith(lastField), qPrintable(piece));
        const int open = piece.indexOf(QLatin1Char('['));
        const int bar = open < 0 ? 0 : piece.indexOf(QLatin1Char(']'), open) - open - 1;
        QVERIFY2(bar >= minBar && bar <= maxBar, qPrintable(piece));
    }
    QVERIFY2(withPercentage > 0, output);
}

// The line says that nothing is coming: before the first data, and when the
// data stops.
void tst_RemoteFetchPosix::showsWaitsAndStalls_data()
{
    QTest::addColumn<bool>("slowHeaders");
    QTest::addColumn<QString>("shown");

    QTest::newRow("headers slow to come") << true << "waiting 2 s";
    QTest::newRow("data stops") << false << "stalled 3 s";
}

void tst_RemoteFetchPosix::showsWaitsAndStalls()
{
    QFETCH(bool, slowHeaders);
    QFETCH(QString, shown);

    const QByteArray body(400000, 's');
    HttpServer::Script script;
    if (slowHeaders)
        script.pause(2600).send(HttpServer::response(body));
    else
        // Progress is reported at most every 100 ms: the second piece is seen.
        script.send(HttpServer::head("200 OK", "Content-Length: 400000\r\n") + body.left(100000))
            .pause(300)
            .send(body.mid(100000, 100000))
            .pause(4000)
            .send(body.mid(200000))
            .close();
    HttpServer server(script);
    PtyProcess tool;
    QVERIFY(tool.start(QStringLiteral(REMOTEFETCH), {server.url(QStringLiteral("/s.bin"))}, m_dir->path(), 100));
    const int status = tool.waitForFinished(30000);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const QString output = QString::fromUtf8(tool.output());
    QVERIFY2(output.contains(shown), qPrintable(output));
    if (slowHeaders) {
        QVERIFY2(output.startsWith(QStringLiteral("\rs.bin waiting 0 s")), qPrintable(output)); // from the start
    } else {
        // The rate falls while nothing comes.
        const QStringList pieces = drawn(tool.output());
        QStringList stalled = pieces.filter(QStringLiteral("stalled "));
        QVERIFY(!stalled.isEmpty());
        const QRegularExpression rate(QStringLiteral("([\\d.]+) (B|KiB|MiB)/s"));
        const auto bytesPerSecond = [&rate](const QString &piece) {
            const QRegularExpressionMatch match = rate.match(piece);
            const double unit = match.captured(2) == QLatin1String("MiB")   ? 1 << 20
                                : match.captured(2) == QLatin1String("KiB") ? 1 << 10
                                                                            : 1;
            return match.captured(1).toDouble() * unit;
        };
        QVERIFY2(bytesPerSecond(stalled.last()) < bytesPerSecond(stalled.first()), qPrintable(stalled.join('\n')));
    }
}

// A narrower terminal rewraps a longer line onto more rows: they are
// cleared before the line is drawn again, and no redraw is wider than the
// terminal.
void tst_RemoteFetchPosix::clearsOnResize_data()
{
    QTest::addColumn<QVector<int>>("widths");
    QTest::addColumn<QByteArray>("term");

    QTest::newRow("100 to 40") << QVector<int>{100, 40} << QByteArray("xterm");
    QTest::newRow("80 to 50 to 100") << QVector<int>{80, 50, 100} << QByteArray("xterm");
    QTest::newRow("TERM=dumb: no escape sequences") << QVector<int>{100, 40} << QByteArray("dumb");
}

void tst_RemoteFetchPosix::clearsOnResize()
{
    QFETCH(QVector<int>, widths);
    QFETCH(QByteArray, term);

    // The first piece comes too soon for the network library to report it.
    const QByteArray body(30000, 'z');
    HttpServer server(HttpServer::Script()
                          .send(HttpServer::head("200 OK", "Content-Length: 30000\r\n") + body.left(10000))
                          .pause(200)
                          .send(body.mid(10000, 10000))
                          .pause(3000)
                          .send(body.mid(20000))
                          .close());
    PtyProcess tool;
    QVERIFY(tool.start(QStringLiteral(REMOTEFETCH), {server.url(QStringLiteral("/r.bin"))}, m_dir->path(),
                       widths.first(), {"TERM=" + term}));
    QVERIFY(tool.waitForOutput([](const QByteArray &output) { return output.contains('%'); }, 10000));
    int previous = widths.first();
    for (int i = 1; i < widths.size(); ++i) {
        const int before = tool.output().size();
        const int drawnWidth = columnsOf(drawn(tool.output()).last());
        tool.resize(widths.at(i));
        // The server is still in its pause: only the resize can cause a redraw.
        QVERIFY(
            tool.waitForOutput([before](const QByteArray &output) { return output.indexOf('%', before) >= 0; }, 1500));
        const QByteArray redraw = tool.output().mid(before);
        const int width = widths.at(i);
        if (width < previous && drawnWidth > width && term != "dumb") {
            QByteArray clearing = "\r\x1b[K";
            for (int row = 1; row < (drawnWidth + width - 1) / width; ++row)
                clearing += "\x1b[A\x1b[K";
            QVERIFY2(redraw.startsWith(clearing), redraw);
        } else {
            QVERIFY2(!redraw.contains('\x1b'), redraw);
        }
        const QStringList pieces = drawn(redraw);
        for (const QString &piece : pieces)
            QVERIFY2(columnsOf(piece) <= width - 3, qPrintable(piece));
        previous = width;
    }
    const int status = tool.waitForFinished(30000);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The error starts a line of its own, not at the end of the progress line.
void tst_RemoteFetchPosix::endsProgressLineBeforeError()
{
    HttpServer server(script(CutShort));
    PtyProcess tool;
    QVERIFY(tool.start(QStringLiteral(REMOTEFETCH), {server.url(QStringLiteral("/cut.bin"))}, m_dir->path(), 80));
    const int status = tool.waitForFinished(30000);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 7);
    const QByteArray output = tool.output();
    const int error = output.indexOf(Program.toUtf8() + ": ");
    QVERIFY2(output.lastIndexOf("cut.bin ", error) >= 0, output); // progress was drawn
    QVERIFY2(output.at(error - 1) == '\r', output);
    const int clear = output.lastIndexOf('\r', error - 2);
    QVERIFY2(output.mid(clear + 1, error - clear - 2).trimmed().isEmpty(), output); // the line blanked out
    QVERIFY2(output.mid(error).indexOf("\r\n") == output.size() - error - 2, output); // one line, ended
}

// --text on a terminal shows the server's text without what the terminal
// would act on; lines and tabs stay.
void tst_RemoteFetchPosix::textOnTerminal()
{
    HttpServer server(HttpServer::Script().send(HttpServer::response("a\x1b]0;T\x07"
                                                                     "b\tc\r\nd\re\xe2\x80\xae\n")));
    PtyProcess tool;
    QVERIFY(tool.start(QStringLiteral(REMOTEFETCH), {QStringLiteral("--text"), server.url()}, m_dir->path(), 80));
    const int status = tool.waitForFinished(30000);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The terminal turns each "\n" into "\r\n".
    QCOMPARE(tool.output(), QByteArray("a\\x1b]0;T\\x07b\tc\r\r\nd\\x0de\\u202e\r\n"));
}

void tst_RemoteFetchPosix::interrupt_data()
{
    QTest::addColumn<bool>("terminal");
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("keepPartial");

    QTest::newRow("SIGINT") << false << int(SIGINT) << false;
    QTest::newRow("SIGTERM, --keep-partial") << false << int(SIGTERM) << true;
    QTest::newRow("Ctrl-C on a terminal") << true << int(SIGINT) << false;
}

// A signal stops the transfer and the URLs still to come, leaves the target
// as it was (the partial file goes, or is kept beside it), and the tool ends
// by that signal.
void tst_RemoteFetchPosix::interrupt()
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
    const QString target = m_dir->filePath(QStringLiteral("big.bin"));
    QVERIFY(write(target, "older"));
    const auto partialArrived = [&] {
        const QStringList names = entries(m_dir->path()).filter(QStringLiteral(".remotefetch-"));
        return !names.isEmpty() && QFileInfo(m_dir->filePath(names.first())).size() > 0;
    };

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
        message += "\n" + Program.toUtf8() + ": kept the partial file ./big.bin.part";
    // On the terminal the message follows the blanked progress line, whose
    // blanks reach over the "^C" the terminal echoed after it.
    const QByteArray ending = terminal ? "\r" + message + "\r\n" : message + "\n";
    QVERIFY2(err.endsWith(ending), err);
    if (terminal) {
        const int echo = err.lastIndexOf("^C");
        QVERIFY2(echo > 0, err);
        const int lineStart = err.lastIndexOf('\r', echo);
        const int blanks = err.indexOf('\r', echo) + 1;
        const int blankEnd = err.indexOf('\r', blanks);
        QVERIFY2(blankEnd - blanks >= echo + 2 - lineStart - 1 && blankEnd - blanks <= 79, err);
        QVERIFY2(err.mid(blanks, blankEnd - blanks).trimmed().isEmpty(), err);
    }
    QCOMPARE(contents(target), QByteArray("older"));
    QStringList expected{QStringLiteral("big.bin")};
    if (keepPartial) {
        expected.append(QStringLiteral("big.bin.part"));
        const QByteArray content = contents(target + QStringLiteral(".part"));
        QVERIFY(!content.isEmpty() && arrived.startsWith(content));
    }
    QCOMPARE(entries(m_dir->path()), expected);
}

// Ctrl-C in a parallel run stops every worker's download: each says so,
// every temporary file goes, the targets stay as they were, and the tool
// ends by the signal.
void tst_RemoteFetchPosix::interruptParallel()
{
    const QByteArray arrived(300000, 'p');
    HttpServer stalling(
        HttpServer::Script().send(HttpServer::head("200 OK", "Content-Length: 2000000\r\n") + arrived).pause(60000));
    const QStringList names{QStringLiteral("a.bin"), QStringLiteral("b.bin"), QStringLiteral("c.bin")};
    QStringList arguments{QStringLiteral("-P"), QStringLiteral("2")};
    for (const QString &name : names)
        arguments.append(stalling.url(QLatin1Char('/') + name));
    QVERIFY(write(m_dir->filePath(QStringLiteral("a.bin")), "older"));
    const auto bothArrived = [&] {
        const QStringList temporaries = entries(m_dir->path()).filter(QStringLiteral(".remotefetch-"));
        return temporaries.size() == 2 && QFileInfo(m_dir->filePath(temporaries.at(0))).size() > 0
               && QFileInfo(m_dir->filePath(temporaries.at(1))).size() > 0;
    };
    PtyProcess pty;
    QVERIFY(pty.start(QStringLiteral(REMOTEFETCH), arguments, m_dir->path(), 80));
    QVERIFY(QTest::qWaitFor(bothArrived, 10000));
    pty.type("\x03");
    const int waitStatus = pty.waitForFinished(10000);
    QVERIFY2(WIFSIGNALED(waitStatus) && WTERMSIG(waitStatus) == SIGINT, qPrintable(QString::number(waitStatus)));
    const QByteArray output = pty.output();
    for (const QString &name : names.mid(0, 2))
        QVERIFY2(output.contains((Program + QStringLiteral(": ") + stalling.url(QLatin1Char('/') + name)
                                  + QStringLiteral(": interrupted by SIGINT\r\n"))
                                     .toUtf8()),
                 output);
    QVERIFY2(!output.contains("c.bin"), output); // never started
    QCOMPARE(entries(m_dir->path()), QStringList{QStringLiteral("a.bin")});
    QCOMPARE(contents(m_dir->filePath(QStringLiteral("a.bin"))), QByteArray("older"));
}

// A signal during the wait before a retry ends the wait, and the tool, at
// once: the wait here is 30 s, longer than the test waits for the end.
void tst_RemoteFetchPosix::interruptsRetryWait()
{
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("http://127.0.0.1:%1/f.bin").arg(closed.serverPort());
    closed.close();
    QProcess process;
    process.setWorkingDirectory(m_dir->path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("REMOTEFETCH_RETRY_BASE_MS"), QStringLiteral("30000"));
    process.setProcessEnvironment(environment);
    QByteArray err;
    connect(&process, &QProcess::readyReadStandardError, &process, [&] {
        err += process.readAllStandardError();
        if (err.contains("; retry 1 of 3 in 30 s\n"))
            ::kill(pid_t(process.processId()), SIGINT);
    });
    process.start(QStringLiteral(REMOTEFETCH), {QStringLiteral("--retry"), QStringLiteral("3"), url});
    QVERIFY(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 20000));
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    QCOMPARE(process.exitCode(), SIGINT);
    err += process.readAllStandardError();
    QVERIFY2(
        err.endsWith((Program + QStringLiteral(": ") + url + QStringLiteral(": interrupted by SIGINT\n")).toUtf8()),
        err);
    QVERIFY(entries(m_dir->path()).isEmpty());
}

// On a terminal a parallel run keeps one summary line at the bottom, never
// wider than the terminal, under one line per finished file.
void tst_RemoteFetchPosix::parallelOnTerminal()
{
    const QByteArray body(9000, 'w');
    HttpServer server(HttpServer::paced(body, 3, 150));
    QStringList arguments{QStringLiteral("-P"), QStringLiteral("2")};
    for (const char *name : {"a.bin", "b.bin", "c.bin"})
        arguments.append(server.url(QLatin1Char('/') + QLatin1String(name)));
    PtyProcess tool;
    QVERIFY(tool.start(QStringLiteral(REMOTEFETCH), arguments, m_dir->path(), 40));
    const int status = tool.waitForFinished(30000);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const QByteArray output = tool.output();
    QCOMPARE(output.count('\n'), 3);
    const QRegularExpression summary(QStringLiteral("^\\d of 3 done, \\d running(, \\d failed)?, [\\d.]+ (B|KiB)"));
    int summaries = 0;
    for (const QString &piece : drawn(output)) {
        const QString line = piece.trimmed();
        if (line.endsWith(QLatin1String("\n")) || line.contains(QLatin1String(" -> ./")))
            continue;
        QVERIFY2(columnsOf(piece) <= 37, qPrintable(piece));
        QVERIFY2(summary.match(line).hasMatch(), qPrintable(line));
        ++summaries;
    }
    QVERIFY2(summaries > 0, output);
    for (const char *name : {"a.bin", "b.bin", "c.bin"}) {
        QVERIFY2(output.contains(QByteArray(name) + ": 8.8 KiB in "), output);
        QCOMPARE(contents(m_dir->filePath(QLatin1String(name))), body);
    }
    QVERIFY(output.endsWith("\r"));
}

// A shell starts a background job with SIGINT ignored, so that a Ctrl-C for
// the foreground does not stop it; the tool keeps it that way.
void tst_RemoteFetchPosix::ignoredInterrupt()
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
    QCOMPARE(contents(m_dir->filePath(QStringLiteral("bg.bin"))), body);
}

// A FIFO whose reader has stopped reading holds the tool in a write, with
// its event loop stopped: the first signal still ends it, by that signal.
void tst_RemoteFetchPosix::interruptBlockedWrite_data()
{
    QTest::addColumn<int>("signalNumber");

    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
}

void tst_RemoteFetchPosix::interruptBlockedWrite()
{
    QFETCH(int, signalNumber);

    const QString fifo = m_dir->filePath(QStringLiteral("out.fifo"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(reader >= 0);
    const auto closeReader = qScopeGuard([reader] { ::close(reader); });
    const int capacity = ::fcntl(reader, F_GETPIPE_SZ);
    QVERIFY(capacity > 0);
    HttpServer server(HttpServer::Script().send(HttpServer::response(QByteArray(4 << 20, 'b'))));
    QProcess tool;
    tool.start(QStringLiteral(REMOTEFETCH), {QStringLiteral("-o"), fifo, server.url()});
    // Full, with more to come: the tool is in a write that does not return.
    QVERIFY(QTest::qWaitFor(
        [reader, capacity] {
            int queued = 0;
            return ::ioctl(reader, FIONREAD, &queued) == 0 && queued >= capacity;
        },
        10000));
    ::kill(pid_t(tool.processId()), signalNumber);
    QVERIFY(QTest::qWaitFor([&] { return tool.state() == QProcess::NotRunning; }, 10000));
    QCOMPARE(tool.exitStatus(), QProcess::CrashExit);
    QCOMPARE(tool.exitCode(), signalNumber);
    const QByteArray err = tool.readAllStandardError();
    QVERIFY2(err.endsWith(": " + server.url().toUtf8() + ": interrupted by "
                          + (signalNumber == SIGINT ? "SIGINT\n" : "SIGTERM\n")),
             err);
}

// Qt 5 copies a reply's header fields on the calling thread in time that
// grows with the square of their number: 120 000 fields hold the event loop
// for half a minute and more. A signal that comes meanwhile still ends the
// tool, by that signal, with the temporary file gone (or kept, as
// --keep-partial says) and the target as it was.
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
// The most CPU time (user and system) that one thread of process pid named
// name has used, or -1.
static qint64 threadCpuMs(qint64 pid, const QByteArray &name)
{
    qint64 most = -1;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (contents(tasks + QLatin1Char('/') + task + QStringLiteral("/comm")).trimmed() != name)
            continue;
        // The fields after the name, which is in parentheses and may hold
        // spaces: state is the first, utime the 12th, stime the 13th.
        const QByteArray line = contents(tasks + QLatin1Char('/') + task + QStringLiteral("/stat"));
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() >= 13)
            most
                = qMax(most, (fields.at(11).toLongLong() + fields.at(12).toLongLong()) * 1000 / ::sysconf(_SC_CLK_TCK));
    }
    return most;
}
#endif

// Qt 5 copies a reply's header fields on the calling thread in time that
// grows with the square of their number: 120 000 fields hold the thread
// for half a minute and more, its event loop with it. A signal that comes
// meanwhile still ends the tool, by that signal, with the temporary files
// gone (or kept, as --keep-partial says) and the targets as they were;
// with -P the held threads are the workers.
void tst_RemoteFetchPosix::interruptHeldInQt_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("keepPartial");
    QTest::addColumn<bool>("parallel");

    QTest::newRow("SIGINT") << int(SIGINT) << false << false;
    QTest::newRow("SIGTERM, --keep-partial") << int(SIGTERM) << true << false;
    QTest::newRow("SIGINT, -P 2") << int(SIGINT) << false << true;
}

void tst_RemoteFetchPosix::interruptHeldInQt()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, keepPartial);
    QFETCH(bool, parallel);

    QByteArray fields;
    for (int i = 0; i < 120000; ++i)
        fields += "X-Field-" + QByteArray::number(i) + ": v\r\n";
    HttpServer server(HttpServer::Script().send(HttpServer::head("200 OK", "Content-Length: 10\r\n" + fields)).hold());
    const QStringList names = parallel ? QStringList{QStringLiteral("a.bin"), QStringLiteral("b.bin")}
                                       : QStringList{QStringLiteral("many.bin")};
    QStringList arguments;
    if (keepPartial)
        arguments.append(QStringLiteral("--keep-partial"));
    if (parallel)
        arguments << QStringLiteral("-P") << QStringLiteral("2");
    for (const QString &name : names) {
        arguments.append(server.url(QLatin1Char('/') + name));
        QVERIFY(write(m_dir->filePath(name), "older"));
    }
    QProcess tool;
    tool.setWorkingDirectory(m_dir->path());
    int sent = 0;
    connect(&server, &HttpServer::holding, &tool, [&] { ++sent; });
    tool.start(QStringLiteral(REMOTEFETCH), arguments);
    QVERIFY(QTest::qWaitFor([&] { return sent == names.size(); }, 20000));
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 drops a header block of more than 100 fields at once; Qt 5 copies
    // it on the thread of the call, which shows as that thread's CPU time:
    // half a second of it, and the copy holds the thread.
    const QByteArray held = parallel ? "QThread" : QFileInfo(QStringLiteral(REMOTEFETCH)).fileName().left(15).toUtf8();
    QVERIFY2(QTest::qWaitFor([&] { return threadCpuMs(tool.processId(), held) >= 500; }, 20000),
             "the tool's thread did not get busy");
#endif
    ::kill(pid_t(tool.processId()), signalNumber);
    QVERIFY(QTest::qWaitFor([&] { return tool.state() == QProcess::NotRunning; }, 30000));
    QCOMPARE(tool.exitStatus(), QProcess::CrashExit);
    QCOMPARE(tool.exitCode(), signalNumber);
    const QByteArray err = tool.readAllStandardError();
    QStringList expected = names;
    for (const QString &name : names) {
        QVERIFY2(
            err.contains((Program + QStringLiteral(": ") + server.url(QLatin1Char('/') + name)
                          + QStringLiteral(": interrupted by ") + (signalNumber == SIGINT ? "SIGINT\n" : "SIGTERM\n"))
                             .toUtf8()),
            err);
        if (keepPartial) {
            QVERIFY2(err.contains((Program + QStringLiteral(": kept the partial file ./") + name + ".part\n").toUtf8()),
                     err);
            expected.append(name + QStringLiteral(".part"));
        }
        QCOMPARE(contents(m_dir->filePath(name)), QByteArray("older"));
    }
    expected.sort();
    QCOMPARE(entries(m_dir->path()), expected);
}

// A FIFO is never opened so that the open could block: at a name taken from
// a URL it is refused before anything is fetched; named with -o it is
// written when a process reads it, and refused at once when none does.
void tst_RemoteFetchPosix::fifos_data()
{
    QTest::addColumn<bool>("named");
    QTest::addColumn<bool>("reader");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("error");

    QTest::newRow("at a name from the URL: refused")
        << false << true << 4 << QByteArray("cannot save to ./p.fifo: it is not a regular file");
    QTest::newRow("-o, no reader: refused at once")
        << true << false << 4 << QByteArray("cannot save to p.fifo: no process is reading the FIFO");
    QTest::newRow("-o, a reader: written into") << true << true << 0 << QByteArray();
}

void tst_RemoteFetchPosix::fifos()
{
    QFETCH(bool, named);
    QFETCH(bool, reader);
    QFETCH(int, status);
    QFETCH(QByteArray, error);

    const QString fifo = m_dir->filePath(QStringLiteral("p.fifo"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const int readEnd = reader ? ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    const auto closeReader = qScopeGuard([readEnd] {
        if (readEnd >= 0)
            ::close(readEnd);
    });
    HttpServer server(script(Complete));
    const QStringList arguments = named ? QStringList{QStringLiteral("-o"), QStringLiteral("p.fifo"), server.url()}
                                        : QStringList{server.url(QStringLiteral("/p.fifo"))};
    const Result result = run(m_dir->path(), arguments);
    QCOMPARE(result.status, status);
    QVERIFY2(result.err.contains(error), result.err);
    if (status != 0)
        QCOMPARE(server.requestCount(), 0);
    char buffer[16];
    const ssize_t got = readEnd >= 0 ? ::read(readEnd, buffer, sizeof buffer) : 0;
    QCOMPARE(QByteArray(buffer, int(qMax<ssize_t>(got, 0))), QByteArray(status == 0 ? "fine" : ""));
    QCOMPARE(entries(m_dir->path()), QStringList{QStringLiteral("p.fifo")});
}

// A failure never writes through a link at the target; a success replaces
// the link by the file and leaves what it pointed to alone, wherever it
// points (into /proc too). Only a link the user named with -o that leads to
// a device is written through, as the device itself.
void tst_RemoteFetchPosix::links_data()
{
    QTest::addColumn<QString>("linkTo"); // %DIR%: the test's directory
    QTest::addColumn<bool>("named");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("stillLink");

    QTest::newRow("not found: link and its file untouched") << "real.bin" << false << int(NotFound) << 5 << true;
    QTest::newRow("cut short: link and its file untouched") << "real.bin" << false << int(CutShort) << 7 << true;
    QTest::newRow("complete: the link replaced") << "real.bin" << false << int(Complete) << 0 << false;
    QTest::newRow("complete, dangling link: replaced") << "nowhere.bin" << false << int(Complete) << 0 << false;
    QTest::newRow("through /proc/self/root: replaced")
        << "/proc/self/root%DIR%/real.bin" << false << int(Complete) << 0 << false;
    QTest::newRow("to /dev/null: replaced") << "/dev/null" << false << int(Complete) << 0 << false;
    QTest::newRow("-o, to /dev/null: written through") << "/dev/null" << true << int(Complete) << 0 << true;
    QTest::newRow("-o, to a file: replaced") << "real.bin" << true << int(Complete) << 0 << false;
}

void tst_RemoteFetchPosix::links()
{
    QFETCH(QString, linkTo);
    QFETCH(bool, named);
    QFETCH(int, answer);
    QFETCH(int, status);
    QFETCH(bool, stillLink);

    const QString real = m_dir->filePath(QStringLiteral("real.bin"));
    QVERIFY(write(real, "someone's"));
    const QString link = m_dir->filePath(QStringLiteral("link.bin"));
    QVERIFY(QFile::link(linkTo.replace(QStringLiteral("%DIR%"), m_dir->path()), link));
    HttpServer server(script(Answer(answer)));
    QStringList arguments{server.url(QStringLiteral("/link.bin"))};
    if (named)
        arguments = QStringList{QStringLiteral("-o"), QStringLiteral("link.bin"), server.url()};
    const Result result = run(m_dir->path(), arguments);
    QCOMPARE(result.status, status);
    QCOMPARE(QFileInfo(link).isSymLink(), stillLink);
    QCOMPARE(contents(real), QByteArray("someone's"));
    if (!stillLink)
        QCOMPARE(contents(link), QByteArray("fine"));
    QCOMPARE(entries(m_dir->path()), (QStringList{QStringLiteral("link.bin"), QStringLiteral("real.bin")}));
}

// The names of standard output lead through links into /proc, whose links
// name open descriptors rather than paths: the body goes to the pipe the
// test reads, as it would with -o -. (Not /dev/stdout itself: should it ever
// be taken for a link to replace, a run as root would replace the system's.)
void tst_RemoteFetchPosix::standardOutputByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("toFile"); // standard output appends to a regular file

    QTest::newRow("/proc/self/fd/1") << "/proc/self/fd/1" << false;
    QTest::newRow("/dev/fd/1") << "/dev/fd/1" << false;
    QTest::newRow("the user's link to /dev/stdout") << "out.link" << false;
    // Written where the redirection points, never a file put in the link's place.
    QTest::newRow("/dev/fd/1, a file") << "/dev/fd/1" << true;
    QTest::newRow("the user's link to /dev/stdout, a file") << "out.link" << true;
}

void tst_RemoteFetchPosix::standardOutputByName()
{
    QFETCH(QString, name);
    QFETCH(bool, toFile);

    QVERIFY(QFile::link(QStringLiteral("/dev/stdout"), m_dir->filePath(QStringLiteral("out.link"))));
    QTemporaryDir elsewhere;
    const QString log = elsewhere.filePath(QStringLiteral("log"));
    if (toFile)
        QVERIFY(write(log, "before "));
    HttpServer server(script(Complete));
    const Result result = run(m_dir->path(), {QStringLiteral("-o"), name, server.url()}, {}, toFile ? log : QString());
    QVERIFY2(result.status == 0, result.err);
    QCOMPARE(toFile ? contents(log) : result.out, QByteArray(toFile ? "before fine" : "fine"));
    QCOMPARE(entries(m_dir->path()), QStringList{QStringLiteral("out.link")});
    QVERIFY(QFileInfo(m_dir->filePath(QStringLiteral("out.link"))).isSymLink());
}

// A replaced file keeps its mode; a new one gets the mode the umask gives.
void tst_RemoteFetchPosix::permissions_data()
{
    QTest::addColumn<int>("existingMode"); // -1: no file before
    QTest::addColumn<int>("umask");
    QTest::addColumn<int>("mode");

    QTest::newRow("new file, umask 022") << -1 << 022 << 0644;
    QTest::newRow("new file, umask 077") << -1 << 077 << 0600;
    QTest::newRow("replaced file keeps 0640") << 0640 << 022 << 0640;
    QTest::newRow("replaced file keeps 0755") << 0755 << 077 << 0755;
}

void tst_RemoteFetchPosix::permissions()
{
    QFETCH(int, existingMode);
    QFETCH(int, umask);
    QFETCH(int, mode);

    const QString target = m_dir->filePath(QStringLiteral("f.bin"));
    if (existingMode >= 0) {
        QVERIFY(write(target, "older"));
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), mode_t(existingMode)), 0);
    }
    HttpServer server(script(Complete));
    const mode_t saved = ::umask(mode_t(umask));
    const Result result = run(m_dir->path(), {server.url(QStringLiteral("/f.bin"))});
    ::umask(saved);
    QCOMPARE(result.status, 0);
    QCOMPARE(contents(target), QByteArray("fine"));
    struct stat status = {};
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &status), 0);
    QCOMPARE(int(status.st_mode & 07777), mode);
}

// Over a file size limit the write fails: a message with the cause, status
// 1, nothing left behind, instead of death by SIGXFSZ.
void tst_RemoteFetchPosix::fileSizeLimit()
{
    const QByteArray body(1 << 20, 'x');
    HttpServer server(HttpServer::Script().send(HttpServer::response(body)));
    QProcess process;
    process.setWorkingDirectory(m_dir->path());
    // ulimit -f counts blocks of 512 bytes: 100 KiB.
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("ulimit -f 200; exec \"$0\" \"$1\""),
                                              QStringLiteral(REMOTEFETCH), server.url(QStringLiteral("/big.bin"))});
    QVERIFY(process.waitForStarted());
    QVERIFY(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 20000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(err.startsWith(Program.toUtf8() + ": " + server.url(QStringLiteral("/big.bin")).toUtf8() + ": ")
                 && err.contains("File too large"),
             err);
    QVERIFY(entries(m_dir->path()).isEmpty());
}

QTEST_GUILESS_MAIN(tst_RemoteFetchPosix)
#include "tst_remotefetchposix.moc"
