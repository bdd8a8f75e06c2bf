// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "httpserver.h"
#include "processrun.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <algorithm>

// Builds examples/widgetfetch against the package installed into a temporary
// prefix, as its users would, and runs its window off screen against the
// loopback server. The example prints what its window shows (--log), so the
// test sees the bar and the clock move while the blocking call runs.
class tst_WidgetFetch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void window_data();
    void window();

private:
    bool run(const QStringList &arguments);

    QTemporaryDir m_work;
    QString m_example;
};

// Runs a build step to its end; a failure shows its output.
bool tst_WidgetFetch::run(const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    const int exitCode = runToEnd(process, QStringLiteral(CMAKE_COMMAND), arguments, 240000);
    if (exitCode != 0)
        qWarning("cmake %s failed:\n%s", qPrintable(arguments.join(QLatin1Char(' '))),
                 process.readAllStandardOutput().constData());
    return exitCode == 0;
}

void tst_WidgetFetch::initTestCase()
{
    QVERIFY(m_work.isValid());
    // CTest's install_package entry installs it before this one.
    const QString prefix = QStringLiteral(INSTALLED_PREFIX);
    QVERIFY2(QFileInfo::exists(prefix),
             qPrintable(prefix + QStringLiteral(" is missing: run ctest -R install_package")));
    const QString build = m_work.filePath(QStringLiteral("build"));
    // The build's own compiler flags, so that a sanitizer build links.
    QVERIFY(run({"-S", EXAMPLE_SOURCE_DIR, "-B", build, "-DCMAKE_PREFIX_PATH=" + prefix,
                 "-DCMAKE_CXX_COMPILER=" CXX_COMPILER, "-DCMAKE_CXX_FLAGS=" CXX_FLAGS,
                 QStringLiteral("-DREMOTEFETCHER_QT_MAJOR=%1").arg(QT_VERSION_MAJOR)}));
    QVERIFY(run({"--build", build}));
    m_example = build + QStringLiteral("/widgetfetch");
}

void tst_WidgetFetch::window_data()
{
    QTest::addColumn<int>("pieces"); // of 10000 bytes, 60 ms apart
    QTest::addColumn<int>("cancelAfter"); // ms after the start; 0 for never
    QTest::addColumn<QString>("status"); // %FILE% stands for the saved file

    QTest::newRow("cancelled halfway") << 40 << 900 << "TransferError (-4): Operation canceled";
    QTest::newRow("complete") << 12 << 0 << "Success (0): saved %FILE%";
}

void tst_WidgetFetch::window()
{
    QFETCH(int, pieces);
    QFETCH(int, cancelAfter);
    QFETCH(QString, status);

    QByteArray body;
    for (int i = 0; body.size() < pieces * 10000; ++i)
        body += QByteArray::number(i) + ' ';
    body.truncate(pieces * 10000);
    HttpServer server(HttpServer::paced(body, pieces, 60));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString screenshot = dir.filePath(QStringLiteral("window.png"));
    QStringList arguments{"--directory",  dir.path(), "--download",       server.url(QStringLiteral("/w.bin")),
                          "--screenshot", screenshot, "--quit-when-done", "--log"};
    if (cancelAfter > 0)
        arguments += {QStringLiteral("--cancel-after"), QString::number(cancelAfter)};

    QProcess example;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // In a sanitizer build: Qt's own leaks on that platform are not the example's.
    environment.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=" LSAN_SUPPRESSIONS ":")
                                                           + environment.value(QStringLiteral("LSAN_OPTIONS")));
    example.setProcessEnvironment(environment);
    QCOMPARE(runToEnd(example, m_example, arguments, 15000), 0);
    const QStringList lines = QString::fromUtf8(example.readAllStandardOutput()).split(QLatin1Char('\n'));

    // What the window showed while the call blocked.
    const int started = lines.indexOf(QStringLiteral("started"));
    const int ended = lines.indexOf(QRegularExpression(QStringLiteral("ended .*")));
    QVERIFY2(started >= 0 && ended > started, qPrintable(lines.join(QLatin1Char('\n'))));
    QList<int> bar;
    QStringList clock;
    for (const QString &line : lines.mid(started, ended - started)) {
        if (line.startsWith(QLatin1String("bar ")))
            bar.append(line.mid(4).toInt());
        else if (line.startsWith(QLatin1String("clock ")) && !clock.contains(line))
            clock.append(line);
    }
    QVERIFY2(bar.size() >= 3 && std::is_sorted(bar.cbegin(), bar.cend()) && bar.last() > 0,
             qPrintable(lines.join(QLatin1Char('\n'))));
    QVERIFY2(clock.size() >= 3, qPrintable(lines.join(QLatin1Char('\n'))));

    const QString file = QDir(dir.path()).filePath(QStringLiteral("w.bin"));
    QCOMPARE(lines.at(ended), QStringLiteral("ended ") + QString(status).replace(QStringLiteral("%FILE%"), file));
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray content = saved.readAll();
    if (cancelAfter > 0) { // the file keeps what arrived, and stopped growing
        QVERIFY2(content.size() > 0 && content.size() < body.size(), qPrintable(QString::number(content.size())));
        QCOMPARE(content, body.left(content.size()));
        QVERIFY(bar.last() < 1000);
    } else {
        QCOMPARE(content, body);
        QCOMPARE(bar.last(), 1000);
    }

    QFile picture(screenshot);
    QVERIFY(picture.open(QIODevice::ReadOnly));
    QCOMPARE(picture.read(8), QByteArray("\x89PNG\r\n\x1a\n"));
}

QTEST_GUILESS_MAIN(tst_WidgetFetch)
#include "tst_widgetfetch.moc"
