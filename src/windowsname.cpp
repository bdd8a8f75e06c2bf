// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "windowsname.h"

#include <QtCore/QRegularExpression>

// The part before the first dot names the device, once Windows has dropped
// the spaces that end it: "con .txt" is CON. COM and LPT take 1 to 9 and the
// superscript digits.
bool isWindowsDeviceName(const QString &component)
{
    static const QRegularExpression device(
        QStringLiteral(
            "^(CON|PRN|AUX|NUL|COM[1-9\\x{b9}\\x{b2}\\x{b3}]|LPT[1-9\\x{b9}\\x{b2}\\x{b3}]|CONIN\\$|CONOUT\\$)"
            " *$"),
        QRegularExpression::CaseInsensitiveOption);
    return device.match(component.section(QLatin1Char('.'), 0, 0)).hasMatch();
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
