// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "httpcutbodycheck.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <QtNetwork/QNetworkAccessManager>

#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

// The symbol that scripts/winqt-patches/qt*-http-cut-body.patch exports from
// the network library.
constexpr char Mark[] = "qt_http_reports_cut_body";

bool exportsMark()
{
#ifdef Q_OS_WIN
    HMODULE network = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&QNetworkAccessManager::staticMetaObject), &network);
    return network && GetProcAddress(network, Mark);
#else
    return dlsym(RTLD_DEFAULT, Mark);
#endif
}

} // namespace

bool httpReportsCutBody()
{
    // The network library is linked in, so its answer never changes.
    static const bool reports = exportsMark();
    return reports;
}
