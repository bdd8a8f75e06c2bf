// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

// The POSIX side of platform.h: signals through a self-pipe, the terminal
// through ioctl.

#include "platform.h"

#include <QtCore/QFile>
#include <QtCore/QSocketNotifier>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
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

QString standardOutputPath()
{
    struct stat status = {};
    if (::fstat(STDOUT_FILENO, &status) != 0 || S_ISREG(status.st_mode))
        return QString();
    return QStringLiteral("/dev/stdout");
}

bool isDeviceName(const QString &)
{
    return false;
}

QString nameProblem(const QString &)
{
    return QString();
}

QString comparisonKey(const QString &path)
{
    return path;
}

QString replaceFile(const QString &source, const QString &target)
{
    if (::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0)
        return QString();
    return QString::fromLocal8Bit(std::strerror(errno));
}

QFileDevice::Permissions newFilePermissions()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const mode_t mode = 0666 & ~mask;
    QFileDevice::Permissions permissions;
    const struct
    {
        mode_t bit;
        QFileDevice::Permissions permission;
    } bits[] = {{S_IRUSR, QFileDevice::ReadOwner | QFileDevice::ReadUser},
                {S_IWUSR, QFileDevice::WriteOwner | QFileDevice::WriteUser},
                {S_IRGRP, QFileDevice::ReadGroup},
                {S_IWGRP, QFileDevice::WriteGroup},
                {S_IROTH, QFileDevice::ReadOther},
                {S_IWOTH, QFileDevice::WriteOther}};
    for (const auto &bit : bits) {
        if (mode & bit.bit)
            permissions |= bit.permission;
    }
    return permissions;
}

bool nameTooLong(const QString &directory, const QString &name)
{
    const long limit = ::pathconf(QFile::encodeName(directory).constData(), _PC_NAME_MAX);
    return QFile::encodeName(name).size() > (limit > 0 ? limit : NAME_MAX);
}

// One pipe for the process: a signal handler cannot find an object.
static int s_pipe[2] = {-1, -1};
static const int s_watched[] = {SIGINT, SIGTERM, SIGWINCH};

static void onSignal(int signalNumber)
{
    const int savedErrno = errno; // the interrupted code may be about to read errno
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Nothing to do if the pipe is full: the watcher has signals to read anyway.
    [[maybe_unused]] const ssize_t written = ::write(s_pipe[1], &byte, 1);
    errno = savedErrno;
}

InterruptWatcher::InterruptWatcher(QObject *parent)
    : QObject(parent)
{
    if (::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        qFatal("cannot create the signal pipe");
    auto *notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &InterruptWatcher::readEvents);
    m_notifier = notifier;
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
        // with EINTR. SA_RESETHAND: a second Ctrl-C ends the process.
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
