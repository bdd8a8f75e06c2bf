// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#ifndef PLATFORM_H
#define PLATFORM_H

#include <QtCore/QFileDevice>
#include <QtCore/QObject>
#include <QtCore/QString>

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

// A path that writes to the tool's standard output when the library opens
// it, or an empty string when standard output must be copied instead (it is
// a regular file, which opening by name would truncate and write from its
// start, or the platform has no such path).
QString standardOutputPath();

// Whether path names a device that QFileInfo does not see as existing (the
// Windows device namespace, "//./NUL"); elsewhere a device is seen as an
// existing file that is not a regular one.
bool isDeviceName(const QString &path);

// Replaces target by source in one step (an existing target, or a link
// there, is replaced, never written through). Returns an empty string or the
// cause of the failure.
QString replaceFile(const QString &source, const QString &target);

// The permissions a file newly created by the tool gets.
QFileDevice::Permissions newFilePermissions();

// Why a file cannot be saved under name as it stands, or an empty string:
// on Windows the names the file system reads as something else (a device, a
// stream, a name without its trailing dot); elsewhere none.
QString nameProblem(const QString &name);
// path in a form in which two paths the file system takes for one file
// compare equal (Windows: case and trailing dots and spaces ignored).
QString comparisonKey(const QString &path);

// Whether name is longer than a file name may be in directory.
bool nameTooLong(const QString &directory, const QString &name);

// Brings interruptions (POSIX: SIGINT, SIGTERM; Windows: Ctrl-C, Ctrl-Break)
// and terminal size changes into the event loop. An interruption is reported
// once; a second one ends the process at once, in case the first one's
// handling hangs.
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

Q_SIGNALS:
    void interrupted(int interruption);
    void resized();

private:
    void readEvents();

    QObject *m_notifier = nullptr;
};

} // namespace Platform

#endif // PLATFORM_H
