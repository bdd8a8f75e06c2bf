// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "windowsnames.h"

#include "texts.h"
#include "windowsname.h"

#include <QtCore/QStringList>

// The part of a name Windows matches against its device names, as the
// message shows it: up to the first dot, less trailing spaces.
static QString deviceStem(const QString &name)
{
    QString stem = name.section(QLatin1Char('.'), 0, 0);
    while (stem.endsWith(QLatin1Char(' ')))
        stem.chop(1);
    return stem.toUpper();
}

namespace WindowsNames {

QString problem(const QString &name)
{
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        return Texts::trailingDotOrSpace;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || QStringLiteral(":\\<>\"|?*").contains(c))
            return Texts::reservedCharacter.arg(QString(c));
    }
    if (isWindowsDeviceName(name))
        return Texts::deviceName.arg(deviceStem(name));
    return QString();
}

QString comparisonKey(const QString &path)
{
    QStringList parts = path.split(QLatin1Char('/'));
    for (QString &part : parts) {
        while (part.endsWith(QLatin1Char('.')) || part.endsWith(QLatin1Char(' ')))
            part.chop(1);
        for (QChar &c : part)
            c = c.toUpper();
    }
    return parts.join(QLatin1Char('/'));
}

} // namespace WindowsNames
