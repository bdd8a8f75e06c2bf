// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

// The Windows side of platform.h: the console API for the terminal, a
// console control handler for Ctrl-C and Ctrl-Break, devices through the
// device namespace.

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

bool openStandardOutput(QFile &)
{
    // Left to the copy: whether the handle is a pipe, a console or a file
    // is not looked at here.
    return false;
}

bool isDeviceName(const QString &path)
{
    return QDir::fromNativeSeparators(path).startsWith(QLatin1String("//./"));
}

Entry entryAt(const QString &path)
{
    const DWORD attributes = ::GetFileAttributesW(QDir::toNativeSeparators(path).toStdWString().c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return Entry::Missing;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return Entry::Link;
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? Entry::Directory : Entry::RegularFile;
}

QString nameProblem(const QString &name)
{
    return WindowsNames::problem(name);
}

QString comparisonKey(const QString &path)
{
    return WindowsNames::comparisonKey(path);
}

// A device is named only through the device namespace ("//./NUL"); the
// file system has no FIFOs.
DeviceOpen openDevice(const QString &path, QFile &file, QString &error)
{
    if (!isDeviceName(path))
        return DeviceOpen::NotADevice;
    file.setFileName(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return DeviceOpen::Opened;
    error = file.errorString();
    return DeviceOpen::Failed;
}

bool nameTooLong(const QString &, const QString &name)
{
    return name.size() > MAX_PATH - 5;
}

QString setModificationTime(QFile &file, const QDateTime &time)
{
    // 100 ns intervals since 1601-01-01 (UTC).
    const quint64 intervals = quint64(time.toMSecsSinceEpoch() + 11644473600000LL) * 10000;
    FILETIME written;
    written.dwLowDateTime = DWORD(intervals & 0xffffffffu);
    written.dwHighDateTime = DWORD(intervals >> 32);
    const HANDLE handle = HANDLE(::_get_osfhandle(file.handle()));
    if (handle == INVALID_HANDLE_VALUE || !::SetFileTime(handle, nullptr, nullptr, &written))
        return qt_error_string(int(::GetLastError()));
    return QString();
}

// The handler runs on a thread of its own that the system starts; it
// queues the event for the watcher's thread, and is the fallback for the
// guards that the event does not reach.
static std::atomic<InterruptWatcher *> s_watcher{nullptr};
static volatile LONG s_interrupted = 0;

// The text of the running BlockingSection, written only while none runs.
static QByteArray s_sectionText;
static std::atomic<bool> s_inSection{false};

static void writeError(const char *data, DWORD size)
{
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), data, size, &written, nullptr);
}

static BOOL WINAPI onControl(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    const int interruption = event == CTRL_C_EVENT ? SIGINT : SIGBREAK;
    if (s_inSection.load()) {
        const QByteArray text = s_sectionText + InterruptWatcher::name(interruption).toUtf8() + "\r\n";
        writeError(text.constData(), DWORD(text.size()));
        ::ExitProcess(STATUS_CONTROL_C_EXIT);
    }
    // A second one ends the process at once, in case the first one's
    // handling hangs.
    if (::InterlockedExchange(&s_interrupted, 1) != 0)
        InterruptWatcher::endBy(interruption);
    if (InterruptWatcher *watcher = s_watcher.load())
        QMetaObject::invokeMethod(watcher, "interrupted", Qt::QueuedConnection, Q_ARG(int, interruption));
    // This thread is the fallback: half a second for the ordinary handling
    // to start, then the guards still there are its own.
    ::Sleep(500);
    InterruptGuard::actOnRemaining(interruption);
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

void exitAfterThreads(int status)
{
    std::fflush(nullptr);
    ::TerminateProcess(::GetCurrentProcess(), UINT(status));
    ::ExitProcess(UINT(status)); // not reached
}

QString InterruptWatcher::name(int interruption)
{
    return interruption == SIGINT ? QStringLiteral("Ctrl-C") : QStringLiteral("Ctrl-Break");
}

void InterruptWatcher::endBy(int)
{
    // The status a console program gets when Ctrl-C ends it; ended at once,
    // as exitAfterThreads() does, for a parallel run's sake.
    std::fflush(nullptr);
    ::TerminateProcess(::GetCurrentProcess(), UINT(STATUS_CONTROL_C_EXIT));
    ::ExitProcess(STATUS_CONTROL_C_EXIT); // not reached
}

void InterruptWatcher::endNow(int, const QByteArray &text)
{
    writeError(text.constData(), DWORD(text.size()));
    ::TerminateProcess(::GetCurrentProcess(), UINT(STATUS_CONTROL_C_EXIT));
    ::ExitProcess(STATUS_CONTROL_C_EXIT); // not reached
}

// The handler runs on a thread of its own, so it may allocate. Sections may
// overlap (downloads side by side): the first one's text stands until the
// last one ends.
static std::atomic<int> s_sections{0};

BlockingSection::BlockingSection(const QByteArray &text)
{
    if (s_sections.fetch_add(1) != 0)
        return;
    s_sectionText = text;
    s_inSection = true;
}

BlockingSection::~BlockingSection()
{
    if (s_sections.fetch_sub(1) == 1)
        s_inSection = false;
}

void InterruptWatcher::readEvents()
{
    // Events come through the queued call to interrupted().
}

} // namespace Platform
