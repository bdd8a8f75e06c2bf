// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#ifndef WINDOWSNAME_H
#define WINDOWSNAME_H

#include <QtCore/QString>

// Whether Windows would open something else than fileName says: a ':' (an
// NTFS stream such as "a.bin:x", or a drive prefix), a component that ends in
// a dot or a space (Windows drops them: "a.bin." is a.bin), or a reserved
// device name, with any extension and in any case ("con.txt", "COM1.bin",
// "Aux .log", "CONIN$"). Each component of fileName counts, whichever
// separator divides them. In the device namespace (directory "\\." or "//.")
// a name is taken as the device it deliberately names, and nothing counts. A
// plain function, so that its table is tested on every platform; the library
// applies it on Windows.
bool windowsAltersName(const QString &directory, const QString &fileName);

// Whether Windows opens a device for this one name component: a reserved
// device name, with any extension, in any case and with spaces before the
// dot ("nul .txt"). remotefetch applies the same rule to its final names.
bool isWindowsDeviceName(const QString &component);

#endif // WINDOWSNAME_H
