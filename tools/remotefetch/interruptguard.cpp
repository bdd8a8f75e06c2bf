// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

// The part of platform.h's InterruptGuard that is the same everywhere: the
// guards that are there, and what the fallback does with them. When it runs
// is the platform's (platform_posix.cpp, platform_windows.cpp).

#include "platform.h"

#include <QtCore/QList>

#include <mutex>

namespace Platform {

// Held by the fallback from the moment it acts until the process ends, so
// that a guarded thread that comes back from its call meanwhile stops at
// its guard's end (or at a Hold) and touches nothing the cleanup works on.
static std::mutex s_mutex;
static QList<InterruptGuard *> s_guards;

InterruptGuard::InterruptGuard(const QByteArray &text, Cleanup cleanup)
    : m_text(text)
    , m_cleanup(std::move(cleanup))
{
    const std::lock_guard<std::mutex> lock(s_mutex);
    s_guards.append(this);
}

InterruptGuard::~InterruptGuard()
{
    const std::lock_guard<std::mutex> lock(s_mutex);
    s_guards.removeOne(this);
}

InterruptGuard::Hold::Hold()
{
    s_mutex.lock();
}

InterruptGuard::Hold::~Hold()
{
    s_mutex.unlock();
}

void InterruptGuard::actOnRemaining(int interruption)
{
    s_mutex.lock();
    if (s_guards.isEmpty()) {
        s_mutex.unlock();
        return;
    }
    QByteArray text;
    for (InterruptGuard *guard : qAsConst(s_guards)) {
        text += guard->m_text + InterruptWatcher::name(interruption).toLocal8Bit() + '\n';
        if (guard->m_cleanup)
            text += guard->m_cleanup().toLocal8Bit();
    }
    InterruptWatcher::endNow(interruption, text); // with the lock held: nothing moves again
}

} // namespace Platform
