// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "signalwatcher.h"

#include <QtCore/QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

// One pipe for the process: a signal handler cannot find an object.
static int s_pipe[2] = {-1, -1};

static void onSignal(int signalNumber)
{
    const int savedErrno = errno; // the interrupted code may be about to read errno
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Nothing to do if the pipe is full: the watcher has signals to read anyway.
    [[maybe_unused]] const ssize_t written = ::write(s_pipe[1], &byte, 1);
    errno = savedErrno;
}

SignalWatcher::SignalWatcher(QObject *parent)
    : QObject(parent)
{
    if (::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        qFatal("remotefetch: cannot create the signal pipe");
    m_notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalWatcher::readPipe);
}

// The default actions come back first: a handler must never write to a
// descriptor number that is closed here and may be reused.
SignalWatcher::~SignalWatcher()
{
    for (const int signalNumber : qAsConst(m_watched))
        std::signal(signalNumber, SIG_DFL);
    delete m_notifier;
    ::close(s_pipe[0]);
    ::close(s_pipe[1]);
    s_pipe[0] = s_pipe[1] = -1;
}

void SignalWatcher::watch(int signalNumber, bool once)
{
    // An ignored signal stays ignored: a shell starts background jobs so that
    // a Ctrl-C meant for the foreground does not reach them.
    struct sigaction current = {};
    if (::sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
        return;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART: a signal must not make an unrelated read or write fail with EINTR.
    action.sa_flags = SA_RESTART | (once ? SA_RESETHAND : 0);
    ::sigaction(signalNumber, &action, nullptr);
    m_watched.append(signalNumber);
}

void SignalWatcher::readPipe()
{
    unsigned char byte;
    while (::read(s_pipe[0], &byte, 1) == 1)
        Q_EMIT caught(byte);
}
