// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "redirectchain.h"

#include "printable.h"
#include "texts.h"

namespace {

int portOf(const QUrl &url)
{
    return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() && portOf(a) == portOf(b);
}

} // namespace

RedirectChain::RedirectChain(const QString &firstUrl, int maxRedirects)
    : m_current(firstUrl)
    , m_maxRedirects(maxRedirects)
{
    m_seen.insert(key(QUrl(firstUrl, QUrl::TolerantMode)));
}

// Two spellings of one resource are one: the user information does not count,
// nor an explicit default port.
QString RedirectChain::key(const QUrl &url)
{
    QUrl normal = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment | QUrl::NormalizePathSegments);
    normal.setPort(portOf(url));
    return normal.toString(QUrl::FullyEncoded);
}

QString RedirectChain::follow(const QString &target)
{
    const QUrl from(m_current, QUrl::TolerantMode);
    QUrl to(target, QUrl::TolerantMode);
    const QString scheme = to.scheme().toLower();
    const QString shown = withoutPassword(target);
    if (!to.isValid() || to.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return Texts::redirectNotHttp.arg(shown);
    if (from.scheme().toLower() == QLatin1String("https") && scheme == QLatin1String("http"))
        return Texts::redirectDowngrade.arg(shown);
    if (m_hops >= m_maxRedirects)
        return Texts::tooManyRedirects.arg(QString::number(m_maxRedirects));
    const QString targetKey = key(to);
    if (m_seen.contains(targetKey))
        return Texts::redirectLoop.arg(shown);
    // Credentials are the first server's: on the same origin they go along
    // (the library's text never holds the password), elsewhere they go.
    if (sameOrigin(from, to) && (to.userName().isEmpty() || to.userName() == from.userName()))
        to.setUserInfo(from.userInfo(QUrl::FullyEncoded), QUrl::StrictMode);
    else
        to.setUserInfo(QString());
    m_seen.insert(targetKey);
    ++m_hops;
    m_current = to.toString(QUrl::FullyEncoded);
    return QString();
}
