// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "httpserver.h"
#include "processrun.h"

#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

// Installs the package into a temporary prefix and builds a small host
// against it, through find_package and through pkg-config: the installed
// header and library must be all a host needs.
class tst_Consumer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void installedPackageWorks_data();
    void installedPackageWorks();

private:
    bool run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr);

    QTemporaryDir m_work;
    QProcessEnvironment m_environment = QProcessEnvironment::systemEnvironment();
};

// Runs a program to its end; a failure shows its output.
bool tst_Consumer::run(const QString &program, const QStringList &arguments, QByteArray *output)
{
    QProcess process;
    process.setProcessEnvironment(m_environment);
    process.setProcessChannelMode(output ? QProcess::ForwardedErrorChannel : QProcess::MergedChannels);
    const int exitCode = runToEnd(process, program, arguments, 240000);
    const QByteArray out = process.readAllStandardOutput();
    if (output)
        *output = out;
    if (exitCode != 0) {
        qWarning("%s failed:\n%s", qPrintable(program), out.constData());
        return false;
    }
    return true;
}

void tst_Consumer::initTestCase()
{
    QVERIFY(m_work.isValid());
    const QString prefix = m_work.filePath(QStringLiteral("prefix"));
    const QString cmakeBuild = m_work.filePath(QStringLiteral("cmake-build"));
    QVERIFY(run(QStringLiteral(CMAKE_COMMAND), {"--install", PROJECT_BUILD_DIR, "--prefix", prefix}));

    QVERIFY(
        run(QStringLiteral(CMAKE_COMMAND), {"-S", CONSUMER_SOURCE_DIR, "-B", cmakeBuild,
                                            "-DCMAKE_PREFIX_PATH=" + prefix, "-DCMAKE_CXX_COMPILER=" CXX_COMPILER}));
    QVERIFY(run(QStringLiteral(CMAKE_COMMAND), {"--build", cmakeBuild}));

    m_environment.insert(QStringLiteral("PKG_CONFIG_PATH"), prefix + QStringLiteral("/" INSTALL_LIBDIR "/pkgconfig"));
    QByteArray flags;
    QVERIFY(run(QStringLiteral("pkg-config"), {"--cflags", "--libs", "RemoteFetcher"}, &flags));
    const QStringList compile
        = QStringList{"-fPIC", CONSUMER_SOURCE_DIR "/main.cpp", "-o", m_work.filePath("pc-consumer")}
          + QString::fromUtf8(flags).simplified().split(QLatin1Char(' '));
    QVERIFY(run(QStringLiteral(CXX_COMPILER), compile));
    // The pkg-config build sets no run path of its own.
    m_environment.insert(QStringLiteral("LD_LIBRARY_PATH"), prefix + QStringLiteral("/" INSTALL_LIBDIR));
}

void tst_Consumer::installedPackageWorks_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("find_package") << m_work.filePath(QStringLiteral("cmake-build/consumer"));
    QTest::newRow("pkg-config") << m_work.filePath(QStringLiteral("pc-consumer"));
}

void tst_Consumer::installedPackageWorks()
{
    QFETCH(QString, program);
    HttpServer server(HttpServer::Script().send(HttpServer::response("installed and working")));
    QByteArray output;
    QVERIFY(run(program, {server.url()}, &output));
    QCOMPARE(output, QByteArray("installed and working"));
}

QTEST_GUILESS_MAIN(tst_Consumer)
#include "tst_consumer.moc"
