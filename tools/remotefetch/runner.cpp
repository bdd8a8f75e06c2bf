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

// What the tool prints when an interruption stops the call for url, up to
// the interruption's name, for a BlockingSection.
QByteArray Runner::interruptedText(const QString &url) const
{
    const QString text = QStringLiteral("%1: %2").arg(withoutPassword(url), QString(Texts::interrupted).arg(QString()));
    return m_printer.clearingText()
           + QStringLiteral("%1: %2").arg(QCoreApplication::applicationName(), printable(text)).toLocal8Bit();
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
        // A pipe that nobody reads holds the write.
        const Platform::BlockingSection section(interruptedText(url));
        std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout);
        std::fflush(stdout);
    } else {
        // A time-out leaves info as it was, so that text is ours.
        fail(url, result == RemoteFetcher::TimedOut ? Texts::timedOutWhole : withoutUrl(info));
    }
    return result;
}

// Picks how to write. A device or a FIFO that the user named with -o (or a
// link there leading to one: /dev/stdout) is written as the data comes;
// everything else goes to a temporary file that replaces the target only
// after a complete download. At a name taken from a URL nothing is ever
// opened: what is there is replaced (a file, a link, never followed) or the
// download refused (a FIFO, a device, a directory), whatever another user
// has put there.
int Runner::download(const QString &url)
{
    if (m_options.outputPath == QLatin1String("-"))
        return downloadToStandardOutput(url);
    QString path = m_options.outputPath;
    QString label = QFileInfo(path).fileName();
    const bool named = !path.isEmpty();
    if (!named) {
        label = m_options.randomName ? m_fetcher.getRandomName() : m_fetcher.getNameByUrl(url);
        path = m_options.directory + QLatin1Char('/') + label;
    } else {
        QFile device;
        QString problem;
        switch (Platform::openDevice(path, device, problem)) {
        case Platform::DeviceOpen::Opened:
            return downloadDirectly(url, device, path, label);
        case Platform::DeviceOpen::Failed:
            fail(url, Texts::cannotSave.arg(path, problem));
            return CannotOpen;
        case Platform::DeviceOpen::NotADevice:
            break;
        }
    }
    return downloadReplacing(url, path, label, named);
}

// The library writes into the open device; a reader that stops reading
// holds the write, so the call runs in a BlockingSection.
int Runner::downloadDirectly(const QString &url, QFile &device, const QString &shownAs, const QString &label)
{
    QString message;
    m_printer.start(label);
    int result;
    {
        const Platform::BlockingSection section(interruptedText(url));
        result = m_fetcher.downloadToDevice(&device, url, message);
    }
    device.close();
    if (result == RemoteFetcher::Success) {
        m_printer.finish(shownAs);
        return Success;
    }
    fail(url, result == RemoteFetcher::TimedOut ? Texts::timedOutNoData : withoutUrl(message));
    return exitStatusFor(result);
}

// The download goes to a new file beside the target, so that the last step
// is a rename on the same file system: the target holds either what it held
// before or the whole download, never an error page or a cut body. The tool
// creates that file and holds it open (TemporaryFile), and the library
// writes into the open file, so no name that someone else can swap is ever
// opened, written or changed.
int Runner::downloadReplacing(const QString &url, const QString &path, const QString &label, bool named)
{
    const QFileInfo target(path);
    const QString directory = target.path();
    const QFileInfo directoryInfo(directory);
    const Platform::Entry entry = Platform::entryAt(path);
    QString problem;
    if (!directoryInfo.exists())
        problem = Texts::noDirectory.arg(directory);
    else if (!directoryInfo.isDir())
        problem = Texts::notADirectory.arg(directory);
    else if (entry == Platform::Entry::Directory || (named && target.isDir()))
        problem = Texts::isDirectory;
    else if (entry == Platform::Entry::Other)
        problem = Texts::notRegularFile;
    else if (Platform::nameTooLong(directory, target.fileName()))
        problem = Texts::nameTooLong;
    // Writing into such a file would fail; a rename would replace it anyway.
    else if (entry == Platform::Entry::RegularFile && !target.isWritable())
        problem = Texts::notWritable;
    TemporaryFile temporary;
    if (problem.isEmpty())
        temporary.create(directory, problem);
    if (!problem.isEmpty()) {
        fail(url, Texts::cannotSave.arg(path, problem));
        return CannotOpen;
    }

    QString message;
    m_printer.start(label);
    const int result = m_fetcher.downloadToDevice(&temporary.file(), url, message);
    if (result != RemoteFetcher::Success) {
        fail(url, result == RemoteFetcher::TimedOut ? Texts::timedOutNoData : withoutUrl(message));
        discard(temporary, path, result);
        return exitStatusFor(result);
    }
    const QString cause = temporary.commit(target.fileName());
    if (!cause.isEmpty()) {
        m_printer.endLine();
        printError(QStringLiteral("%1: %2").arg(withoutPassword(url), Texts::cannotSave.arg(path, cause)));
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
    QFile output;
    if (Platform::openStandardOutput(output)) {
        std::fflush(stdout);
        return downloadDirectly(url, output, Texts::standardOutput, label);
    }
    QString problem;
    TemporaryFile temporary;
    if (!temporary.create(QDir::tempPath(), problem)) {
        fail(url, Texts::cannotSave.arg(QDir::tempPath(), problem));
        return CannotOpen;
    }
    QString message;
    m_printer.start(label);
    const int result = m_fetcher.downloadToDevice(&temporary.file(), url, message);
    bool written = result == RemoteFetcher::Success;
    if (written) {
        QFile &copy = temporary.file();
        written = copy.seek(0);
        char buffer[65536];
        for (qint64 n; written && (n = copy.read(buffer, sizeof buffer)) > 0;)
            written = std::fwrite(buffer, 1, size_t(n), stdout) == size_t(n);
        written = written && std::fflush(stdout) == 0 && copy.error() == QFileDevice::NoError;
    }
    temporary.remove();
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
// was never touched. --keep-partial keeps it beside the target as NAME.part
// (not after a time-out, which keeps nothing).
void Runner::discard(TemporaryFile &temporary, const QString &path, int result)
{
    if (m_options.keepPartial && result != RemoteFetcher::TimedOut) {
        const QString kept = path + QStringLiteral(".part");
        if (temporary.keepAs(QFileInfo(kept).fileName()).isEmpty()) {
            printError(Texts::keptPartial.arg(kept));
            return;
        }
    }
    const QString temporaryPath = temporary.path();
    const QString cause = temporary.remove();
    if (!cause.isEmpty())
        printError(Texts::cannotRemove.arg(temporaryPath, cause));
}
