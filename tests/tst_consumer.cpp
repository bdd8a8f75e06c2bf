// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "httpserver.h"
#include "processrun.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <sched.h>

// Installs this build and the other variant, built here from the same tree,
// into one prefix, and builds small hosts against each installed package
// through find_package and through pkg-config: the installed headers and
// library must be all a host needs, and the two variants share no file.
class tst_Consumer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void variantsShareNoFile();
    void installedPackageWorks_data();
    void installedPackageWorks();
    void otherQtRefused_data();
    void otherQtRefused();

private:
    int run(const QString &program, const QStringList &arguments, QByteArray *output);
    bool succeeds(const QString &program, const QStringList &arguments, QByteArray *output = nullptr);
    QSet<QString> filesUnder(const QString &prefix) const;
    bool otherQtFound();
    bool buildHosts(int major);

    QTemporaryDir m_work;
    QString m_prefix;
    QSet<QString> m_files[2]; // this variant's and the other's, relative to the prefix
    QProcessEnvironment m_environment = QProcessEnvironment::systemEnvironment();
};

// The cores this process may use (Qt 5's idealThreadCount ignores taskset).
static int usableCores()
{
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 2;
}

static QString package(int major)
{
    return major == 6 ? QStringLiteral("RemoteFetcherQt6") : QStringLiteral("RemoteFetcher");
}

// Runs a program to its end; `output` gets its standard output (error output
// is passed on). Returns the exit code, -1 if it crashed or hung.
int tst_Consumer::run(const QString &program, const QStringList &arguments, QByteArray *output)
{
    QProcess process;
    process.setProcessEnvironment(m_environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    const int exitCode = runToEnd(process, program, arguments, 300000);
    *output = process.readAllStandardOutput();
    return exitCode;
}

// As run(), but with error output merged into `output`, which a failure shows.
bool tst_Consumer::succeeds(const QString &program, const QStringList &arguments, QByteArray *output)
{
    QProcess process;
    process.setProcessEnvironment(m_environment);
    process.setProcessChannelMode(output ? QProcess::ForwardedErrorChannel : QProcess::MergedChannels);
    const int exitCode = runToEnd(process, program, arguments, 300000);
    const QByteArray out = process.readAllStandardOutput();
    if (output)
        *output = out;
    if (exitCode != 0) {
        qWarning("%s %s failed:\n%s", qPrintable(program), qPrintable(arguments.join(QLatin1Char(' '))),
                 out.constData());
        return false;
    }
    return true;
}

QSet<QString> tst_Consumer::filesUnder(const QString &prefix) const
{
    QSet<QString> files;
    QDirIterator it(prefix, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.insert(it.next().mid(prefix.size() + 1));
    return files;
}

// Whether CMake finds the other variant's Qt, as the other build would look for it.
bool tst_Consumer::otherQtFound()
{
    const QString probe = m_work.filePath(QStringLiteral("probe"));
    QFile lists(probe + QStringLiteral("/CMakeLists.txt"));
    if (!QDir().mkpath(probe) || !lists.open(QIODevice::WriteOnly))
        return false;
    lists.write("cmake_minimum_required(VERSION 3.16)\nproject(probe LANGUAGES CXX)\nfind_package(Qt"
                + QByteArray::number(OTHER_QT_MAJOR) + " " OTHER_QT_MIN " REQUIRED COMPONENTS Core Network)\n");
    lists.close();
    QByteArray output;
    return run(QStringLiteral(CMAKE_COMMAND),
               {"-S", probe, "-B", probe + QStringLiteral("/build"), "-DCMAKE_CXX_COMPILER=" CXX_COMPILER}, &output)
           == 0;
}

// The CMake host and the pkg-config host for one variant, against the shared prefix.
bool tst_Consumer::buildHosts(int major)
{
    const QString cmakeBuild = m_work.filePath(QStringLiteral("cmake-host-%1").arg(major));
    if (!succeeds(QStringLiteral(CMAKE_COMMAND),
                  {"-S", CONSUMER_SOURCE_DIR, "-B", cmakeBuild, "-DQT_MAJOR=" + QString::number(major),
                   "-DCMAKE_PREFIX_PATH=" + m_prefix, "-DCMAKE_CXX_COMPILER=" CXX_COMPILER})
        || !succeeds(QStringLiteral(CMAKE_COMMAND), {"--build", cmakeBuild}))
        return false;

    QByteArray flags;
    if (!succeeds(QStringLiteral("pkg-config"), {"--cflags", "--libs", package(major)}, &flags))
        return false;
    // The pkg-config host gets no run path from the package; it names the prefix's.
    const QStringList compile = QStringList{"-fPIC", CONSUMER_SOURCE_DIR "/main.cpp", "-o",
                                            m_work.filePath(QStringLiteral("pc-host-%1").arg(major)),
                                            "-Wl,-rpath," + m_prefix + "/" INSTALL_LIBDIR}
                                + QString::fromUtf8(flags).simplified().split(QLatin1Char(' '));
    return succeeds(QStringLiteral(CXX_COMPILER), compile);
}

void tst_Consumer::initTestCase()
{
    QVERIFY(m_work.isValid());
    if (!otherQtFound()) {
        const QByteArray reason = "It installs both variants side by side, and CMake finds no Qt " OTHER_QT_MIN
                                  " or later (Core and Network) to build the other one; Debian: "
                                  + QByteArray(OTHER_QT_MAJOR == 6 ? "qt6-base-dev" : "qtbase5-dev");
        QSKIP(reason.constData());
    }
    // This variant as CTest's install_package entry installed it, copied
    // into a prefix of the test's own (the package does not depend on where
    // it lies) to have the other one installed beside it.
    const QString installed = QStringLiteral(INSTALLED_PREFIX);
    QVERIFY2(QFileInfo::exists(installed),
             qPrintable(installed + QStringLiteral(" is missing: run ctest -R install_package")));
    m_files[0] = filesUnder(installed);
    m_prefix = m_work.filePath(QStringLiteral("prefix"));
    QVERIFY(succeeds(QStringLiteral("cp"), {"-a", installed, m_prefix}));
    const QString cmake = QStringLiteral(CMAKE_COMMAND);

    // The other variant, library and tool only; alone in a prefix of its own
    // to list its files, then beside this one.
    const QString otherBuild = m_work.filePath(QStringLiteral("other-build"));
    const QString otherPrefix = m_work.filePath(QStringLiteral("other-prefix"));
    QVERIFY(succeeds(cmake, {"-S", PROJECT_SOURCE_DIR, "-B", otherBuild,
                             "-DREMOTEFETCHER_QT_MAJOR=" + QString::number(OTHER_QT_MAJOR), "-DBUILD_TESTING=OFF",
                             "-DCMAKE_BUILD_TYPE=Debug", "-DCMAKE_CXX_COMPILER=" CXX_COMPILER}));
    QVERIFY(succeeds(cmake, {"--build", otherBuild, "-j", QString::number(usableCores())}));
    QVERIFY(succeeds(cmake, {"--install", otherBuild, "--prefix", otherPrefix}));
    m_files[1] = filesUnder(otherPrefix);
    QVERIFY(succeeds(cmake, {"--install", otherBuild, "--prefix", m_prefix}));

    m_environment.insert(QStringLiteral("PKG_CONFIG_PATH"), m_prefix + QStringLiteral("/" INSTALL_LIBDIR "/pkgconfig"));
    QVERIFY(buildHosts(5));
    QVERIFY(buildHosts(6));
}

void tst_Consumer::variantsShareNoFile()
{
    const QSet<QString> shared = QSet<QString>(m_files[0]).intersect(m_files[1]);
    QVERIFY2(shared.isEmpty(), qPrintable(QStringList(shared.values()).join(QLatin1Char(' '))));

    // Each variant under its own names; Qt 5's are those it always had.
    for (int i = 0; i < 2; ++i) {
        const int major = i == 0 ? QT_MAJOR : OTHER_QT_MAJOR;
        const QString name = package(major);
        const QString lib = QStringLiteral(INSTALL_LIBDIR "/");
        const QString include = QStringLiteral(INSTALL_INCLUDEDIR "/") + name + QLatin1Char('/');
        const QStringList expected{
            lib + "lib" + name + ".so.1",
            include + "remotefetcher.h",
            include + "remotefetcher_version.h",
            lib + "cmake/" + name + "/" + name + "Config.cmake",
            lib + "pkgconfig/" + name + ".pc",
            major == 6 ? QStringLiteral("bin/remotefetch-qt6") : QStringLiteral("bin/remotefetch"),
        };
        for (const QString &file : expected)
            QVERIFY2(m_files[i].contains(file), qPrintable(name + " lacks " + file));
    }
}

void tst_Consumer::installedPackageWorks_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments"); // before the URL
    for (int major : {5, 6}) {
        const QByteArray qt = "Qt " + QByteArray::number(major) + ", ";
        QTest::newRow(qt + "find_package")
            << m_work.filePath(QStringLiteral("cmake-host-%1/consumer").arg(major)) << QStringList();
        QTest::newRow(qt + "pkg-config") << m_work.filePath(QStringLiteral("pc-host-%1").arg(major)) << QStringList();
        // The installed tool finds its library through its own run path.
        QTest::newRow(qt + "tool") << m_prefix
                                          + (major == 6 ? QStringLiteral("/bin/remotefetch-qt6")
                                                        : QStringLiteral("/bin/remotefetch"))
                                   << QStringList{QStringLiteral("--text")};
    }
}

void tst_Consumer::installedPackageWorks()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    HttpServer server(HttpServer::Script().send(HttpServer::response("installed and working")));
    QByteArray output;
    QVERIFY(succeeds(program, arguments << server.url(), &output));
    QCOMPARE(output, QByteArray("installed and working"));
}

void tst_Consumer::otherQtRefused_data()
{
    QTest::addColumn<int>("libraryMajor");
    QTest::addColumn<int>("hostMajor");
    QTest::newRow("Qt 5 library, Qt 6 host") << 5 << 6;
    QTest::newRow("Qt 6 library, Qt 5 host") << 6 << 5;
}

// A host on the other Qt would link and then crash on loading; the header
// stops it at compile time instead.
void tst_Consumer::otherQtRefused()
{
    QFETCH(int, libraryMajor);
    QFETCH(int, hostMajor);
    QByteArray qtFlags;
    QVERIFY(succeeds(QStringLiteral("pkg-config"), {"--cflags", QStringLiteral("Qt%1Core").arg(hostMajor)}, &qtFlags));
    const QStringList compile = QStringList{"-fsyntax-only", "-fPIC", CONSUMER_SOURCE_DIR "/main.cpp",
                                            "-I" + m_prefix + "/" INSTALL_INCLUDEDIR "/" + package(libraryMajor)}
                                + QString::fromUtf8(qtFlags).simplified().split(QLatin1Char(' '));
    QByteArray output;
    QVERIFY(run(QStringLiteral(CXX_COMPILER), compile, &output) > 0);
    QVERIFY2(output.contains("built against another Qt major version"), output.constData());
}

QTEST_GUILESS_MAIN(tst_Consumer)
#include "tst_consumer.moc"
