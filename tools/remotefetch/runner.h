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
    NetworkError = 1, // -4: connection, TLS, HTTP status, or a failed write
    UsageError = 2,
    TimedOut = 3, // -5
    CannotOpen = 4, // -6
};

void printError(const QString &text);

struct Options
{
    QStringList urls;
    QString directory;
    QString outputName;
    bool randomName = false;
    bool text = false;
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

private:
    int fetchText(const QString &url);
    int download(const QString &url);

    const Options m_options;
    RemoteFetcher m_fetcher;
    ProgressPrinter m_printer;
    int m_index = 0;
    int m_status = Success;
};

#endif // RUNNER_H
