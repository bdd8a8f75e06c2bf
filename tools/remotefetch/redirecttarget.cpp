// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "redirecttarget.h"

#include <QtCore/QRegularExpression>

// The URL is everything between " to " and the fixed ending, so that a URL
// holding "; redirects are not followed." itself is read whole.
RedirectTarget RedirectTarget::fromMessage(const QString &message)
{
    const QRegularExpression withLocation(
        QStringLiteral("\\AThe server redirects \\((3\\d\\d)\\) to (.+); redirects are not followed\\.\\z"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpression withoutLocation(QStringLiteral(
        "\\AThe server answered with status (3\\d\\d) and no Location; redirects are not followed\\.\\z"));
    RedirectTarget target;
    QRegularExpressionMatch match = withLocation.match(message);
    if (match.hasMatch()) {
        target.status = match.captured(1).toInt();
        target.url = match.captured(2);
        return target;
    }
    match = withoutLocation.match(message);
    if (match.hasMatch())
        target.status = match.captured(1).toInt();
    return target;
}
