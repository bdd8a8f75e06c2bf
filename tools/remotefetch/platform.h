// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#ifndef PLATFORM_H
#define PLATFORM_H

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>

// What the tool needs from the operating system beyond Qt: the terminal,
// interruptions, and a few file operations Qt does not offer. One source file
// per platform implements it (platform_posix.cpp, platform_windows.cpp).
namespace Platform {

// Sets the process up before anything is written: a file size limit makes a
// write fail with its cause instead of killing the tool.
void prepareProcess();

// Whether standard error is a terminal, and its width in columns (0 if the
// terminal does not say).
bool stderrIsTerminal();
bool stdoutIsTerminal();
int terminalWidth();
// Whether the terminal on standard error takes the cursor-up and
// erase-line sequences (ESC [A, ESC [K).
bool terminalTakesEscapes();

enum class Stream { Output, Error };
// Writes text to standard output or error at once: on a Windows console as
// UTF-16 through the console API, which shows every character; elsewhere
// (a terminal, a pipe, a file) as UTF-8 (POSIX: in the locale's encoding).
void print(Stream stream, const QString &text);

// Opens the tool's standard output for the library to write into, when it
// is a stream (a pipe, a terminal, a device) that takes the body as it
// comes. Returns false when it must be copied instead: it is a regular file,
// which is filled only after a whole download, or the platform cannot tell.
bool openStandardOutput(QFile &file);

// Whether path names a device through the Windows device namespace
// ("//./NUL"), which the file system's name rules do not apply to;
// elsewhere never.
bool isDeviceName(const QString &path);

// What is at a path, its last component not followed if it is a link.
enum class Entry { Missing, RegularFile, Link, Directory, Other };
Entry entryAt(const QString &path);

// Opens what the user named with -o for writing, when it is (or a link
// leads to) a device or a FIFO, such as /dev/null or /dev/stdout: never
// blocking in the open (a FIFO that nobody reads fails at once), and never
// truncating. A link that another user can have planted is not followed
// (POSIX): what is at the path is then a link, which a download replaces;
// such a device or FIFO is Failed.
// Returns Opened with file open on it; NotADevice when nothing or a regular
// file is there (which a download replaces, never opens), leaving it
// unopened; or Failed with the cause in error.
enum class DeviceOpen { Opened, NotADevice, Failed };
DeviceOpen openDevice(const QString &path, QFile &file, QString &error);

// Why a file cannot be saved under name as it stands, or an empty string:
// on Windows the names the file system reads as something else (a device, a
// stream, a name without its trailing dot); elsewhere none.
QString nameProblem(const QString &name);
// path in a form in which two paths the file system takes for one file
// compare equal (Windows: case and trailing dots and spaces ignored).
QString comparisonKey(const QString &path);

// Whether name is longer than a file name may be in directory.
bool nameTooLong(const QString &directory, const QString &name);

// Sets the modification time of the open file (POSIX: futimens on its
// descriptor; Windows: SetFileTime on its handle), never through a name.
// Returns the system's text on failure.
QString setModificationTime(QFile &file, const QDateTime &time);

// Ends the process with status after a parallel run, once every worker
// thread has ended, with standard output and error flushed. On POSIX that is
// exit(). On Windows the process is ended at once, without the library
// unloading that follows a return from main: there, under wine, a Qt 6 build
// hung in it after its worker threads had ended (6 of 9 runs).
[[noreturn]] void exitAfterThreads(int status);

// Brings interruptions (POSIX: SIGINT, SIGTERM; Windows: Ctrl-C, Ctrl-Break)
// and terminal size changes into the event loop. An interruption is reported
// once; a second one ends the process at once, in case the first one's
// handling hangs.
//
// A write into a pipe or a device can block for as long as its reader lets
// it, with the event loop stopped: Qt retries a write that a signal cuts
// short, so the watcher's notice would wait with it. While a
// BlockingSection exists, an interruption therefore ends the process from
// the handler itself, after writing the section's text and the
// interruption's name to standard error. Only what leaves nothing of the
// tool's own on disk runs in one.
class InterruptWatcher : public QObject
{
    Q_OBJECT

public:
    explicit InterruptWatcher(QObject *parent = nullptr);
    ~InterruptWatcher() override;

    // The name of an interruption, for the tool's message.
    static QString name(int interruption);
    // Ends the process as the interruption would have without the watcher,
    // so that a calling shell sees the user's interruption.
    [[noreturn]] static void endBy(int interruption);
    // Writes text to standard error as far as it takes it now, and ends the
    // process as endBy() does, without flushing the C library's streams: a
    // thread that is held may hold one of them.
    [[noreturn]] static void endNow(int interruption, const QByteArray &text);

Q_SIGNALS:
    void interrupted(int interruption);
    void resized();

private:
    void readEvents();

    QObject *m_notifier = nullptr;
};

class BlockingSection
{
public:
    // text: what the tool would print on an interruption, up to the name of
    // the interruption ("remotefetch: URL: interrupted by ").
    explicit BlockingSection(const QByteArray &text);
    ~BlockingSection();
    BlockingSection(const BlockingSection &) = delete;
    BlockingSection &operator=(const BlockingSection &) = delete;
};

// Qt can hold a thread for many seconds inside a library call without
// returning to its event loop (Qt 5 copies a reply's header fields on the
// calling thread in time that grows with the square of their number), and
// then the watcher's notice waits with it. So an interruption that is not
// acted on within half a second is acted on by a fallback on a thread of
// its own, for each InterruptGuard still there: it writes the guard's text
// and the interruption's name to standard error, runs the guard's cleanup,
// writes what that returns, and ends the process as endBy() does. The
// cleanup runs on the fallback's thread while the guarded thread is still
// in its call, so it may touch only what that call does not (the temporary
// file's descriptors, never the QFile the library writes into); whatever it
// works on changes only under an InterruptGuard::Hold.
class InterruptGuard
{
public:
    using Cleanup = std::function<QString()>;
    // text: as for a BlockingSection. cleanup: what leaves the guarded work's
    // files as the interruption would, returning what to print after (each
    // line ending in "\n"), or empty.
    explicit InterruptGuard(const QByteArray &text, Cleanup cleanup = Cleanup());
    // Waits, if the fallback is acting, until it has ended the process.
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard &) = delete;
    InterruptGuard &operator=(const InterruptGuard &) = delete;

    // Keeps the fallback off while it exists (and waits for it to end the
    // process if it is acting).
    class Hold
    {
    public:
        Hold();
        ~Hold();
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
    };

    // The fallback itself, called by the platform's watcher once the grace
    // period has passed: returns at once when no guard is left (the
    // threads have returned to their loops, and the ordinary handling ends
    // the process), else never.
    static void actOnRemaining(int interruption);

private:
    QByteArray m_text;
    Cleanup m_cleanup;
};

} // namespace Platform

#endif // PLATFORM_H
