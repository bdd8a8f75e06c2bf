// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#ifndef REDIRECTCHAIN_H
#define REDIRECTCHAIN_H

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUrl>

// The redirects of one download, from its first URL on: decides whether the
// next one is followed and with which URL. Only http: and https: targets, never
// from https: to http:, at most a given number of hops, no URL twice; the
// user name and password of the URL go along only while scheme, host and
// port stay the same.
class RedirectChain
{
public:
    RedirectChain(const QString &firstUrl, int maxRedirects);

    // The URL currently asked for.
    QString current() const { return m_current; }

    // Follows a redirect to target (an absolute URL, as the library gives it).
    // Returns an empty string and makes the target current, or the reason it
    // is not followed.
    QString follow(const QString &target);

private:
    static QString key(const QUrl &url);

    QString m_current;
    QSet<QString> m_seen;
    int m_maxRedirects;
    int m_hops = 0;
};

#endif // REDIRECTCHAIN_H
