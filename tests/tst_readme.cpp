// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

// The README's host snippet, compiled as it stands and run against the
// loopback server: it cannot drift from the header unnoticed.
#include "readme_includes.h"

#include "httpserver.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

// `url` is the one name the snippet takes from its surroundings.
static void runSnippet(const QString &url)
{
#include "readme_snippet.inc"
}

class tst_Readme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void snippetRuns_data();
    void snippetRuns();
};

void tst_Readme::snippetRuns_data()
{
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QString>("message"); // what the snippet logs last

    QTest::newRow("downloaded") << QByteArray("200 OK") << QStringLiteral("^4 of 4 bytes$");
    QTest::newRow("not found") << QByteArray("404 Not Found")
                               << QStringLiteral("^download failed: \".*server replied: Not Found\"$");
}

void tst_Readme::snippetRuns()
{
    QFETCH(QByteArray, status);
    QFETCH(QString, message);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The snippet saves into QDir::tempPath(), which Windows takes from TMP.
#ifdef Q_OS_WIN
    const char *const tempVariable = "TMP";
#else
    const char *const tempVariable = "TMPDIR";
#endif
    const QByteArray oldTemp = qgetenv(tempVariable);
    qputenv(tempVariable, QFile::encodeName(QDir::toNativeSeparators(dir.path())));
    HttpServer server(HttpServer::Script().send(HttpServer::response("body", status)));
    QTest::ignoreMessage(status.startsWith("200") ? QtInfoMsg : QtWarningMsg, QRegularExpression(message));
    runSnippet(server.url(QStringLiteral("/readme.txt")));
    if (oldTemp.isEmpty())
        qunsetenv(tempVariable);
    else
        qputenv(tempVariable, oldTemp);

    QFile file(dir.filePath(QStringLiteral("readme.txt")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("body")); // a 404 keeps its page too
}

QTEST_GUILESS_MAIN(tst_Readme)
#include "tst_readme.moc"
