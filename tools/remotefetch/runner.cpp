// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "runner.h"

#include "console.h"
#include "headers.h"
#include "platform.h"
#include "proxies.h"
#include "redirectchain.h"
#include "retrypolicy.h"
#include "texts.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtCore/QUrl>

#include <algorithm>
#include <memory>

#include <cstdio>

void printError(const QString &text)
{
    Console::write(QStringLiteral("%1: %2\n").arg(QCoreApplication::applicationName(), printable(text)));
}

// The network library's text for an HTTP error names the URL again, which
// the tool has already named; the reason phrase is the server's own.
QString Runner::failureText(int result, bool wholeTransfer, const QString &message,
                            const RemoteFetcher::Outcome &outcome)
{
    if (result == RemoteFetcher::TimedOut)
        return wholeTransfer ? Texts::timedOutWhole : Texts::timedOutNoData;
    if (outcome.failure() == RemoteFetcher::Outcome::HttpError)
        return Texts::serverReplied.arg(outcome.reasonPhrase().isEmpty() ? QString::number(outcome.status())
                                                                         : outcome.reasonPhrase());
    return message;
}

// A retry's delay as the tool says it: "2 s", or "5 ms" for the tests' short ones.
static QString delayText(int ms)
{
    return ms % 1000 == 0 ? QStringLiteral("%1 s").arg(ms / 1000) : QStringLiteral("%1 ms").arg(ms);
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

// ".gz", ".tar.gz", or nothing: only letters and digits, so that a random
// name needs none of the checks of a name taken from a URL. Plain code, not a
// regular expression: this runs on -P's worker threads, and a 64-bit Qt 6 for
// Windows crashes the end of a thread that has matched one (docs/windows.md).
QString Runner::extensionOf(const QString &name)
{
    const auto plain = [](const QString &text) {
        for (const QChar c : text) {
            if (c.unicode() > 0x7f || !c.isLetterOrNumber())
                return false;
        }
        return !text.isEmpty() && text.size() <= 10;
    };
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || !plain(name.mid(dot + 1)))
        return QString();
    const int tar = dot - 4;
    return tar > 0 && name.mid(tar, 4).compare(QLatin1String(".tar"), Qt::CaseInsensitive) == 0 ? name.mid(tar)
                                                                                                : name.mid(dot);
}

QString Runner::dispositionName(const QString &urlName, const QByteArray &header, const QString &directory,
                                QString &refusal)
{
    refusal.clear();
    const QString name = Headers::contentDispositionName(header);
    if (name.isEmpty() || name == urlName)
        return urlName;
    if (printable(name) != name)
        refusal = Texts::nameHoldsHidden;
    else if (name.startsWith(QLatin1String(".remotefetch-")))
        refusal = Texts::nameOfTemporary; // a later run would take it for a killed run's leftover
    else if (!Platform::nameProblem(name).isEmpty())
        refusal = Platform::nameProblem(name);
    else if (Platform::nameTooLong(directory, name))
        refusal = Texts::nameTooLong;
    else if (Platform::entryAt(directory + QLatin1Char('/') + name) != Platform::Entry::Missing)
        refusal = Texts::nameTaken;
    if (!refusal.isEmpty()) {
        refusal = Texts::dispositionNotUsed.arg(printable(name), refusal, urlName);
        return urlName;
    }
    return name;
}

int Runner::fetch(int index)
{
    const QString &url = m_options.urls.at(index);
    return m_options.text ? fetchText(url) : download(url, m_options.outputFor(index));
}

void Runner::next()
{
    if (m_interruption)
        return;
    if (m_index == m_options.urls.size()) {
        QCoreApplication::exit(m_status);
        return;
    }
    const int status = fetch(m_index++);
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

int Runner::follow(QString &url, bool wholeTransfer, const Try &once, QString &message, RemoteFetcher::Outcome &outcome)
{
    RedirectChain chain(url, m_options.maxRedirects);
    int retry = 0;
    for (;;) {
        message.clear();
        outcome = RemoteFetcher::Outcome();
        if (m_options.verbose) {
            m_printer.endLine();
            Console::write(Headers::requestLines(url));
        }
        const int result = once(url, message, outcome);
        if (m_options.verbose && outcome.status() != 0) {
            Headers::Response response;
            response.status = outcome.status();
            response.reason = outcome.reasonPhrase().toLatin1(); // as the network library read it
            response.headers = outcome.headers();
            m_printer.endLine();
            Console::write(Headers::responseLines(response));
        }
        // Every hop and retry runs within the one pass of the event loop that
        // runs this URL: what each call left to deferred deletion goes now,
        // not all together after the last hop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (result == RemoteFetcher::Success || m_interruption)
            return result;
        if (outcome.failure() == RemoteFetcher::Outcome::Redirect) {
            // Without a Location, or with --max-redirs 0, the library's text says it all.
            if (outcome.redirectTarget().isEmpty() || m_options.maxRedirects == 0)
                return result;
            const QString refusal = chain.follow(outcome.redirectTarget().toString());
            if (!refusal.isEmpty()) {
                message = refusal;
                return result;
            }
            if (m_options.progress != ProgressPrinter::Quiet)
                say(url, Texts::redirected.arg(QString::number(outcome.status()), withoutPassword(chain.current())));
            url = chain.current();
            continue;
        }
        if (retry == m_options.retries || !RetryPolicy::isTransient(result, outcome.failure()))
            return result;
        const int delay = RetryPolicy::delayMs(retry++, m_options.retryBaseMs);
        say(url, Texts::retrying.arg(failureText(result, wholeTransfer, message, outcome), QString::number(retry),
                                     QString::number(m_options.retries), delayText(delay)));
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

// What the tool prints when an interruption stops the call for url, up to
// the interruption's name, for a BlockingSection.
QByteArray Runner::interruptedText(const QString &url) const
{
    const QString text = QStringLiteral("%1: %2").arg(withoutPassword(url), QString(Texts::interrupted).arg(QString()));
    return m_printer.clearingText()
           + QStringLiteral("%1: %2").arg(QCoreApplication::applicationName(), printable(text)).toLocal8Bit();
}

int Runner::fetchText(const QString &firstUrl)
{
    QString url = firstUrl;
    QString info;
    RemoteFetcher::Outcome outcome;
    int result;
    {
        const Platform::InterruptGuard guard(interruptedText(url));
        result = follow(
            url, true,
            [this](const QString &hop, QString &text, RemoteFetcher::Outcome &hopOutcome) {
                return m_fetcher.downloadInfo(text, hop, &hopOutcome);
            },
            info, outcome);
    }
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
        // A time-out leaves info as it was (empty), so that text is ours.
        fail(url, failureText(result, true, info, outcome));
    }
    return exitStatusFor(result, outcome.failure());
}

// Picks how to write. A device or a FIFO that the user named with -o (or a
// link there leading to one: /dev/stdout) is written as the data comes;
// everything else goes to a temporary file that replaces the target only
// after a complete download. At a name taken from a URL nothing is ever
// opened: what is there is replaced (a file, a link, never followed) or the
// download refused (a FIFO, a device, a directory), whatever another user
// has put there. A device, a pipe or a terminal gets the data as it comes:
// only a 2xx body reaches it, so a redirect's page never does, and a retry
// continues after what it got, so no byte is written twice. A regular file
// as standard output gets a whole body only, from a temporary copy.
int Runner::download(const QString &url, const QString &outputPath)
{
    if (outputPath == QLatin1String("-")) {
        QFile output;
        if (Platform::openStandardOutput(output)) {
            std::fflush(stdout);
            return downloadDirectly(url, output, Texts::standardOutput, QStringLiteral("-"));
        }
        return downloadThroughCopy(url, nullptr, Texts::standardOutput, QStringLiteral("-"));
    }
    QString path = outputPath;
    QString label = QFileInfo(path).fileName();
    const bool named = !path.isEmpty();
    if (!named) {
        label = m_options.randomName ? m_fetcher.getRandomName() + extensionOf(nameForUrl(url)) : nameForUrl(url);
        path = m_options.directory + QLatin1Char('/') + label;
    } else {
        if (m_options.directory != QLatin1String(".") && QDir::isRelativePath(path))
            path = m_options.directory + QLatin1Char('/') + path;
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
// holds the write, so the call runs in a BlockingSection. A device cannot
// take bytes back: once some have reached it, a retry asks for the rest only,
// on the condition that the resource is still the version they came from, and
// fails saying why where the server cannot give that.
int Runner::downloadDirectly(const QString &firstUrl, QFile &device, const QString &shownAs, const QString &label)
{
    QString url = firstUrl;
    QString message;
    RemoteFetcher::Outcome outcome;
    RemoteFetcher::Outcome delivering; // the first call that wrote into the device: its version
    qint64 written = 0;
    int result;
    {
        const Platform::BlockingSection section(interruptedText(url));
        result = follow(
            url, false,
            [&](const QString &hop, QString &text, RemoteFetcher::Outcome &hopOutcome) {
                m_printer.start(label);
                const int r = written > 0 ? m_fetcher.downloadToDevice(
                                  &device, hop, RemoteFetcher::ResumeFrom(delivering, written), text, &hopOutcome)
                                          : m_fetcher.downloadToDevice(&device, hop, text, &hopOutcome);
                if (written == 0 && hopOutcome.bytesDelivered() > 0)
                    delivering = hopOutcome;
                written += hopOutcome.bytesDelivered();
                return r;
            },
            message, outcome);
    }
    device.close();
    if (result == RemoteFetcher::Success) {
        m_printer.finish(shownAs);
        return Success;
    }
    fail(url, failureText(result, false, message, outcome));
    return exitStatusFor(result, outcome.failure());
}

// The validator a resumed try asks on, by the library's rule: a strong ETag,
// else a date that was at least a second old when the answer was sent.
static QByteArray validatorOf(const RemoteFetcher::Outcome &outcome)
{
    return RemoteFetcher::ResumeFrom(outcome, 0).validator();
}

// One try of a download into the tries' file. A try after one that left the
// start of a 2xx body with a validator (a retry after a cut, -c) asks for the
// rest, and the server's whole resource, if it sends that, replaces what was
// held. Any other try after the first (a redirect, a retry with nothing to
// continue) starts a new temporary file in directory: a redirect's page or a
// failed try's bytes never reach the target. shownAs names the directory in
// a failure.
Runner::Try Runner::intoTemporary(FileTries &tries, const QString &directory, const QString &shownAs,
                                  const QString &label)
{
    return
        [this, &tries, directory, shownAs, label](const QString &hop, QString &text, RemoteFetcher::Outcome &outcome) {
            const bool continuing = tries.held > 0 && !tries.validator.isEmpty();
            if (!tries.first && !continuing) {
                const Platform::InterruptGuard::Hold hold; // the guard's cleanup works on the temporary
                tries.temporary->remove();
                tries.temporary = std::make_unique<TemporaryFile>();
                tries.held = 0;
                QString cause;
                if (!tries.temporary->create(directory, cause)) {
                    text = Texts::cannotSave.arg(shownAs, cause);
                    return int(RemoteFetcher::FileOpenError);
                }
            }
            tries.first = false;
            m_printer.start(label);
            QFile &file = tries.temporary->file();
            int result;
            if (continuing) {
                RemoteFetcher::ResumeFrom resume(tries.held, tries.validator, tries.total);
                resume.setRestartAllowed(true);
                result = m_fetcher.downloadToDevice(&file, hop, resume, text, &outcome);
                if (outcome.resume() == RemoteFetcher::Outcome::Restarted) {
                    tries.held = 0;
                    startingOver(tries, shownAs);
                } else if (outcome.resume() == RemoteFetcher::Outcome::Refused) {
                    // What the server has now does not continue what is held.
                    tries.held = 0;
                    startingOver(tries, shownAs);
                    if (!file.resize(0) || !file.seek(0)) {
                        text = Texts::cannotSave.arg(shownAs, file.errorString());
                        return int(RemoteFetcher::TransferError);
                    }
                    text.clear();
                    result = m_fetcher.downloadToDevice(&file, hop, text, &outcome);
                }
            } else {
                result = m_fetcher.downloadToDevice(&file, hop, text, &outcome);
            }
            const bool body = outcome.status() >= 200 && outcome.status() < 300;
            if (body && tries.held == 0 && outcome.bytesDelivered() > 0) {
                tries.validator = validatorOf(outcome);
                tries.total = outcome.resourceLength();
            }
            if (body)
                tries.held += outcome.bytesDelivered();
            // An answer outside 2xx writes nothing into the device; its page, as
            // far as the library keeps it, goes into a file that holds no body
            // here, so that --keep-partial keeps it as before.
            else if (tries.held == 0 && !outcome.errorBody().isEmpty())
                file.write(outcome.errorBody());
            return result;
        };
}

void Runner::startingOver(FileTries &tries, const QString &path)
{
    if (tries.saidStartingOver)
        return;
    tries.saidStartingOver = true;
    m_printer.endLine();
    printError(Texts::startingOver.arg(path));
}

// The partial file is taken over only as TemporaryFile::adopt() allows (the
// user's own regular file with one link, opened without following a link),
// and so is its validator, so that nobody else's file is ever continued or
// written. Without a validator to ask on, the download starts over in it.
void Runner::takeOverPartial(FileTries &tries, const QString &path)
{
    const QFileInfo target(path);
    const QString directory = target.path();
    const QString partName = target.fileName() + QStringLiteral(".part");
    const QString partPath = path + QStringLiteral(".part");
    if (Platform::entryAt(partPath) == Platform::Entry::Missing)
        return;
    auto partial = std::make_unique<TemporaryFile>();
    QString cause;
    if (!partial->adopt(directory, partName, cause)) {
        m_printer.endLine();
        printError(Texts::notContinuing.arg(partPath, cause));
        return;
    }
    auto validatorFile = std::make_unique<TemporaryFile>();
    QByteArray validator;
    qint64 total = -1;
    if (Platform::entryAt(partPath + QStringLiteral(".validator")) != Platform::Entry::Missing
        && validatorFile->adopt(directory, partName + QStringLiteral(".validator"), cause)) {
        QFile &file = validatorFile->file();
        const QList<QByteArray> lines = (file.seek(0) ? file.read(4096) : QByteArray()).split('\n');
        // It goes into a request header: no control character may.
        const bool plain = lines.size() >= 2 && std::none_of(lines.at(0).cbegin(), lines.at(0).cend(), [](char c) {
                               return uchar(c) < 0x20 || uchar(c) == 0x7f;
                           });
        if (plain) {
            validator = lines.at(0);
            bool ok = false;
            total = lines.at(1).toLongLong(&ok);
            if (!ok)
                total = -1;
        }
        tries.validatorFile = std::move(validatorFile);
    }
    qint64 held = partial->file().size();
    if (validator.isEmpty() && held > 0) {
        m_printer.endLine();
        printError(Texts::notContinuing.arg(partPath, Texts::noValidatorKept));
        if (!partial->file().resize(0) || !partial->file().seek(0)) {
            partial->keep(); // the user's, as it was found
            return;
        }
        held = 0;
    } else if (held > 0 && m_options.progress != ProgressPrinter::Quiet) {
        m_printer.endLine();
        printError(Texts::continuing.arg(partPath, QString::number(held)));
    }
    tries.temporary->remove();
    tries.temporary = std::move(partial);
    tries.adopted = true;
    tries.held = held;
    tries.validator = validator;
    tries.total = total;
}

// The download goes to a new file beside the target, so that the last step
// is a rename on the same file system: the target holds either what it held
// before or the whole download, never an error page or a cut body. The tool
// creates that file and holds it open (TemporaryFile), and the library
// writes into the open file, so no name that someone else can swap is ever
// opened, written or changed.
int Runner::downloadReplacing(const QString &firstUrl, const QString &path, const QString &label, bool named)
{
    QString url = firstUrl;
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
    FileTries tries;
    std::unique_ptr<TemporaryFile> &temporary = tries.temporary;
    temporary = std::make_unique<TemporaryFile>();
    if (problem.isEmpty())
        temporary->create(directory, problem);
    if (!problem.isEmpty()) {
        fail(url, Texts::cannotSave.arg(path, problem));
        return CannotOpen;
    }
    if (m_options.resume)
        takeOverPartial(tries, path);

    QString message;
    RemoteFetcher::Outcome outcome;
    int result;
    {
        const Platform::InterruptGuard guard(interruptedText(url), [&] { return abandon(*tries.temporary, path); });
        result = follow(url, false, intoTemporary(tries, directory, path, label), message, outcome);
    }
    if (result != RemoteFetcher::Success) {
        fail(url, failureText(result, false, message, outcome));
        discard(tries, path, result);
        return exitStatusFor(result, outcome.failure());
    }
    if (m_options.remoteTime)
        setRemoteTime(*temporary, path, outcome);
    QString name = named ? target.fileName() : serverName(target.fileName(), directory, outcome);
    QString cause;
    if (name != target.fileName()) {
        // Checked free, but another run or another URL of this one may have
        // taken it since: then the URL's name after all.
        bool taken = false;
        cause = temporary->commitNew(name, taken);
        if (taken) {
            printError(Texts::dispositionNotUsed.arg(name, Texts::nameTaken, target.fileName()));
            name = target.fileName();
            cause = temporary->commit(name);
        }
    } else {
        cause = temporary->commit(name);
    }
    const QString saved = name == target.fileName() ? path : directory + QLatin1Char('/') + name;
    if (cause.isEmpty() && tries.validatorFile)
        tries.validatorFile->remove();
    if (!cause.isEmpty()) {
        m_printer.endLine();
        printError(QStringLiteral("%1: %2").arg(withoutPassword(url), Texts::cannotSave.arg(saved, cause)));
        return CannotOpen;
    }
    m_printer.finish(saved);
    return Success;
}

// A regular file as standard output is filled from a temporary copy after a
// success, so that it is written where the shell left it and only with a
// whole body; so are a pipe, a terminal and a device when a download may take
// more than one call. device: the opened device, or null for standard output.
int Runner::downloadThroughCopy(const QString &firstUrl, QFile *device, const QString &shownAs, const QString &label)
{
    QString url = firstUrl;
    QString problem;
    FileTries tries;
    std::unique_ptr<TemporaryFile> &temporary = tries.temporary;
    temporary = std::make_unique<TemporaryFile>();
    // QDir::tempPath() is canonical: empty for a TMPDIR that does not exist.
    const QString shownTemporary = QDir::tempPath().isEmpty() ? qEnvironmentVariable("TMPDIR") : QDir::tempPath();
    if (!temporary->create(QDir::tempPath(), problem)) {
        fail(url, Texts::cannotSave.arg(shownTemporary, problem));
        return CannotOpen;
    }
    QString message;
    RemoteFetcher::Outcome outcome;
    int result;
    {
        const Platform::InterruptGuard guard(interruptedText(url),
                                             [&] { return abandon(*tries.temporary, QString()); });
        result = follow(url, false, intoTemporary(tries, QDir::tempPath(), QDir::tempPath(), label), message, outcome);
    }
    bool written = result == RemoteFetcher::Success;
    if (written) {
        QFile &copy = temporary->file();
        written = copy.seek(0);
        char buffer[65536];
        // A reader that stops reading holds the write.
        const Platform::BlockingSection section(interruptedText(url));
        for (qint64 n; written && (n = copy.read(buffer, sizeof buffer)) > 0;)
            written = device ? device->write(buffer, n) == n : std::fwrite(buffer, 1, size_t(n), stdout) == size_t(n);
        written
            = written && (device ? device->flush() : std::fflush(stdout) == 0) && copy.error() == QFileDevice::NoError;
    }
    temporary->remove();
    if (device)
        device->close();
    if (result != RemoteFetcher::Success) {
        fail(url, failureText(result, false, message, outcome));
        return exitStatusFor(result, outcome.failure());
    }
    if (!written) {
        fail(url, Texts::cannotSave.arg(shownAs, Texts::writeFailed));
        return OtherError;
    }
    m_printer.finish(shownAs);
    return Success;
}

// A failed download's file holds an error page or a cut body; the target
// was never touched. -c keeps the start of a body with its validator, to be
// continued, as NAME.part and NAME.part.validator, unless a file it did not
// take over has that name; --keep-partial keeps it beside the target as
// NAME.part (not after a time-out, which keeps nothing).
void Runner::discard(FileTries &tries, const QString &path, int result)
{
    TemporaryFile &temporary = *tries.temporary;
    const QString kept = path + QStringLiteral(".part");
    const QString keptName = QFileInfo(kept).fileName();
    const bool adopted = tries.adopted;
    if (m_options.resume && tries.held > 0 && !tries.validator.isEmpty()
        && (adopted || Platform::entryAt(kept) == Platform::Entry::Missing)) {
        const QString directory = QFileInfo(path).path();
        if (adopted)
            temporary.keep();
        if (adopted || temporary.keepAs(keptName).isEmpty()) {
            if (tries.validatorFile)
                tries.validatorFile->remove();
            TemporaryFile record;
            QString cause;
            if (record.create(directory, cause)) {
                record.file().write(tries.validator + '\n' + QByteArray::number(tries.total) + '\n');
                cause = record.file().flush() ? record.keepAs(keptName + QStringLiteral(".validator"))
                                              : record.file().errorString();
            }
            printError(cause.isEmpty() ? Texts::keptToContinue.arg(kept, QString::number(tries.held))
                                       : Texts::keptPartial.arg(kept));
            return;
        }
    }
    if (m_options.keepPartial && result != RemoteFetcher::TimedOut) {
        // An earlier, longer piece (a run before this one) is worth more
        // than this one: it stays, and this one goes.
        const QFileInfo earlier(kept);
        const qint64 size = temporary.file().size();
        if (adopted) {
            temporary.keep();
            printError(Texts::keptPartial.arg(kept));
            return;
        }
        if (earlier.isFile() && !earlier.isSymLink() && earlier.size() > size) {
            printError(Texts::keptLongerPartial.arg(kept, QString::number(earlier.size()), QString::number(size)));
        } else if (temporary.keepAs(keptName).isEmpty()) {
            printError(Texts::keptPartial.arg(kept));
            return;
        }
    }
    const QString temporaryPath = temporary.path();
    const QString cause = temporary.remove();
    if (!cause.isEmpty())
        printError(Texts::cannotRemove.arg(temporaryPath, cause));
}

// discard() for an interruption that the runner's thread cannot act on, on
// the fallback's thread: path empty for a copy that is never kept.
QString Runner::abandon(TemporaryFile &temporary, const QString &path) const
{
    const auto line = [](const QString &text) {
        return QStringLiteral("%1: %2\n").arg(QCoreApplication::applicationName(), printable(text));
    };
    if ((m_options.keepPartial || m_options.resume) && !path.isEmpty()) {
        const QString kept = path + QStringLiteral(".part");
        const QFileInfo earlier(kept);
        const qint64 size = temporary.heldSize();
        if (earlier.isFile() && !earlier.isSymLink() && earlier.size() > size) {
            temporary.abandon(QString());
            return line(Texts::keptLongerPartial.arg(kept, QString::number(earlier.size()), QString::number(size)));
        }
        if (temporary.abandon(QFileInfo(kept).fileName()))
            return line(Texts::keptPartial.arg(kept));
    }
    temporary.abandon(QString());
    return QString();
}

// Through the open file, before the rename: the time is the file's, whatever
// is at the name meanwhile. A file without a usable date keeps the time of its
// download, and the run says so.
void Runner::setRemoteTime(TemporaryFile &temporary, const QString &path, const RemoteFetcher::Outcome &outcome)
{
    const QByteArray value = outcome.lastModified();
    const QDateTime time = Headers::httpDate(value);
    QString cause;
    if (value.isEmpty())
        cause = Texts::noLastModified;
    else if (!time.isValid())
        cause = Texts::notADate.arg(QString::fromLatin1(value));
    else if (temporary.file().flush())
        cause = Platform::setModificationTime(temporary.file(), time);
    else
        cause = temporary.file().errorString();
    if (!cause.isEmpty()) {
        m_printer.endLine();
        printError(Texts::remoteTimeNotSet.arg(path, cause));
    }
}

QString Runner::serverName(const QString &urlName, const QString &directory, const RemoteFetcher::Outcome &outcome)
{
    if (!m_options.contentDisposition)
        return urlName;
    QString refusal;
    QString name = dispositionName(urlName, outcome.header("Content-Disposition"), directory, refusal);
    if (name != urlName) {
        // Another URL of this run saves under that name, later or on another
        // thread: neither may take the other's file.
        const QString path = QFileInfo(directory + QLatin1Char('/') + name).absoluteFilePath();
        for (int i = 0; i < m_options.urls.size() && refusal.isEmpty(); ++i) {
            const QString other = m_options.outputFor(i).isEmpty() ? derivedPath(m_options, m_options.urls.at(i))
                                                                   : m_options.outputFor(i);
            if (QFileInfo(other).absoluteFilePath() == path)
                refusal = Texts::dispositionNotUsed.arg(printable(name), Texts::nameOfAnotherUrl, urlName);
        }
        if (!refusal.isEmpty())
            name = urlName;
    }
    if (!refusal.isEmpty()) {
        m_printer.endLine();
        printError(refusal);
    }
    return name;
}
