// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "windowsnames.h"

#include "texts.h"

#include <QtCore/QStringList>

namespace {

// The part of a name Windows matches against its device names: up to the
// first dot, less trailing spaces ("nul .txt" is NUL too).
QString deviceStem(const QString &name)
{
    QString stem = name.section(QLatin1Char('.'), 0, 0);
    while (stem.endsWith(QLatin1Char(' ')))
        stem.chop(1);
    return stem.toUpper();
}

bool isDevice(const QString &stem)
{
    static const QStringList plain{QStringLiteral("CON"), QStringLiteral("PRN"),    QStringLiteral("AUX"),
                                   QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (plain.contains(stem))
        return true;
    // COM1-COM9 and LPT1-LPT9, and with the superscript digits Windows also reserves.
    static const QString digits = QStringLiteral("123456789\u00b9\u00b2\u00b3");
    return stem.size() == 4 && (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT")))
           && digits.contains(stem.at(3));
}

} // namespace

namespace WindowsNames {

QString problem(const QString &name)
{
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        return Texts::trailingDotOrSpace;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || QStringLiteral(":\\<>\"|?*").contains(c))
            return Texts::reservedCharacter.arg(QString(c));
    }
    const QString stem = deviceStem(name);
    if (isDevice(stem))
        return Texts::deviceName.arg(stem);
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
