// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#ifndef RUNNER_H
#define RUNNER_H

#include "progressprinter.h"

#include <remotefetcher.h>

#include <QtCore/QObject>
#include <QtCore/QStringList>

enum ExitStatus {
    Success = 0,
    NetworkError = 1, // TransferError: connection, TLS, HTTP status, or a failed write
    UsageError = 2,
    TimedOut = 3,
    CannotOpen = 4, // FileOpenError
};

// Prints "remotefetch: text" on standard error.
void printError(const QString &text);

// The URL as given, less any password, for the tool's own texts.
QString withoutPassword(const QString &url);

struct Options
{
    QStringList urls;
    QString directory;
    QString outputName;
    bool randomName = false;
    bool text = false;
    bool keepPartial = false;
    ProgressPrinter::Mode progress = ProgressPrinter::SummaryOnly;
};

// Runs one URL per pass of the event loop, so that what each call releases
// with deleteLater is gone before the next call starts. Exits the
// application with the first failure's status when all are done.
class Runner : public QObject
{
    Q_OBJECT

public:
    explicit Runner(const Options &options, QObject *parent = nullptr);

    void next();
    // Stops at once: the running call, if any, and the URLs still to come.
    void interrupt(int signalNumber);
    // The signal that interrupted the run, or 0.
    int interruptedBy() const { return m_signal; }
    void terminalResized() { m_printer.redraw(); }

private:
    int fetchText(const QString &url);
    int download(const QString &url);
    void fail(const QString &url, const QString &text);
    void dropPartial(const QString &path);

    const Options m_options;
    RemoteFetcher m_fetcher;
    ProgressPrinter m_printer;
    int m_index = 0;
    int m_status = Success;
    int m_signal = 0;
};

#endif // RUNNER_H
