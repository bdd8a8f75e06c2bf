// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#ifndef RUNNER_H
#define RUNNER_H

#include "printable.h"
#include "progressprinter.h"
#include "temporaryfile.h"

#include <remotefetcher.h>

#include <QtCore/QObject>
#include <QtCore/QStringList>

enum ExitStatus {
    Success = 0,
    NetworkError = 1, // TransferError: connection, TLS, HTTP status, or a failed write
    UsageError = 2,
    TimedOut = 3,
    CannotOpen = 4, // FileOpenError, or the tool's own check of the target
};

// Prints "remotefetch: text" on standard error, text made printable().
void printError(const QString &text);

struct Options
{
    QStringList urls;
    QString directory;
    QString outputPath; // -o: a path of its own, "-" for standard output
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

    // Where a URL is saved when no -o is given: the directory joined with the
    // name, as the library joins them.
    static QString derivedPath(const Options &options, const QString &url);

    void next();
    // Stops at once: the running call, if any, and the URLs still to come.
    void interrupt(int interruption);
    // The interruption that stopped the run, or 0.
    int interruptedBy() const { return m_interruption; }
    void terminalResized() { m_printer.redraw(); }

private:
    int fetchText(const QString &url);
    int download(const QString &url);
    int downloadToStandardOutput(const QString &url);
    int downloadReplacing(const QString &url, const QString &path, const QString &label, bool named);
    int downloadDirectly(const QString &url, QFile &device, const QString &shownAs, const QString &label);
    void fail(const QString &url, const QString &text);
    void discard(TemporaryFile &temporary, const QString &path, int result);
    QByteArray interruptedText(const QString &url) const;

    const Options m_options;
    RemoteFetcher m_fetcher;
    ProgressPrinter m_printer;
    int m_index = 0;
    int m_status = Success;
    int m_interruption = 0;
};

#endif // RUNNER_H
