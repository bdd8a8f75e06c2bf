#include "httpserver.h"

#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

Q_DECLARE_METATYPE(HttpServer::Script)

using Script = HttpServer::Script;

// Downloads in a real host process, for what a test cannot do to its own
// process: leave the event loops while a call blocks, or fail its writes.
class tst_HostCalls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void interrupted_data();
    void interrupted();
};

void tst_HostCalls::interrupted_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<QStringList>("hostArgs");
    QTest::addColumn<QString>("message");
    QTest::addColumn<qint64>("fileSize");

    // A transfer the host's exit cut short is no success; what arrived stays.
    QTest::newRow("host exits its loops")
        << Script().send(HttpServer::head("200 OK", "Content-Length: 1000000\r\n") + QByteArray(1000, 'x')).pause(5000)
        << QStringList{"--exit-after", "500"} << "Operation canceled" << qint64(1000);
    // A write past the limit fails with EFBIG: the file holds what fitted.
    QTest::newRow("write fails")
        << Script().send(HttpServer::response(QByteArray(300000, 'y')))
        << QStringList{"--file-size-limit", "65536"} << "File too large" << qint64(65536);
}

void tst_HostCalls::interrupted()
{
    QFETCH(Script, script);
    QFETCH(QStringList, hostArgs);
    QFETCH(QString, message);
    QFETCH(qint64, fileSize);

    HttpServer server(script);
    QTemporaryDir dir;
    QProcess host;
    host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    qRegisterMetaType<QProcess::ExitStatus>();
    QSignalSpy finished(&host, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
    host.start(QStringLiteral(FETCHHOST),
               QStringList{server.url(), dir.path(), QStringLiteral("out.bin")} + hostArgs);
    QVERIFY(finished.wait(20000)); // serves the host while it waits
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QCOMPARE(host.exitCode(), 0);

    const QStringList lines = QString::fromUtf8(host.readAllStandardOutput()).split(QLatin1Char('\n'));
    QCOMPARE(lines.value(0), QStringLiteral("-4"));
    QCOMPARE(lines.value(1), message);
    QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("out.bin"))).size(), fileSize);
}

QTEST_GUILESS_MAIN(tst_HostCalls)
#include "tst_hostcalls.moc"
