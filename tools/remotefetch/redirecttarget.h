// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#ifndef REDIRECTTARGET_H
#define REDIRECTTARGET_H

#include <QtCore/QString>

// Where a 3xx answer points, read from the library's documented text for it:
// "The server redirects (302) to URL; redirects are not followed." or, with no
// Location, "The server answered with status 304 and no Location; redirects
// are not followed." This is the one place that reads those texts.
struct RedirectTarget
{
    int status = 0; // 0: the text is not a redirect's
    QString url; // absolute, as the library made it; empty without a Location

    bool isRedirect() const { return status != 0; }

    static RedirectTarget fromMessage(const QString &message);
};

#endif // REDIRECTTARGET_H
