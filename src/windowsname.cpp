// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "windowsname.h"

#include <QtCore/QStringList>

// The part before the first dot names the device, once Windows has dropped
// the spaces that end it: "con .txt" is CON. COM and LPT take 1 to 9 and the
// superscript digits. Compared by hand, not with a regular expression: a match
// on a worker thread leaves Qt 6 a thread-local to destroy as the thread ends,
// and a 64-bit mingw Qt 6 crashes there.
bool isWindowsDeviceName(const QString &component)
{
    QString name = component.section(QLatin1Char('.'), 0, 0);
    while (name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    for (const char *device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
        if (name.compare(QLatin1String(device), Qt::CaseInsensitive) == 0)
            return true;
    }
    if (name.size() != 4
        || (!name.startsWith(QLatin1String("COM"), Qt::CaseInsensitive)
            && !name.startsWith(QLatin1String("LPT"), Qt::CaseInsensitive)))
        return false;
    const char16_t digit = name.at(3).unicode();
    return (digit >= u'1' && digit <= u'9') || digit == 0xb9 || digit == 0xb2 || digit == 0xb3;
}

bool windowsAltersName(const QString &directory, const QString &fileName)
{
    QString namespacePart = directory;
    namespacePart.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (namespacePart == QLatin1String("//.") || namespacePart == QLatin1String("//./"))
        return false;
    if (fileName.contains(QLatin1Char(':')))
        return true;
    QString separated = fileName;
    separated.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList components = separated.split(QLatin1Char('/'));
    for (const QString &component : components) {
        if (component.endsWith(QLatin1Char('.')) && component != QLatin1String(".") && component != QLatin1String(".."))
            return true;
        if (component.endsWith(QLatin1Char(' ')) || isWindowsDeviceName(component))
            return true;
    }
    return false;
}
