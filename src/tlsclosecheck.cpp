// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "tlsclosecheck.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <QtNetwork/QSslSocket>

#include <windows.h>

namespace {

// The symbol that scripts/winqt-patches/qt*-schannel-drain-on-disconnect.patch
// exports from the module that holds the backend.
bool exportsDrainMark(HMODULE module)
{
    return module && GetProcAddress(module, "qt_schannel_drains_on_disconnect");
}

} // namespace

bool tlsMayLoseEndAtClose()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 loads its backends as plugins.
    if (QSslSocket::activeBackend() != QLatin1String("schannel"))
        return false;
    for (const wchar_t *name : {L"qschannelbackend.dll", L"qschannelbackendd.dll"}) {
        if (exportsDrainMark(GetModuleHandleW(name)))
            return false;
    }
    return true;
#else
    // Qt 5 builds its one backend into the network library.
    if (!QSslSocket::sslLibraryVersionString().startsWith(QLatin1String("Secure Channel")))
        return false;
    HMODULE network = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&QSslSocket::staticMetaObject), &network);
    return !exportsDrainMark(network);
#endif
}

#else

bool tlsMayLoseEndAtClose()
{
    return false;
}

#endif
