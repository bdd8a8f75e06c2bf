// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#ifndef WATCHDOG_H
#define WATCHDOG_H

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>

// A call's watchdog: it fires once its limit has passed since begin() or since
// the last dataArrived(), whichever is later. An arrival only notes the time;
// when the timer comes due early for that, it waits out the rest. Starting the
// timer anew for every piece of body cost a thread each time under wine: a
// precise timer on Windows is a multimedia timer, and wine's timer thread ends
// whenever its last timer is killed (388 threads for one download of 1 GiB over
// HTTP; bench/notes.md).
class Watchdog : public QTimer
{
public:
    explicit Watchdog(int limitMs);

    void begin();

    // Data arrived, so the silence starts again; but a watchdog that has
    // fired, or is due to, stays so.
    void dataArrived();

    // Running and not yet due. A watchdog that has fired has stopped itself;
    // one that is overdue will fire in this pass of the loop, and counts as fired.
    bool running() const;

    // On the timer's time-out: whether the silence has lasted the limit, and
    // the watchdog has stopped; if not, it waits for the rest.
    bool expire();

private:
    const int m_limitMs;
    QElapsedTimer m_silence;
};

#endif // WATCHDOG_H
