// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#ifndef PARALLELRUNNER_H
#define PARALLELRUNNER_H

#include "runner.h"

#include <QtCore/QObject>
#include <QtCore/QTimer>
#include <QtCore/QVector>

class QThread;
class Worker;

// Runs the URLs on -P worker threads, each with its own Runner: the same
// download code, files and messages as one at a time. The main thread hands
// out the URLs in order, collects the statuses, and on a terminal keeps one
// summary line at the bottom, under the lines each download prints. Exits the
// application with the status of the first URL (in the order given) that
// failed, once every thread has ended.
class ParallelRunner : public QObject
{
    Q_OBJECT

public:
    explicit ParallelRunner(const Options &options, QObject *parent = nullptr);
    ~ParallelRunner() override;

    void start();
    // Stops every worker's download and the URLs still to come; the tool
    // ends once each worker has cleaned up.
    void interrupt(int interruption);
    int interruptedBy() const { return m_interruption; }
    void terminalResized() { drawStatus(); }

private:
    void handOut(int worker);
    void finished(int worker, int index, int status);
    void progress(int worker, qint64 bytesReceived);
    void threadEnded(int id);
    void drawStatus();

    const Options m_options;
    QVector<QThread *> m_threads;
    QVector<Worker *> m_workers;
    QVector<int> m_statuses; // per URL, -1 until it has run
    QVector<qint64> m_received; // per worker, of its running download
    qint64 m_doneBytes = 0;
    int m_next = 0;
    int m_done = 0;
    int m_failed = 0;
    int m_running = 0;
    int m_ended = 0;
    int m_interruption = 0;
    QTimer m_redraw;
};

#endif // PARALLELRUNNER_H
