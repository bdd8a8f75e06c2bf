// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "parallelrunner.h"

#include "console.h"
#include "texts.h"
#include "worker.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

ParallelRunner::ParallelRunner(const Options &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_statuses(options.urls.size(), -1)
{
    const int count = qMin(options.parallel, int(options.urls.size()));
    // The workers print whole lines only; the summary line is this runner's.
    Options workerOptions = options;
    if (workerOptions.progress == ProgressPrinter::Live)
        workerOptions.progress = ProgressPrinter::SummaryOnly;
    m_received.fill(0, count);
    for (int id = 0; id < count; ++id) {
        auto *thread = new QThread(this);
        auto *worker = new Worker(workerOptions, id);
        worker->moveToThread(thread);
        connect(thread, &QThread::finished, this, [this, id] { threadEnded(id); });
        connect(worker, &Worker::finished, this, &ParallelRunner::finished);
        connect(worker, &Worker::progress, this, &ParallelRunner::progress);
        m_threads.append(thread);
        m_workers.append(worker);
    }
    m_redraw.setInterval(200);
    connect(&m_redraw, &QTimer::timeout, this, &ParallelRunner::drawStatus);
}

// A QThread must not be destroyed while it runs.
ParallelRunner::~ParallelRunner()
{
    for (int id = 0; id < m_threads.size(); ++id) {
        m_threads.at(id)->quit();
        m_threads.at(id)->wait();
        delete m_workers.at(id);
    }
}

void ParallelRunner::start()
{
    for (int id = 0; id < m_threads.size(); ++id) {
        m_threads.at(id)->start();
        handOut(id);
    }
    if (m_options.progress == ProgressPrinter::Live) {
        drawStatus();
        m_redraw.start();
    }
}

// The next URL to a worker that is free, or its thread's end when none is left.
void ParallelRunner::handOut(int id)
{
    Worker *worker = m_workers.at(id);
    if (m_interruption || m_next == m_options.urls.size()) {
        m_threads.at(id)->quit();
        return;
    }
    const int index = m_next++;
    ++m_running;
    QMetaObject::invokeMethod(
        worker, [worker, index] { worker->fetch(index); }, Qt::QueuedConnection);
}

void ParallelRunner::finished(int id, int index, int status)
{
    m_statuses[index] = status;
    --m_running;
    ++m_done;
    if (status != Success)
        ++m_failed;
    m_doneBytes += m_received.at(id);
    m_received[id] = 0;
    handOut(id);
}

void ParallelRunner::progress(int id, qint64 bytesReceived)
{
    m_received[id] = bytesReceived;
}

// A queued call reaches a worker even inside the library's call, whose loop
// runs it; the worker then leaves its thread's loops from there.
void ParallelRunner::interrupt(int interruption)
{
    if (m_interruption)
        return;
    m_interruption = interruption;
    for (Worker *worker : qAsConst(m_workers)) {
        if (!worker)
            continue;
        QMetaObject::invokeMethod(
            worker, [worker, interruption] { worker->interrupt(interruption); }, Qt::QueuedConnection);
    }
}

void ParallelRunner::threadEnded(int id)
{
    // Deleted here, once its thread has ended for good (what the worker's
    // calls released went with the thread's last deferred deletions), so
    // that the main thread never posts to a worker that is gone.
    m_threads.at(id)->wait();
    delete m_workers.at(id);
    m_workers[id] = nullptr;
    if (++m_ended < m_threads.size())
        return;
    m_redraw.stop();
    Console::setStatus(QString(), 0);
    int status = Success;
    for (const int each : qAsConst(m_statuses)) {
        if (each > 0) {
            status = each;
            break;
        }
    }
    QCoreApplication::exit(m_interruption ? 1 : status);
}

void ParallelRunner::drawStatus()
{
    if (m_options.progress != ProgressPrinter::Live || m_ended == m_threads.size())
        return;
    qint64 bytes = m_doneBytes;
    for (const qint64 each : qAsConst(m_received))
        bytes += each;
    const QString failed = m_failed > 0 ? Texts::parallelFailed.arg(QString::number(m_failed)) : QString();
    Console::setStatus(Texts::parallelStatus.arg(QString::number(m_done), QString::number(m_options.urls.size()),
                                                 QString::number(m_running), failed,
                                                 ProgressPrinter::humanBytes(double(bytes))),
                       ProgressPrinter::lineWidth());
}
