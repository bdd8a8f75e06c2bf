// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#ifndef WINDOWSNAMES_H
#define WINDOWSNAMES_H

#include <QtCore/QString>

// How Windows treats file names, as plain string rules that build and are
// tested on every platform; platform_windows.cpp applies them.
namespace WindowsNames {

// Why Windows would not save a file under name as it stands, or an empty
// string: it drops a trailing dot or space, opens a device for a reserved
// name with or without an extension (CON, PRN, AUX, NUL, COM1-COM9,
// LPT1-LPT9, CONIN$, CONOUT$), reads ':' as a stream or drive and '\' as a
// directory, and refuses control characters and < > " | ? *.
QString problem(const QString &name);

// path in a form in which two paths Windows takes for one file compare
// equal: each character upper-cased on its own, as Windows compares names,
// and the trailing dots and spaces of each part dropped.
QString comparisonKey(const QString &path);

} // namespace WindowsNames

#endif // WINDOWSNAMES_H
