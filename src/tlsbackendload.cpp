// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

// Qt 6 on Windows: the TLS backend (a plugin) is loaded on the application's
// thread when the application object is made. A host whose first HTTPS call
// ran on a worker thread, so that the backend was loaded there, crashed in
// Qt6Core as that thread ended (under wine: an access violation in
// pcre2_jit_stack_free_16, the per-thread stack that Qt 6's regular
// expressions leave on a thread that has matched one, and the process then
// never exits): 32-bit Qt 6, 3 of 3 without this load; loaded first on the
// application's thread, it exits.

#include <QtGlobal>

#if defined(Q_OS_WIN) && QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
#include <QtCore/QCoreApplication>
#include <QtNetwork/QSslConfiguration>

namespace {

void loadTlsBackend()
{
    QSslConfiguration::defaultConfiguration();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(loadTlsBackend)
#endif
