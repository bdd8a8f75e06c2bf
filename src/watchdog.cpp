// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "watchdog.h"

Watchdog::Watchdog(int limitMs)
    : m_limitMs(limitMs)
{
    // A coarse timer may fire up to 5 % early; no time-out comes before the full limit.
    setTimerType(Qt::PreciseTimer);
}

void Watchdog::begin()
{
    m_silence.start();
    start(m_limitMs);
}

void Watchdog::dataArrived()
{
    if (running())
        m_silence.start();
}

bool Watchdog::running() const
{
    return isActive() && m_silence.elapsed() < m_limitMs;
}

bool Watchdog::expire()
{
    const qint64 rest = m_limitMs - m_silence.elapsed();
    if (rest > 0) {
        start(int(rest));
        return false;
    }
    stop();
    return true;
}
