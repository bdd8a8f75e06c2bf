// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

// The Windows side of platform.h: the console API for the terminal, a
// console control handler for Ctrl-C and Ctrl-Break.

#include "platform.h"

#include "windowsnames.h"

#include <QtCore/QDir>
#include <QtCore/QMetaObject>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <windows.h>

namespace Platform {

void prepareProcess()
{
    // The C library would turn every "\n" written to standard output into
    // "\r\n": -o - gives the body byte for byte. (Windows has no signal for
    // a file size limit: a write fails on its own.)
    ::_setmode(::_fileno(stdout), _O_BINARY);
}

bool stderrIsTerminal()
{
    return ::_isatty(::_fileno(stderr)) != 0;
}

bool stdoutIsTerminal()
{
    return ::_isatty(::_fileno(stdout)) != 0;
}

void print(Stream stream, const QString &text)
{
    FILE *file = stream == Stream::Output ? stdout : stderr;
    std::fflush(file); // what the C library holds goes first
    const HANDLE handle = ::GetStdHandle(stream == Stream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (::GetConsoleMode(handle, &mode)) {
        // In pieces: older consoles refuse a write much larger than this.
        constexpr int Piece = 8192;
        for (int at = 0; at < text.size();) {
            int size = qMin(Piece, text.size() - at);
            if (text.at(at + size - 1).isHighSurrogate() && at + size < text.size())
                ++size; // a pair stays whole
            const QString piece = text.mid(at, size);
            at += size;
            DWORD written = 0;
            ::WriteConsoleW(handle, reinterpret_cast<const wchar_t *>(piece.utf16()), DWORD(piece.size()), &written,
                            nullptr);
        }
        return;
    }
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file);
    std::fflush(file);
}

int terminalWidth()
{
    CONSOLE_SCREEN_BUFFER_INFO info = {};
    if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info))
        return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

bool terminalTakesEscapes()
{
    // A console takes them once asked to (Windows 10 and later).
    const HANDLE console = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    return ::GetConsoleMode(console, &mode)
           && ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING)
               || ::SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING));
}

QString standardOutputPath()
{
    // No file name stands for a process's own standard output handle.
    return QString();
}

bool isDeviceName(const QString &path)
{
    return QDir::fromNativeSeparators(path).startsWith(QLatin1String("//./"));
}

QString nameProblem(const QString &name)
{
    return WindowsNames::problem(name);
}

QString comparisonKey(const QString &path)
{
    return WindowsNames::comparisonKey(path);
}

QString replaceFile(const QString &source, const QString &target)
{
    const std::wstring from = QDir::toNativeSeparators(source).toStdWString();
    const std::wstring to = QDir::toNativeSeparators(target).toStdWString();
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING))
        return QString();
    wchar_t *text = nullptr;
    ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, ::GetLastError(), 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    const QString cause = text ? QString::fromWCharArray(text).trimmed() : QStringLiteral("cannot move the file");
    ::LocalFree(text);
    return cause;
}

QFileDevice::Permissions newFilePermissions()
{
    // Qt maps only the owner's write permission to the read-only attribute.
    return QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser
           | QFileDevice::ReadGroup | QFileDevice::ReadOther;
}

bool nameTooLong(const QString &, const QString &name)
{
    return name.size() > MAX_PATH - 5;
}

// The handler runs on a thread of its own that the system starts; it only
// queues the event for the watcher's thread.
static std::atomic<InterruptWatcher *> s_watcher{nullptr};
static volatile LONG s_interrupted = 0;

static BOOL WINAPI onControl(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    const int interruption = event == CTRL_C_EVENT ? SIGINT : SIGBREAK;
    // A second one ends the process at once, in case the first one's
    // handling hangs.
    if (::InterlockedExchange(&s_interrupted, 1) != 0)
        InterruptWatcher::endBy(interruption);
    if (InterruptWatcher *watcher = s_watcher.load())
        QMetaObject::invokeMethod(watcher, "interrupted", Qt::QueuedConnection, Q_ARG(int, interruption));
    return TRUE;
}

InterruptWatcher::InterruptWatcher(QObject *parent)
    : QObject(parent)
{
    s_watcher = this;
    // A console started with Ctrl-C ignored (a detached job) keeps it so:
    // the handler list then ignores Ctrl-C, and adding a handler would not
    // change that, as the system checks the flag first.
    ::SetConsoleCtrlHandler(onControl, TRUE);
}

InterruptWatcher::~InterruptWatcher()
{
    ::SetConsoleCtrlHandler(onControl, FALSE);
    s_watcher = nullptr;
    ::InterlockedExchange(&s_interrupted, 0);
}

QString InterruptWatcher::name(int interruption)
{
    return interruption == SIGINT ? QStringLiteral("Ctrl-C") : QStringLiteral("Ctrl-Break");
}

void InterruptWatcher::endBy(int)
{
    // The status a console program gets when Ctrl-C ends it.
    std::fflush(nullptr);
    ::ExitProcess(STATUS_CONTROL_C_EXIT);
}

void InterruptWatcher::readEvents()
{
    // Events come through the queued call to interrupted().
}

} // namespace Platform
