// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "runner.h"

#include "platform.h"
#include "proxies.h"
#include "texts.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryFile>
#include <QtCore/QTimer>

#include <cstdio>

static int exitStatusFor(int result)
{
    switch (result) {
    case RemoteFetcher::Success:
        return Success;
    case RemoteFetcher::TimedOut:
        return TimedOut;
    case RemoteFetcher::FileOpenError:
        return CannotOpen;
    default:
        return NetworkError;
    }
}

void printError(const QString &text)
{
    Platform::print(Platform::Stream::Error,
                    QStringLiteral("%1: %2\n").arg(QCoreApplication::applicationName(), printable(text)));
}

// The network library's texts for an HTTP error name the URL again
// ("Error transferring http://h/x - server replied: Not Found"); the tool
// has already named it.
static QString withoutUrl(const QString &message)
{
    static const QRegularExpression quotedUrl(QStringLiteral("^Error (?:transferring|downloading) \\S+ - "));
    return QString(message).remove(quotedUrl);
}

// Creates a new, empty file from a QTemporaryFile template and returns its
// path, or an empty string with the cause in error. The QTemporaryFile goes
// at once: it keeps its handle open even when closed, and on Windows an open
// handle stops the rename and the removal.
static QString createTemporary(const QString &fileTemplate, QString &error)
{
    QTemporaryFile file(fileTemplate);
    file.setAutoRemove(false);
    if (!file.open()) {
        error = file.errorString();
        return QString();
    }
    return file.fileName();
}

Runner::Runner(const Options &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_printer(options.progress)
{
    connect(&m_fetcher, &RemoteFetcher::sigProgress, &m_printer, &ProgressPrinter::update);
}

QString Runner::derivedPath(const Options &options, const QString &url)
{
    RemoteFetcher fetcher;
    return options.directory + QLatin1Char('/') + fetcher.getNameByUrl(url);
}

void Runner::next()
{
    if (m_interruption)
        return;
    if (m_index == m_options.urls.size()) {
        QCoreApplication::exit(m_status);
        return;
    }
    const QString url = m_options.urls.at(m_index++);
    const int status = m_options.text ? exitStatusFor(fetchText(url)) : download(url);
    if (m_status == Success)
        m_status = status;
    if (!m_interruption)
        QTimer::singleShot(0, this, &Runner::next);
}

// Leaving every event loop ends a running call: it returns TransferError
// with what arrived so far, and the application's loop ends after it. This
// is the way the library documents for a host to cut a call short.
void Runner::interrupt(int interruption)
{
    m_interruption = interruption;
    QCoreApplication::exit(1);
}

void Runner::fail(const QString &url, const QString &text)
{
    m_printer.endLine();
    QString shown = m_interruption ? Texts::interrupted.arg(Platform::InterruptWatcher::name(m_interruption)) : text;
    const QString proxy = Proxies::proxyFor(url);
    if (!m_interruption && !proxy.isEmpty())
        shown = Texts::throughProxy.arg(shown, proxy);
    printError(QStringLiteral("%1: %2").arg(withoutPassword(url), shown));
}

int Runner::fetchText(const QString &url)
{
    QString info;
    const int result = m_fetcher.downloadInfo(info, url);
    if (result == RemoteFetcher::Success && Platform::stdoutIsTerminal()) {
        // The server's text, not the user's data: a terminal must not act on it.
        Platform::print(Platform::Stream::Output, printable(info, Lines::KeepLines));
    } else if (result == RemoteFetcher::Success) {
        const QByteArray utf8 = info.toUtf8();
        std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout);
        std::fflush(stdout);
    } else {
        // A time-out leaves info as it was, so that text is ours.
        fail(url, result == RemoteFetcher::TimedOut ? Texts::timedOutWhole : withoutUrl(info));
    }
    return result;
}

// Picks how to write: a regular file (or a name not yet taken) is replaced
// only by a complete download; a device, a pipe or standard output is
// written as the data comes.
int Runner::download(const QString &url)
{
    if (m_options.outputPath == QLatin1String("-"))
        return downloadToStandardOutput(url);
    QString path = m_options.outputPath;
    QString label = QFileInfo(path).fileName();
    if (path.isEmpty()) {
        label = m_options.randomName ? m_fetcher.getRandomName() : m_fetcher.getNameByUrl(url);
        path = m_options.directory + QLatin1Char('/') + label;
    }
    const QFileInfo target(path); // follows a link
    if (target.isDir()) {
        fail(url, Texts::cannotSave.arg(path, Texts::isDirectory));
        return CannotOpen;
    }
    // /dev/stdout and /dev/fd/N lead through /proc to a descriptor of this
    // process: written as they are, like a device, never replaced.
    if ((target.exists() && !target.isFile()) || target.symLinkTarget().startsWith(QLatin1String("/proc/"))
        || Platform::isDeviceName(path))
        return downloadDirectly(url, path, label);
    return downloadReplacing(url, path, label);
}

int Runner::downloadDirectly(const QString &url, const QString &path, const QString &label, const QString &shownAs)
{
    const QFileInfo info(path);
    QString message;
    m_printer.start(label);
    const int result = m_fetcher.downloadFile(info.fileName(), url, info.path(), message);
    if (result == RemoteFetcher::Success) {
        m_printer.finish(shownAs.isEmpty() ? path : shownAs);
        return Success;
    }
    fail(url, result == RemoteFetcher::TimedOut ? Texts::timedOutNoData : withoutUrl(message));
    return exitStatusFor(result);
}

// The download goes to a new file beside the target, so that the last step
// is a rename on the same file system: the target holds either what it held
// before or the whole download, never an error page or a cut body. Creating
// that file here, exclusively, means the library opens a file of ours, not
// whatever someone put at a predictable name in a shared directory.
int Runner::downloadReplacing(const QString &url, const QString &path, const QString &label)
{
    const QFileInfo target(path);
    const QString directory = target.path();
    const QFileInfo directoryInfo(directory);
    QString problem;
    if (!directoryInfo.exists())
        problem = Texts::noDirectory.arg(directory);
    else if (!directoryInfo.isDir())
        problem = Texts::notADirectory.arg(directory);
    else if (Platform::nameTooLong(directory, target.fileName()))
        problem = Texts::nameTooLong;
    // Writing into such a file would fail; a rename would replace it anyway.
    else if (target.isFile() && !target.isSymLink() && !target.isWritable())
        problem = Texts::notWritable;
    const QString temporaryPath
        = problem.isEmpty() ? createTemporary(directory + QStringLiteral("/.remotefetch-XXXXXX.part"), problem)
                            : QString();
    if (!problem.isEmpty()) {
        fail(url, Texts::cannotSave.arg(path, problem));
        return CannotOpen;
    }

    QString message;
    m_printer.start(label);
    const int result = m_fetcher.downloadFile(QFileInfo(temporaryPath).fileName(), url, directory, message);
    if (result != RemoteFetcher::Success) {
        fail(url, result == RemoteFetcher::TimedOut ? Texts::timedOutNoData : withoutUrl(message));
        discard(temporaryPath, path);
        return exitStatusFor(result);
    }
    // A replaced file keeps its permissions, as if it had been written over;
    // a link is replaced by the file and its target left alone.
    const bool replacesFile = target.isFile() && !target.isSymLink();
    QFile::setPermissions(temporaryPath, replacesFile ? target.permissions() : Platform::newFilePermissions());
    const QString cause = Platform::replaceFile(temporaryPath, path);
    if (!cause.isEmpty()) {
        m_printer.endLine();
        printError(QStringLiteral("%1: %2").arg(withoutPassword(url), Texts::cannotSave.arg(path, cause)));
        QFile::remove(temporaryPath);
        return CannotOpen;
    }
    m_printer.finish(path);
    return Success;
}

// Standard output gets the body as it comes when it is a pipe or a terminal;
// a regular file there is filled from a temporary copy after a success, so
// that it is written where the shell left it and only with a whole body.
int Runner::downloadToStandardOutput(const QString &url)
{
    const QString label = QStringLiteral("-");
    const QString device = Platform::standardOutputPath();
    if (!device.isEmpty()) {
        std::fflush(stdout);
        return downloadDirectly(url, device, label, Texts::standardOutput);
    }
    QString problem;
    const QString temporary = createTemporary(QDir::tempPath() + QStringLiteral("/remotefetch-XXXXXX.part"), problem);
    if (temporary.isEmpty()) {
        fail(url, Texts::cannotSave.arg(QDir::tempPath(), problem));
        return CannotOpen;
    }
    QString message;
    m_printer.start(label);
    const int result = m_fetcher.downloadFile(QFileInfo(temporary).fileName(), url, QDir::tempPath(), message);
    bool written = result == RemoteFetcher::Success;
    if (written) {
        QFile copy(temporary);
        written = copy.open(QIODevice::ReadOnly);
        char buffer[65536];
        for (qint64 n; written && (n = copy.read(buffer, sizeof buffer)) > 0;)
            written = std::fwrite(buffer, 1, size_t(n), stdout) == size_t(n);
        written = written && std::fflush(stdout) == 0 && copy.error() == QFileDevice::NoError;
    }
    QFile::remove(temporary);
    if (result != RemoteFetcher::Success) {
        fail(url, result == RemoteFetcher::TimedOut ? Texts::timedOutNoData : withoutUrl(message));
        return exitStatusFor(result);
    }
    if (!written) {
        fail(url, Texts::cannotSave.arg(Texts::standardOutput, Texts::writeFailed));
        return NetworkError;
    }
    m_printer.finish(Texts::standardOutput);
    return Success;
}

// A failed download's file holds an error page or a cut body; the target
// was never touched. --keep-partial keeps it beside the target as NAME.part.
void Runner::discard(const QString &temporary, const QString &path)
{
    if (!QFileInfo::exists(temporary)) // a time-out has removed it
        return;
    if (m_options.keepPartial) {
        const QString kept = path + QStringLiteral(".part");
        if (Platform::replaceFile(temporary, kept).isEmpty()) {
            printError(Texts::keptPartial.arg(kept));
            return;
        }
    }
    QFile file(temporary);
    if (!file.remove())
        printError(Texts::cannotRemove.arg(temporary, file.errorString()));
}
