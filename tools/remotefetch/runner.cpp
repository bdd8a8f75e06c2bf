// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "runner.h"

#include "texts.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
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
    std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()), qPrintable(text));
}

// Works on the text rather than on a parsed URL, so that the URL is shown as
// the user typed it, and a URL too broken to parse loses its password too.
// The user information ends at the authority's last '@', as a tolerant parse
// reads it; the password starts at its first ':'.
QString withoutPassword(const QString &url)
{
    const int schemeEnd = url.indexOf(QLatin1String("://"));
    if (schemeEnd < 0)
        return url;
    const int authorityStart = schemeEnd + 3;
    int authorityEnd = url.size();
    for (const QChar end : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const int at = url.indexOf(end, authorityStart);
        if (at >= 0)
            authorityEnd = qMin(authorityEnd, at);
    }
    const int userInfoEnd = url.lastIndexOf(QLatin1Char('@'), authorityEnd - 1);
    if (userInfoEnd < authorityStart)
        return url;
    const int colon = url.indexOf(QLatin1Char(':'), authorityStart);
    if (colon < 0 || colon > userInfoEnd)
        return url;
    return url.left(colon) + url.mid(userInfoEnd);
}

Runner::Runner(const Options &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_printer(options.progress)
{
    connect(&m_fetcher, &RemoteFetcher::sigProgress, &m_printer, &ProgressPrinter::update);
}

void Runner::next()
{
    if (m_signal)
        return;
    if (m_index == m_options.urls.size()) {
        QCoreApplication::exit(m_status);
        return;
    }
    const QString url = m_options.urls.at(m_index++);
    const int status = exitStatusFor(m_options.text ? fetchText(url) : download(url));
    if (m_status == Success)
        m_status = status;
    if (!m_signal)
        QTimer::singleShot(0, this, &Runner::next);
}

// Leaving every event loop ends a running call: it returns TransferError
// with what arrived so far, and the application's loop ends after it. This
// is the way the library documents for a host to cut a call short.
void Runner::interrupt(int signalNumber)
{
    m_signal = signalNumber;
    QCoreApplication::exit(128 + signalNumber);
}

void Runner::fail(const QString &url, const QString &text)
{
    m_printer.endLine();
    printError(QStringLiteral("%1: %2").arg(withoutPassword(url), m_signal ? Texts::interrupted(m_signal) : text));
}

int Runner::fetchText(const QString &url)
{
    QString info;
    const int result = m_fetcher.downloadInfo(info, url);
    if (result == RemoteFetcher::Success) {
        const QByteArray utf8 = info.toUtf8();
        std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout);
        std::fflush(stdout);
    } else {
        // A time-out leaves info as it was, so that text is ours.
        fail(url, result == RemoteFetcher::TimedOut ? Texts::timedOut(true) : info);
    }
    return result;
}

int Runner::download(const QString &url)
{
    QString name = m_options.outputName;
    if (name.isEmpty())
        name = m_options.randomName ? m_fetcher.getRandomName() : m_fetcher.getNameByUrl(url);
    // Joined as the library joins it, so that a removal hits the file it wrote.
    const QString path = m_options.directory + QLatin1Char('/') + name;
    // The library refuses some calls before it opens the target (a scheme
    // other than http or https): a file it never opened may be someone's, and
    // its modification time tells, since opening truncates it.
    const QFileInfo before(path);
    const QDateTime untouched = before.exists() ? before.lastModified() : QDateTime();
    QString message;
    m_printer.start(name);
    const int result = m_fetcher.downloadFile(name, url, m_options.directory, message);
    if (result == RemoteFetcher::Success) {
        m_printer.finish(path);
        return result;
    }
    fail(url, result == RemoteFetcher::TimedOut ? Texts::timedOut(false) : message);
    // A file that could not be opened was never written either.
    if (result != RemoteFetcher::FileOpenError && !(untouched.isValid() && QFileInfo(path).lastModified() == untouched))
        dropPartial(path);
    return result;
}

// A failed download's file holds an error page or a cut body, which a script
// checking for the file would take as the download. Only a regular file is
// removed: the target may be a device such as /dev/null, or a link whose
// target this tool did not create.
void Runner::dropPartial(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.isSymLink())
        return;
    if (m_options.keepPartial) {
        if (m_signal)
            printError(Texts::keptPartial(path));
        return;
    }
    QFile file(path);
    if (!file.remove())
        printError(Texts::cannotRemove(path, file.errorString()));
}
