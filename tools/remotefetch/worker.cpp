// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "worker.h"

#include <QtCore/QThread>

Worker::Worker(const Options &options, int id)
    : m_options(options)
    , m_id(id)
{
}

// Made on first use, so on the worker's thread, and a child of the worker,
// so deleted with it on that thread.
Runner *Worker::runner()
{
    if (!m_runner) {
        m_runner = new Runner(m_options, this);
        connect(m_runner, &Runner::progress, this,
                [this](qint64 bytesReceived, qint64) { Q_EMIT progress(m_id, bytesReceived); });
    }
    return m_runner;
}

void Worker::fetch(int index)
{
    const int status = runner()->fetch(index);
    Q_EMIT finished(m_id, index, status);
}

void Worker::interrupt(int interruption)
{
    runner()->interrupt(interruption);
}
