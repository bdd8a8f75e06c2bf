// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#ifndef REMOTEFETCHER_EXPORT_H
#define REMOTEFETCHER_EXPORT_H

#include <QtCore/qglobal.h>

// The same header serves the library's own build and its hosts, on ELF and on
// Windows DLLs alike.
#if defined(REMOTEFETCHER_BUILDING_LIBRARY)
#define REMOTEFETCHER_EXPORT Q_DECL_EXPORT
#else
#define REMOTEFETCHER_EXPORT Q_DECL_IMPORT
#endif

#endif // REMOTEFETCHER_EXPORT_H
