// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#ifndef WORKER_H
#define WORKER_H

#include "runner.h"

#include <QtCore/QObject>

// One thread's downloads in a parallel run. Created on the main thread and
// moved to its own; its Runner, and with it its RemoteFetcher, is created on
// that thread. Every call arrives queued, so the thread's event loop runs
// between two downloads and what a call released is gone before the next.
class Worker : public QObject
{
    Q_OBJECT

public:
    Worker(const Options &options, int id);

    // Both run on the worker's thread (queued from the main thread).
    void fetch(int index);
    // Stops the running download, if any, and the thread's event loop.
    void interrupt(int interruption);

Q_SIGNALS:
    void finished(int id, int index, int status);
    void progress(int id, qint64 bytesReceived);

private:
    Runner *runner();

    const Options m_options;
    const int m_id;
    Runner *m_runner = nullptr;
};

#endif // WORKER_H
