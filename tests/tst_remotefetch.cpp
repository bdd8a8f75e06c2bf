// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "httpserver.h"
#include "processrun.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

// The remotefetch tool, run as a user would, against the loopback server.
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

private:
    int run(const QStringList &arguments);

    QScopedPointer<QTemporaryDir> m_dir;
    QByteArray m_out;
    QByteArray m_err;
};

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
    QTest::newRow("unknown option") << QStringList{"--frobnicate", "%URL%"} << 2
                                    << "Unknown option 'frobnicate'. (see --help)";
}

void tst_RemoteFetch::failures()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, error);

    HttpServer server(HttpServer::Script().send(HttpServer::response("gone", "404 Not Found")));
    arguments.replaceInStrings(QStringLiteral("%URL%"), server.url());
    QCOMPARE(run(arguments), status);
    QCOMPARE(QString::fromUtf8(m_err).section(QLatin1Char('\n'), 0, 0),
             QStringLiteral("remotefetch: ") + error.replace(QStringLiteral("%URL%"), server.url()));
}

void tst_RemoteFetch::goesOnAfterFailure()
{
    HttpServer missing(HttpServer::Script().send(HttpServer::response("gone", "404 Not Found")));
    HttpServer good(HttpServer::Script().send(HttpServer::response("fine")));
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
    QCOMPARE(m_err, "remotefetch: " + silent.url(QStringLiteral("/t.bin")).toUtf8() + ": Connection time out.\n");
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("t.bin"))));
}

QTEST_GUILESS_MAIN(tst_RemoteFetch)
#include "tst_remotefetch.moc"
