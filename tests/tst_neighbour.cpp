// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "httpserver.h"
#include "processrun.h"
#include "toolrun.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QScopeGuard>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ToolRun;

// The remotefetch tool, run by the test's user, in a directory that a second
// user (the neighbour, uid 65534) can write and acts in: before the run, or
// while the server holds the body. The neighbour's victim is a file of the
// test's user in a directory only that user can write. Whatever the
// neighbour does, the tool touches no file but its own temporary and the
// target, and says so when it cannot save.
class tst_Neighbour : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void plantedBefore_data();
    void plantedBefore();
    void swappedDuringRun_data();
    void swappedDuringRun();
    void swapLoop_data();
    void swapLoop();
    void othersLeftovers_data();
    void othersLeftovers();
    void outputThroughLinks_data();
    void outputThroughLinks();

private:
    bool asNeighbour(const QString &command, const QString &directory = QString());
    QStringList temporaries() const;
    QByteArray victimChange() const;

    QScopedPointer<QTemporaryDir> m_root;
    QString m_shared; // the neighbour may write here
    QString m_victim; // a file of the test's user, mode 0600
};

static const char *const Victim = "the victim's key\n";
static const int Nobody = 65534;

// A user of its own is only to be had as root.
#define NEED_NEIGHBOUR()                                                                                               \
    do {                                                                                                               \
        if (::geteuid() != 0)                                                                                          \
            QSKIP("a second user needs root (setpriv)");                                                               \
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())                                       \
            QSKIP("setpriv (util-linux) is not installed");                                                            \
    } while (false)

static bool setMode(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

static struct stat statusOf(const QString &path)
{
    struct stat status = {};
    ::lstat(QFile::encodeName(path).constData(), &status);
    return status;
}

void tst_Neighbour::init()
{
    m_root.reset(new QTemporaryDir);
    QVERIFY(m_root->isValid());
    QVERIFY(setMode(m_root->path(), 0755)); // the neighbour may pass through
    const QString home = m_root->filePath(QStringLiteral("home"));
    m_shared = m_root->filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkdir(home) && QDir().mkdir(m_shared));
    QVERIFY(setMode(m_shared, 0777)); // not sticky: entries of others may be renamed
    m_victim = home + QStringLiteral("/key");
    QVERIFY(write(m_victim, Victim));
    QVERIFY(setMode(m_victim, 0600));
}

// Runs a shell command as the neighbour in directory (else the shared one),
// the victim's path in $VICTIM and that of a 0666 file of the test's user in
// $MINE (when there is one); true if it succeeded.
bool tst_Neighbour::asNeighbour(const QString &command, const QString &directory)
{
    QProcess neighbour;
    neighbour.setWorkingDirectory(directory.isEmpty() ? m_shared : directory);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VICTIM"), m_victim);
    environment.insert(QStringLiteral("MINE"), m_root->filePath(QStringLiteral("home/mine")));
    neighbour.setProcessEnvironment(environment);
    const QString id = QString::number(Nobody);
    const int status
        = runToEnd(neighbour, QStringLiteral("setpriv"),
                   {QStringLiteral("--reuid=") + id, QStringLiteral("--regid=") + id, QStringLiteral("--clear-groups"),
                    QStringLiteral("/bin/sh"), QStringLiteral("-c"), command},
                   10000);
    if (status != 0)
        qWarning("the neighbour's command failed (%d): %s: %s", status, qPrintable(command),
                 neighbour.readAllStandardError().constData());
    return status == 0;
}

QStringList tst_Neighbour::temporaries() const
{
    return entries(m_shared).filter(QStringLiteral(".remotefetch-"));
}

// How the victim has changed, or nothing: neither its content nor its mode
// (it must not become readable to others).
QByteArray tst_Neighbour::victimChange() const
{
    const struct stat status = statusOf(m_victim);
    const QByteArray content = contents(m_victim);
    if (content != Victim || !S_ISREG(status.st_mode) || (status.st_mode & 07777) != 0600)
        return "the victim is now " + QByteArray::number(status.st_mode, 8) + ": " + content.left(60);
    return QByteArray();
}

// What the neighbour puts at the name the tool will take from the URL.
void tst_Neighbour::plantedBefore_data()
{
    QTest::addColumn<QString>("plant");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("error");
    QTest::addColumn<int>("mode"); // of the target after a success

    QTest::newRow("a link to the victim: replaced") << "ln -s \"$VICTIM\" f.sh" << 0 << QByteArray() << 0644;
    QTest::newRow("a link through /proc/self/root: replaced")
        << "ln -s \"/proc/self/root$VICTIM\" f.sh" << 0 << QByteArray() << 0644;
    QTest::newRow("a FIFO: refused at once")
        << "mkfifo f.sh" << 4 << QByteArray("cannot save to ./f.sh: it is not a regular file") << 0;
    QTest::newRow("the neighbour's 0777 file: the umask's mode")
        << "printf mine > f.sh && chmod 0777 f.sh" << 0 << QByteArray() << 0644;
    QTest::newRow("a hard link to the user's 0666 file: the umask's mode")
        << "ln \"$MINE\" f.sh" << 0 << QByteArray() << 0644;
}

void tst_Neighbour::plantedBefore()
{
    QFETCH(QString, plant);
    QFETCH(int, status);
    QFETCH(QByteArray, error);
    QFETCH(int, mode);
    NEED_NEIGHBOUR();

    const QString mine = m_root->filePath(QStringLiteral("home/mine"));
    QVERIFY(write(mine, "my own") && setMode(mine, 0666));
    QVERIFY(asNeighbour(plant));
    HttpServer server(script(Complete));
    const mode_t saved = ::umask(022);
    const Result result = run(m_shared, {server.url(QStringLiteral("/f.sh"))});
    ::umask(saved);
    QCOMPARE(result.status, status);
    QVERIFY2(result.err.contains(error), result.err);
    const QByteArray change = victimChange();
    QVERIFY2(change.isEmpty(), change);
    const QString target = m_shared + QStringLiteral("/f.sh");
    const struct stat after = statusOf(target);
    if (status == 0) {
        QVERIFY(S_ISREG(after.st_mode));
        QCOMPARE(contents(target), QByteArray("fine"));
        QCOMPARE(int(after.st_mode & 07777), mode);
        QCOMPARE(after.st_uid, ::geteuid());
    } else {
        QCOMPARE(server.requestCount(), 0); // refused before anything was fetched
        QCOMPARE(after.st_uid, uid_t(Nobody));
    }
    QCOMPARE(temporaries(), QStringList());
}

// What the neighbour does to the temporary file while the body is held: the
// library writes into the file the tool holds, and the tool renames that
// file (or, if it has no name left, a copy of it), whatever is at its name.
void tst_Neighbour::swappedDuringRun_data()
{
    QTest::addColumn<QString>("swap"); // $T: the temporary's name

    QTest::newRow("moved away, a link to the victim at its name") << "mv \"$T\" stolen && ln -s \"$VICTIM\" \"$T\"";
    QTest::newRow("moved away, a FIFO at its name") << "mv \"$T\" stolen && mkfifo \"$T\"";
    QTest::newRow("replaced by a link to the victim") << "ln -sf \"$VICTIM\" \"$T\"";
    QTest::newRow("removed") << "rm -f \"$T\"";
}

void tst_Neighbour::swappedDuringRun()
{
    QFETCH(QString, swap);
    NEED_NEIGHBOUR();

    const QString target = m_shared + QStringLiteral("/t.bin");
    QVERIFY(write(target, "older"));
    const QByteArray body("the whole body");
    HttpServer server(HttpServer::Script()
                          .send(HttpServer::head("200 OK", "Content-Length: 14\r\n") + body.left(4))
                          .hold()
                          .send(body.mid(4))
                          .close());
    QProcess tool;
    tool.setWorkingDirectory(m_shared);
    qRegisterMetaType<QProcess::ExitStatus>();
    QSignalSpy finished(&tool, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
    QSignalSpy holding(&server, &HttpServer::holding);
    const mode_t saved = ::umask(022);
    tool.start(QStringLiteral(REMOTEFETCH), {server.url(QStringLiteral("/t.bin"))});
    ::umask(saved);
    QVERIFY(holding.wait(10000)); // the call runs, into the file
    const QStringList held = temporaries();
    QCOMPARE(held.size(), 1);
    QVERIFY(asNeighbour(QStringLiteral("T=%1; %2").arg(held.first(), swap)));
    server.release();
    QVERIFY(finished.wait(20000));
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError());

    const QByteArray change = victimChange();
    QVERIFY2(change.isEmpty(), change);
    const struct stat status = statusOf(target);
    QVERIFY(S_ISREG(status.st_mode));
    QCOMPARE(contents(target), body);
    QCOMPARE(int(status.st_mode & 07777), 0644);
    QCOMPARE(status.st_uid, ::geteuid());
    // What the neighbour put at the temporary's name is the neighbour's: left.
    for (const QString &name : temporaries())
        QCOMPARE(statusOf(m_shared + QLatin1Char('/') + name).st_uid, uid_t(Nobody));
}

// The neighbour swaps the name between a link to /dev/null and one to the
// victim as fast as it can while the tool runs again and again: between a
// look at the name and an open by it, the victim would be written.
void tst_Neighbour::swapLoop_data()
{
    QTest::addColumn<bool>("named"); // -o names it; else taken from the URL

    QTest::newRow("a name from the URL") << false;
    QTest::newRow("-o") << true;
}

void tst_Neighbour::swapLoop()
{
    QFETCH(bool, named);
    NEED_NEIGHBOUR();

    QProcess loop;
    loop.setWorkingDirectory(m_shared);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VICTIM"), m_victim);
    loop.setProcessEnvironment(environment);
    const QString id = QString::number(Nobody);
    loop.start(QStringLiteral("setpriv"),
               {QStringLiteral("--reuid=") + id, QStringLiteral("--regid=") + id, QStringLiteral("--clear-groups"),
                QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                QStringLiteral("while :; do ln -sf /dev/null l.bin; ln -sf \"$VICTIM\" l.bin; done")});
    QVERIFY(loop.waitForStarted());
    const QString link = m_shared + QStringLiteral("/l.bin");
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(link).isSymLink(), 10000);
    HttpServer server(script(Complete));
    const QStringList arguments = named ? QStringList{QStringLiteral("-o"), QStringLiteral("l.bin"), server.url()}
                                        : QStringList{server.url(QStringLiteral("/l.bin"))};
    for (int i = 0; i < 300; ++i) {
        const Result result = run(m_shared, arguments);
        QVERIFY2(result.status == 0 || result.status == 4, result.err);
        const QByteArray change = victimChange();
        QVERIFY2(change.isEmpty(), change + " after run " + QByteArray::number(i + 1));
    }
    loop.kill();
    QVERIFY(loop.waitForFinished(10000));
}

// What looks like a leftover temporary but is not the running user's own
// file is never removed (tst_remotefetch shows those of killed and live
// runs).
void tst_Neighbour::othersLeftovers_data()
{
    QTest::addColumn<bool>("neighbour"); // the neighbour's file; else a link to the victim

    QTest::newRow("another user's file: kept") << true;
    QTest::newRow("a link to the victim: kept") << false;
}

void tst_Neighbour::othersLeftovers()
{
    QFETCH(bool, neighbour);

    const QString name = m_shared + QStringLiteral("/.remotefetch-abcdef.part");
    if (neighbour) {
        NEED_NEIGHBOUR();
        QVERIFY(asNeighbour(QStringLiteral("printf theirs > .remotefetch-abcdef.part")));
    } else {
        QVERIFY(QFile::link(m_victim, name));
    }
    HttpServer server(script(Complete));
    const Result result = run(m_shared, {server.url(QStringLiteral("/second.bin"))});
    QCOMPARE(result.status, 0);
    QCOMPARE(temporaries(), QStringList{QStringLiteral(".remotefetch-abcdef.part")});
    QCOMPARE(neighbour ? contents(name) : contents(m_victim), QByteArray(neighbour ? "theirs" : Victim));
    const QByteArray change = victimChange();
    QVERIFY2(change.isEmpty(), change);
}

// What is at the name the user gives with -o, in a sticky or a plain
// directory that the neighbour can write too: a link of the neighbour's, or
// one that the user's link leads on to, is replaced and never written
// through, and the neighbour's FIFO itself is refused, so its reader gets
// nothing; the user's own link to the user's own FIFO is written through. The test holds the
// FIFO's read end open: a write into it does not block but shows.
void tst_Neighbour::outputThroughLinks_data()
{
    QTest::addColumn<bool>("sticky");
    QTest::addColumn<QString>("neighbour"); // run as the neighbour in the directory
    QTest::addColumn<QString>("mine"); // then as the test's user
    QTest::addColumn<bool>("delivered"); // the FIFO q gets the body; else report.csv
    QTest::addColumn<int>("status");

    const QString theirLink = QStringLiteral("mkfifo q && ln -s \"$PWD/q\" report.csv");
    QTest::newRow("sticky: the neighbour's link to its FIFO") << true << theirLink << QString() << false << 0;
    QTest::newRow("plain: the neighbour's link to its FIFO") << false << theirLink << QString() << false << 0;
    QTest::newRow("plain: the user's link to the neighbour's link to its FIFO")
        << false << "mkfifo q && ln -s q their.link"
        << "ln -s their.link report.csv" << false << 0;
    QTest::newRow("sticky: the neighbour's FIFO at the name: refused")
        << true << "mkfifo q && ln q report.csv" << QString() << false << 4;
    QTest::newRow("plain: the user's link to the user's FIFO")
        << false << QString() << "mkfifo q && ln -s q report.csv" << true << 0;
}

void tst_Neighbour::outputThroughLinks()
{
    QFETCH(bool, sticky);
    QFETCH(QString, neighbour);
    QFETCH(QString, mine);
    QFETCH(bool, delivered);
    QFETCH(int, status);
    NEED_NEIGHBOUR();

    QString directory = m_shared;
    if (sticky) {
        directory = m_root->filePath(QStringLiteral("sticky"));
        QVERIFY(QDir().mkdir(directory) && setMode(directory, 01777));
    }
    if (!neighbour.isEmpty())
        QVERIFY(asNeighbour(neighbour, directory));
    if (!mine.isEmpty()) {
        QProcess shell;
        shell.setWorkingDirectory(directory);
        QCOMPARE(runToEnd(shell, QStringLiteral("/bin/sh"), {QStringLiteral("-c"), mine}, 10000), 0);
    }
    const QString fifo = directory + QStringLiteral("/q");
    const int readEnd = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(readEnd >= 0);
    const auto closeReader = qScopeGuard([readEnd] { ::close(readEnd); });
    HttpServer server(script(Complete));
    const Result result = run(directory, {QStringLiteral("-o"), QStringLiteral("report.csv"), server.url()});
    QCOMPARE(result.status, status);
    char buffer[16];
    const ssize_t got = ::read(readEnd, buffer, sizeof buffer);
    QCOMPARE(QByteArray(buffer, int(qMax<ssize_t>(got, 0))), QByteArray(delivered ? "fine" : ""));
    const QString target = directory + QStringLiteral("/report.csv");
    const struct stat after = statusOf(target);
    if (status != 0) {
        QVERIFY2(result.err.contains("cannot save to report.csv: it belongs to another user"), result.err);
        QCOMPARE(server.requestCount(), 0);
        QVERIFY(S_ISFIFO(after.st_mode));
    } else if (delivered) {
        QVERIFY(S_ISLNK(after.st_mode));
    } else {
        QVERIFY(S_ISREG(after.st_mode));
        QCOMPARE(contents(target), QByteArray("fine"));
        QCOMPARE(after.st_uid, ::geteuid());
    }
    QVERIFY(S_ISFIFO(statusOf(fifo).st_mode));
}

QTEST_GUILESS_MAIN(tst_Neighbour)
#include "tst_neighbour.moc"
