// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "runner.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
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
    std::fprintf(stderr, "remotefetch: %s\n", qPrintable(text));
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
    if (m_index == m_options.urls.size()) {
        QCoreApplication::exit(m_status);
        return;
    }
    const QString url = m_options.urls.at(m_index++);
    const int status = exitStatusFor(m_options.text ? fetchText(url) : download(url));
    if (m_status == Success)
        m_status = status;
    QTimer::singleShot(0, this, &Runner::next);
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
        // A time-out leaves info as it was, so the text is ours.
        printError(QStringLiteral("%1: %2").arg(
            url, result == RemoteFetcher::TimedOut ? QStringLiteral("Connection time out.") : info));
    }
    return result;
}

int Runner::download(const QString &url)
{
    QString name = m_options.outputName;
    if (name.isEmpty())
        name = m_options.randomName ? m_fetcher.getRandomName() : m_fetcher.getNameByUrl(url);
    QString message;
    m_printer.start(name);
    const int result = m_fetcher.downloadFile(name, url, m_options.directory, message);
    if (result == RemoteFetcher::Success)
        m_printer.finish(QDir(m_options.directory).filePath(name));
    else
        printError(QStringLiteral("%1: %2").arg(url, message));
    return result;
}
