// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "runner.h"

#include "console.h"
#include "platform.h"
#include "proxies.h"
#include "redirectchain.h"
#include "redirecttarget.h"
#include "retrypolicy.h"
#include "texts.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryFile>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtCore/QUrl>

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
    Console::write(QStringLiteral("%1: %2\n").arg(QCoreApplication::applicationName(), printable(text)));
}

// The network library's texts for an HTTP error name the URL again
// ("Error transferring http://h/x - server replied: Not Found"); the tool
// has already named it.
static QString withoutUrl(const QString &message)
{
    const QRegularExpression quotedUrl(QStringLiteral("^Error (?:transferring|downloading) \\S+ - "));
    return QString(message).remove(quotedUrl);
}

// A retry's delay as the tool says it: "2 s", or "5 ms" for the tests' short ones.
static QString delayText(int ms)
{
    return ms % 1000 == 0 ? QStringLiteral("%1 s").arg(ms / 1000) : QStringLiteral("%1 ms").arg(ms);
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
    connect(&m_fetcher, &RemoteFetcher::sigProgress, this, &Runner::progress);
}

QString Runner::derivedPath(const Options &options, const QString &url)
{
    return options.directory + QLatin1Char('/') + nameForUrl(url);
}

// The library names a path without a last part "package.gz"; the tool, as a
// browser would, calls what a directory's URL gives index.html.
QString Runner::nameForUrl(const QString &url)
{
    const QString path = QUrl(url, QUrl::TolerantMode).path(QUrl::FullyDecoded);
    if (QFileInfo(path).fileName().isEmpty())
        return QStringLiteral("index.html");
    RemoteFetcher fetcher;
    return fetcher.getNameByUrl(url);
}

int Runner::fetch(const QString &url)
{
    return m_options.text ? exitStatusFor(fetchText(url)) : download(url);
}

void Runner::next()
{
    if (m_interruption)
        return;
    if (m_index == m_options.urls.size()) {
        QCoreApplication::exit(m_status);
        return;
    }
    const int status = fetch(m_options.urls.at(m_index++));
    if (m_status == Success)
        m_status = status;
    if (!m_interruption)
        QTimer::singleShot(0, this, &Runner::next);
}

// Leaving every event loop ends a running call: it returns TransferError
// with what arrived so far, and the application's loop ends after it. This
// is the way the library documents for a host to cut a call short. On a
// worker thread only that thread's loops are left.
void Runner::interrupt(int interruption)
{
    m_interruption = interruption;
    if (thread() == QCoreApplication::instance()->thread())
        QCoreApplication::exit(1);
    else
        thread()->exit(1);
}

void Runner::say(const QString &url, const QString &text)
{
    m_printer.endLine();
    printError(QStringLiteral("%1: %2").arg(withoutPassword(url), text));
}

int Runner::follow(QString &url, bool wholeTransfer, const Try &once, QString &message)
{
    RedirectChain chain(url, m_options.maxRedirects);
    int retry = 0;
    for (;;) {
        message.clear();
        const int result = once(url, message);
        if (result == RemoteFetcher::Success || m_interruption)
            return result;
        const RedirectTarget redirect = RedirectTarget::fromMessage(message);
        if (redirect.isRedirect()) {
            // Without a Location, or with --max-redirs 0, the library's text says it all.
            if (redirect.url.isEmpty() || m_options.maxRedirects == 0)
                return result;
            const QString refusal = chain.follow(redirect.url);
            if (!refusal.isEmpty()) {
                message = refusal;
                return result;
            }
            if (m_options.progress != ProgressPrinter::Quiet)
                say(url, Texts::redirected.arg(QString::number(redirect.status), withoutPassword(chain.current())));
            url = chain.current();
            continue;
        }
        if (retry == m_options.retries || !RetryPolicy::isTransient(result, message))
            return result;
        const int delay = RetryPolicy::delayMs(retry++, m_options.retryBaseMs);
        const QString failure = result == RemoteFetcher::TimedOut
                                    ? (wholeTransfer ? Texts::timedOutWhole : Texts::timedOutNoData)
                                    : withoutUrl(message);
        say(url,
            Texts::retrying.arg(failure, QString::number(retry), QString::number(m_options.retries), delayText(delay)));
        if (!waitBeforeRetry(delay))
            return result;
    }
}

// The wait lets the thread's events run; an interruption, which leaves the
// thread's event loops, ends it early.
bool Runner::waitBeforeRetry(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return !m_interruption;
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

int Runner::fetchText(const QString &firstUrl)
{
    QString url = firstUrl;
    QString info;
    const int result = follow(
        url, true, [this](const QString &hop, QString &text) { return m_fetcher.downloadInfo(text, hop); }, info);
    if (result == RemoteFetcher::Success && Platform::stdoutIsTerminal()) {
        // The server's text, not the user's data: a terminal must not act on it.
        Platform::print(Platform::Stream::Output, printable(info, Lines::KeepLines));
    } else if (result == RemoteFetcher::Success) {
        const QByteArray utf8 = info.toUtf8();
        std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout);
        std::fflush(stdout);
    } else {
        // A time-out leaves info as it was (empty), so that text is ours.
        fail(url, result == RemoteFetcher::TimedOut ? Texts::timedOutWhole : withoutUrl(info));
    }
    return result;
}

// Picks how to write: a regular file (or a name not yet taken) is replaced
// only by a complete download; a device, a pipe or standard output is
// written as the data comes when one call is all there can be, else from a
// temporary copy once the last call has succeeded, so that neither a
// redirect's page nor a failed try's bytes ever reach it.
int Runner::download(const QString &url)
{
    if (m_options.outputPath == QLatin1String("-")) {
        const QString device = m_options.mayRepeat() ? QString() : Platform::standardOutputPath();
        if (!device.isEmpty())
            std::fflush(stdout);
        return device.isEmpty() ? downloadThroughCopy(url, QString(), QStringLiteral("-"), Texts::standardOutput)
                                : downloadDirectly(url, device, QStringLiteral("-"), Texts::standardOutput);
    }
    QString path = m_options.outputPath;
    QString label = QFileInfo(path).fileName();
    if (path.isEmpty()) {
        label = m_options.randomName ? m_fetcher.getRandomName() : nameForUrl(url);
        path = m_options.directory + QLatin1Char('/') + label;
    } else if (m_options.directory != QLatin1String(".") && QDir::isRelativePath(path)) {
        path = m_options.directory + QLatin1Char('/') + path;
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
        return m_options.mayRepeat() ? downloadThroughCopy(url, path, label, path) : downloadDirectly(url, path, label);
    return downloadReplacing(url, path, label);
}

int Runner::downloadDirectly(const QString &firstUrl, const QString &path, const QString &label, const QString &shownAs)
{
    const QFileInfo info(path);
    QString url = firstUrl;
    QString message;
    const int result = follow(
        url, false,
        [&](const QString &hop, QString &text) {
            m_printer.start(label);
            return m_fetcher.downloadFile(info.fileName(), hop, info.path(), text);
        },
        message);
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
int Runner::downloadReplacing(const QString &firstUrl, const QString &path, const QString &label)
{
    QString url = firstUrl;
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
    const QString fileTemplate = directory + QStringLiteral("/.remotefetch-XXXXXX.part");
    QString temporaryPath = problem.isEmpty() ? createTemporary(fileTemplate, problem) : QString();
    if (!problem.isEmpty()) {
        fail(url, Texts::cannotSave.arg(path, problem));
        return CannotOpen;
    }

    // Each call after the first (a redirect, a retry) starts a new temporary
    // file: a redirect's page or a failed try's bytes never reach the target,
    // and after a time-out, whose file the library removes, nothing is opened
    // by a name that someone else may have taken meanwhile.
    bool first = true;
    int last = RemoteFetcher::Success;
    QString message;
    const int result = follow(
        url, false,
        [&](const QString &hop, QString &text) {
            if (!first) {
                if (last != RemoteFetcher::TimedOut) // else the library has removed it
                    QFile::remove(temporaryPath);
                temporaryPath = createTemporary(fileTemplate, problem);
                if (temporaryPath.isEmpty()) {
                    text = Texts::cannotSave.arg(path, problem);
                    return int(RemoteFetcher::FileOpenError);
                }
            }
            first = false;
            m_printer.start(label);
            last = m_fetcher.downloadFile(QFileInfo(temporaryPath).fileName(), hop, directory, text);
            return last;
        },
        message);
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

// A regular file as standard output is filled from a temporary copy after a
// success, so that it is written where the shell left it and only with a
// whole body; so are a pipe, a terminal and a device (device, or standard
// output when empty) when a download may take more than one call.
int Runner::downloadThroughCopy(const QString &firstUrl, const QString &device, const QString &label,
                                const QString &shownAs)
{
    QString url = firstUrl;
    QString problem;
    const QString fileTemplate = QDir::tempPath() + QStringLiteral("/remotefetch-XXXXXX.part");
    QString temporary = createTemporary(fileTemplate, problem);
    if (temporary.isEmpty()) {
        fail(url, Texts::cannotSave.arg(QDir::tempPath(), problem));
        return CannotOpen;
    }
    bool first = true;
    int last = RemoteFetcher::Success;
    QString message;
    const int result = follow(
        url, false,
        [&](const QString &hop, QString &text) {
            if (!first) {
                if (last != RemoteFetcher::TimedOut) // else the library has removed it
                    QFile::remove(temporary);
                temporary = createTemporary(fileTemplate, problem);
                if (temporary.isEmpty()) {
                    text = Texts::cannotSave.arg(QDir::tempPath(), problem);
                    return int(RemoteFetcher::FileOpenError);
                }
            }
            first = false;
            m_printer.start(label);
            last = m_fetcher.downloadFile(QFileInfo(temporary).fileName(), hop, QDir::tempPath(), text);
            return last;
        },
        message);
    bool written = result == RemoteFetcher::Success;
    if (written) {
        QFile copy(temporary);
        QFile out(device);
        written = copy.open(QIODevice::ReadOnly)
                  && (device.isEmpty() ? out.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered)
                                       : out.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        char buffer[65536];
        for (qint64 n; written && (n = copy.read(buffer, sizeof buffer)) > 0;)
            written = out.write(buffer, n) == n;
        written = written && copy.error() == QFileDevice::NoError && out.flush();
    }
    QFile::remove(temporary);
    if (result != RemoteFetcher::Success) {
        fail(url, result == RemoteFetcher::TimedOut ? Texts::timedOutNoData : withoutUrl(message));
        return exitStatusFor(result);
    }
    if (!written) {
        fail(url, Texts::cannotSave.arg(shownAs, Texts::writeFailed));
        return NetworkError;
    }
    m_printer.finish(shownAs);
    return Success;
}

// A failed download's file holds an error page or a cut body; the target
// was never touched. --keep-partial keeps it beside the target as NAME.part.
void Runner::discard(const QString &temporary, const QString &path)
{
    if (!QFileInfo::exists(temporary)) // a time-out has removed it
        return;
    if (m_options.keepPartial) {
        // An earlier, longer piece (a run before this one) is worth more
        // than this one: it stays, and this one goes.
        const QString kept = path + QStringLiteral(".part");
        const QFileInfo earlier(kept);
        const qint64 size = QFileInfo(temporary).size();
        if (earlier.isFile() && !earlier.isSymLink() && earlier.size() > size) {
            printError(Texts::keptLongerPartial.arg(kept, QString::number(earlier.size()), QString::number(size)));
        } else if (Platform::replaceFile(temporary, kept).isEmpty()) {
            printError(Texts::keptPartial.arg(kept));
            return;
        }
    }
    QFile file(temporary);
    if (!file.remove())
        printError(Texts::cannotRemove.arg(temporary, file.errorString()));
}
