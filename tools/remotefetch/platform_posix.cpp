// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

// The POSIX side of platform.h: signals through a self-pipe, the terminal
// through ioctl, devices opened without blocking.

#include "platform.h"

#include "texts.h"

#include <QtCore/QFile>
#include <QtCore/QScopeGuard>
#include <QtCore/QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace Platform {

void prepareProcess()
{
    // Over a file size limit the kernel sends SIGXFSZ, whose default action
    // kills the process and leaves the partial file behind; ignored, the
    // write fails with EFBIG and the download fails as any failed write.
    std::signal(SIGXFSZ, SIG_IGN);
}

bool stderrIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

bool stdoutIsTerminal()
{
    return ::isatty(STDOUT_FILENO) == 1;
}

void print(Stream stream, const QString &text)
{
    FILE *file = stream == Stream::Output ? stdout : stderr;
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file);
    std::fflush(file);
}

int terminalWidth()
{
    winsize size = {};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0)
        return size.ws_col;
    return 0;
}

bool terminalTakesEscapes()
{
    return qgetenv("TERM") != "dumb";
}

bool openStandardOutput(QFile &file)
{
    struct stat status = {};
    if (::fstat(STDOUT_FILENO, &status) != 0 || S_ISREG(status.st_mode))
        return false;
    return file.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle);
}

bool isDeviceName(const QString &)
{
    return false;
}

Entry entryAt(const QString &path)
{
    struct stat status = {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return Entry::Missing;
    if (S_ISREG(status.st_mode))
        return Entry::RegularFile;
    if (S_ISLNK(status.st_mode))
        return Entry::Link;
    return S_ISDIR(status.st_mode) ? Entry::Directory : Entry::Other;
}

QString nameProblem(const QString &)
{
    return QString();
}

QString comparisonKey(const QString &path)
{
    return path;
}

// Whether an entry owned by owner, in the directory open on directory, is
// one that no other user can have put there or can swap: the user's or
// root's own, or in a directory of the user or root that nobody else may
// write. That is the kernel's rule for following a link in a shared
// directory (fs.protected_symlinks) made stricter, and kept whatever the
// machine's setting. An ACL that lets others write shows in the group bits.
static bool trusted(int directory, uid_t owner)
{
    const uid_t user = ::geteuid();
    if (owner == user || owner == 0)
        return true;
    struct stat status = {};
    return ::fstat(directory, &status) == 0 && (status.st_uid == user || status.st_uid == 0)
           && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Opens the directory part of path (relative to directory; links on the way
// followed) and sets name to its last component; -1 when that can only be a
// directory.
static int openParent(int directory, const QByteArray &path, QByteArray &name)
{
    const int slash = path.lastIndexOf('/');
    name = path.mid(slash + 1);
    if (name.isEmpty() || name == "." || name == "..")
        return -1;
    const QByteArray parent = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
    return ::openat(directory, parent.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// What the link open on link (O_PATH) points to; empty if it cannot be read.
static QByteArray linkText(int link)
{
    QByteArray text(PATH_MAX, Qt::Uninitialized);
    const ssize_t length = ::readlinkat(link, "", text.data(), size_t(text.size()));
    return length > 0 && length < text.size() ? text.left(int(length)) : QByteArray();
}

static DeviceOpen opened(int fd, const struct stat &status, QString &error)
{
    if (fd >= 0)
        return DeviceOpen::Opened;
    error = errno == ENXIO && S_ISFIFO(status.st_mode) ? QString(Texts::noReader)
                                                       : QString::fromLocal8Bit(std::strerror(errno));
    return DeviceOpen::Failed;
}

// Opens the device or FIFO open on entry (O_PATH) again for writing: that
// one, whatever is at its name by now. Without /proc, by the name without
// following, and kept only if it is the one that was checked.
static DeviceOpen reopen(int directory, const QByteArray &name, int entry, const struct stat &status, int &fd,
                         QString &error)
{
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", entry);
    fd = ::open(self, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = ::openat(directory, name.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
        struct stat held = {};
        if (fd >= 0 && (::fstat(fd, &held) != 0 || held.st_dev != status.st_dev || held.st_ino != status.st_ino)) {
            ::close(fd);
            fd = -1;
            return DeviceOpen::NotADevice;
        }
    }
    return opened(fd, status, error);
}

static DeviceOpen openAt(int directory, const QByteArray &name, int hopsLeft, int &fd, bool &own, QString &error);

// The descriptor of this process that name in directory is, if directory is
// this process's /proc/self/fd; -1 otherwise.
static int ownDescriptor(int directory, const QByteArray &name)
{
    struct stat here = {};
    struct stat self = {};
    bool number = false;
    const int descriptor = name.toInt(&number);
    return number && ::fstat(directory, &here) == 0 && ::stat("/proc/self/fd", &self) == 0 && here.st_dev == self.st_dev
                   && here.st_ino == self.st_ino
               ? descriptor
               : -1;
}

// Follows the link open on link (O_PATH), at name in directory, one step.
// The links in /proc, where /dev/stdout and /dev/fd/N lead, name open
// descriptors rather than paths, and nobody else can change them: the
// kernel follows those. One of the tool's own descriptors is taken as it is,
// whatever it is open on: "-o /dev/stdout >> log" writes where the shell's
// redirection points, at its position, and never replaces /dev/stdout.
static DeviceOpen followLink(int directory, const QByteArray &name, int link, int hopsLeft, int &fd, bool &own,
                             QString &error)
{
    struct statfs fileSystem = {};
    if (::fstatfs(directory, &fileSystem) == 0 && fileSystem.f_type == PROC_SUPER_MAGIC) {
        const int descriptor = ownDescriptor(directory, name);
        if (descriptor >= 0) {
            fd = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
            own = fd >= 0;
            if (own)
                return DeviceOpen::Opened;
        }
        struct stat status = {};
        if (::fstatat(directory, name.constData(), &status, 0) != 0 || S_ISREG(status.st_mode)
            || S_ISDIR(status.st_mode))
            return DeviceOpen::NotADevice;
        fd = ::openat(directory, name.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        return opened(fd, status, error);
    }
    QByteArray next;
    const int nextDirectory = openParent(directory, linkText(link), next);
    if (nextDirectory < 0)
        return DeviceOpen::NotADevice;
    const DeviceOpen result = openAt(nextDirectory, next, hopsLeft - 1, fd, own, error);
    ::close(nextDirectory);
    return result;
}

// Opens for writing, into fd, the device or FIFO that name in directory is
// or leads to. Each link on the way is looked at through a descriptor of the
// link itself, and what it says is read from that descriptor: what was
// checked is what is followed, whatever is renamed meanwhile. A link that
// another user can have planted is not followed: the download replaces it
// as any link, instead of handing the body to their FIFO or device. Their
// FIFO or device at the name itself is refused for the same reason: in a
// shared directory, a neighbour who can plant a link can plant a FIFO.
static DeviceOpen openAt(int directory, const QByteArray &name, int hopsLeft, int &fd, bool &own, QString &error)
{
    const int entry = ::openat(directory, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (entry < 0)
        return DeviceOpen::NotADevice;
    const auto closeEntry = qScopeGuard([entry] { ::close(entry); });
    struct stat status = {};
    if (::fstat(entry, &status) != 0 || S_ISREG(status.st_mode) || S_ISDIR(status.st_mode))
        return DeviceOpen::NotADevice;
    if (S_ISLNK(status.st_mode))
        return hopsLeft > 0 && trusted(directory, status.st_uid)
                   ? followLink(directory, name, entry, hopsLeft, fd, own, error)
                   : DeviceOpen::NotADevice;
    if (!trusted(directory, status.st_uid)) {
        error = Texts::othersDevice;
        return DeviceOpen::Failed;
    }
    return reopen(directory, name, entry, status, fd, error);
}

// The decision is made on what was opened, not on a look at the name
// before: whatever is swapped in meanwhile, a regular file is never written
// here, only closed again, unless it is one the tool was started with open.
DeviceOpen openDevice(const QString &path, QFile &file, QString &error)
{
    QByteArray name;
    const int directory = openParent(AT_FDCWD, QFile::encodeName(path), name);
    if (directory < 0)
        return DeviceOpen::NotADevice;
    int fd = -1;
    bool own = false;
    const DeviceOpen result = openAt(directory, name, 40, fd, own, error); // the kernel's limit of links in a row
    ::close(directory);
    if (result != DeviceOpen::Opened)
        return result;
    struct stat status = {};
    if (::fstat(fd, &status) != 0 || (S_ISREG(status.st_mode) && !own)) {
        ::close(fd);
        return DeviceOpen::NotADevice;
    }
    // Writes block again: a slow reader slows the download, as it should.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1
        || !file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return DeviceOpen::Failed;
    }
    return DeviceOpen::Opened;
}

bool nameTooLong(const QString &directory, const QString &name)
{
    const long limit = ::pathconf(QFile::encodeName(directory).constData(), _PC_NAME_MAX);
    return QFile::encodeName(name).size() > (limit > 0 ? limit : NAME_MAX);
}

QString setModificationTime(QFile &file, const QDateTime &time)
{
    const qint64 ms = time.toMSecsSinceEpoch();
    qint64 seconds = ms / 1000;
    qint64 rest = ms % 1000;
    if (rest < 0) { // before 1970: the division rounds towards zero
        --seconds;
        rest += 1000;
    }
    // The access time stays as it is.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(seconds), long(rest * 1000000)}};
    if (::futimens(file.handle(), times) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return QString();
}

void exitAfterThreads(int status)
{
    std::exit(status);
}

// One pipe for the process: a signal handler cannot find an object.
static int s_pipe[2] = {-1, -1};
static const int s_watched[] = {SIGINT, SIGTERM, SIGWINCH};

// The fallback's thread waits on s_wake, which the handler posts with the
// interruption in s_pending; the watcher's end posts it with 0.
static sem_t s_wake;
static volatile sig_atomic_t s_pending = 0;
static pthread_t s_fallback;

// The text of the running BlockingSection, and its length; 0: none runs.
static char s_sectionText[4096];
static volatile sig_atomic_t s_sectionLength = 0;

// Writes to standard error only what it takes now: a terminal stopped with
// Ctrl-S, or a pipe nobody reads, must not hold the handler too.
static void writeAll(const char *data, size_t size)
{
    while (size > 0) {
        pollfd ready = {STDERR_FILENO, POLLOUT, 0};
        if (::poll(&ready, 1, 0) != 1 || !(ready.revents & POLLOUT))
            return;
        const ssize_t n = ::write(STDERR_FILENO, data, size);
        if (n <= 0)
            return;
        data += n;
        size -= size_t(n);
    }
}

// Only async-signal-safe calls in here.
[[noreturn]] static void endInHandler(int signalNumber)
{
    writeAll(s_sectionText, size_t(s_sectionLength));
    const char *name = signalNumber == SIGINT ? "SIGINT\n" : "SIGTERM\n";
    writeAll(name, std::strlen(name));
    ::signal(signalNumber, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signalNumber);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signalNumber);
    ::_exit(128 + signalNumber);
}

static void onSignal(int signalNumber)
{
    if (signalNumber != SIGWINCH && s_sectionLength > 0)
        endInHandler(signalNumber);
    const int savedErrno = errno; // the interrupted code may be about to read errno
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Nothing to do if the pipe is full: the watcher has signals to read anyway.
    [[maybe_unused]] const ssize_t written = ::write(s_pipe[1], &byte, 1);
    if (signalNumber != SIGWINCH) {
        s_pending = signalNumber;
        ::sem_post(&s_wake);
    }
    errno = savedErrno;
}

// Half a second for the ordinary handling to start, then the guards that
// are still there are the fallback's.
static void *runFallback(void *)
{
    for (;;) {
        while (::sem_wait(&s_wake) != 0) {}
        const int interruption = s_pending;
        if (interruption == 0)
            return nullptr;
        timespec grace = {0, 500 * 1000 * 1000};
        while (::clock_nanosleep(CLOCK_MONOTONIC, 0, &grace, &grace) == EINTR) {}
        InterruptGuard::actOnRemaining(interruption);
    }
}

InterruptWatcher::InterruptWatcher(QObject *parent)
    : QObject(parent)
{
    if (::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        qFatal("cannot create the signal pipe");
    auto *notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &InterruptWatcher::readEvents);
    m_notifier = notifier;
    // The fallback's thread takes no signal: the handler runs on the
    // threads that may be held, and its posting wakes the fallback.
    ::sem_init(&s_wake, 0, 0);
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    if (::pthread_create(&s_fallback, nullptr, runFallback, nullptr) != 0)
        qFatal("cannot start the interruption fallback");
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    for (const int signalNumber : s_watched) {
        // An ignored signal stays ignored: a shell starts background jobs so
        // that a Ctrl-C meant for the foreground does not reach them.
        struct sigaction current = {};
        if (::sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        struct sigaction action = {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        // SA_RESTART: a signal must not make an unrelated read or write fail
        // with EINTR. That hides no interruption: the tool opens nothing
        // that could block (a FIFO is opened non-blocking), and a write that
        // could block for ever runs in a BlockingSection. SA_RESETHAND: a
        // second Ctrl-C ends the process.
        action.sa_flags = SA_RESTART | (signalNumber == SIGWINCH ? 0 : SA_RESETHAND);
        ::sigaction(signalNumber, &action, nullptr);
    }
}

// The default actions come back first: a handler must never write to a
// descriptor number that is closed here and may be reused.
InterruptWatcher::~InterruptWatcher()
{
    for (const int signalNumber : s_watched) {
        struct sigaction current = {};
        if (::sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == onSignal)
            std::signal(signalNumber, SIG_DFL);
    }
    s_pending = 0;
    ::sem_post(&s_wake);
    ::pthread_join(s_fallback, nullptr);
    ::sem_destroy(&s_wake);
    delete m_notifier;
    ::close(s_pipe[0]);
    ::close(s_pipe[1]);
    s_pipe[0] = s_pipe[1] = -1;
}

QString InterruptWatcher::name(int interruption)
{
    return interruption == SIGINT ? QStringLiteral("SIGINT") : QStringLiteral("SIGTERM");
}

void InterruptWatcher::endBy(int interruption)
{
    // Ending by the signal rather than with 128 + its number tells the
    // calling shell that the user interrupted: a shell loop around this tool
    // stops instead of going on to the next round. The shell still shows 130
    // or 143.
    std::fflush(nullptr);
    std::signal(interruption, SIG_DFL);
    ::raise(interruption);
    ::_exit(128 + interruption);
}

void InterruptWatcher::endNow(int interruption, const QByteArray &text)
{
    writeAll(text.constData(), size_t(text.size()));
    std::signal(interruption, SIG_DFL);
    // The fallback's thread, which is the one here, blocks every signal.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, interruption);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(interruption);
    ::_exit(128 + interruption);
}

// Sections may overlap (downloads side by side): the first one's text
// stands until the last one ends.
static std::atomic<int> s_sections{0};

BlockingSection::BlockingSection(const QByteArray &text)
{
    if (s_sections.fetch_add(1) != 0)
        return;
    const size_t size = qMin(size_t(text.size()), sizeof s_sectionText);
    std::memcpy(s_sectionText, text.constData(), size);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    s_sectionLength = sig_atomic_t(size);
}

BlockingSection::~BlockingSection()
{
    if (s_sections.fetch_sub(1) != 1)
        return;
    s_sectionLength = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

void InterruptWatcher::readEvents()
{
    unsigned char byte;
    while (::read(s_pipe[0], &byte, 1) == 1) {
        if (byte == SIGWINCH)
            Q_EMIT resized();
        else
            Q_EMIT interrupted(byte);
    }
}

} // namespace Platform
