// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "proxies.h"

#include "printable.h"

#include <QtCore/QUrl>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QNetworkProxyFactory>

namespace {

struct Settings
{
    QNetworkProxy http = QNetworkProxy(QNetworkProxy::NoProxy);
    QNetworkProxy https = QNetworkProxy(QNetworkProxy::NoProxy);
    QStringList noProxy;
};

Settings s_settings;

QString variable(const char *lower, const char *upper = nullptr)
{
    QString value = qEnvironmentVariable(lower);
    if (value.isEmpty() && upper)
        value = qEnvironmentVariable(upper);
    return value.trimmed();
}

// "host:port", "http://user:password@host:port/" or "socks5://host:port";
// the port defaults to 1080, as curl's does.
bool parseProxy(const QString &text, QNetworkProxy &proxy)
{
    if (text.isEmpty())
        return true;
    const QUrl url(text.contains(QLatin1String("://")) ? text : QStringLiteral("http://") + text, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    QNetworkProxy::ProxyType type;
    if (scheme == QLatin1String("http"))
        type = QNetworkProxy::HttpProxy;
    else if (scheme == QLatin1String("socks5") || scheme == QLatin1String("socks5h"))
        type = QNetworkProxy::Socks5Proxy;
    else
        return false;
    if (!url.isValid() || url.host().isEmpty())
        return false;
    proxy = QNetworkProxy(type, url.host(), quint16(url.port(1080)), url.userName(), url.password());
    return true;
}

// An entry matches the host itself and, as a domain, every name under it
// (a leading dot changes nothing); a port after the entry is ignored.
bool bypasses(const QString &host)
{
    const QString name = host.toLower();
    for (QString entry : s_settings.noProxy) {
        if (entry == QLatin1String("*"))
            return true;
        if (entry.startsWith(QLatin1Char('[')))
            entry = entry.mid(1, entry.indexOf(QLatin1Char(']')) - 1);
        else if (entry.count(QLatin1Char(':')) == 1)
            entry = entry.section(QLatin1Char(':'), 0, 0);
        while (entry.startsWith(QLatin1Char('.')))
            entry.remove(0, 1);
        if (entry.isEmpty())
            continue;
        if (name == entry || name.endsWith(QLatin1Char('.') + entry))
            return true;
        const QHostAddress address(entry);
        if (!address.isNull() && address.isEqual(QHostAddress(name)))
            return true;
    }
    return false;
}

QNetworkProxy proxyForUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    const QNetworkProxy &proxy = scheme == QLatin1String("https") ? s_settings.https : s_settings.http;
    if (proxy.type() == QNetworkProxy::NoProxy || bypasses(url.host()))
        return QNetworkProxy(QNetworkProxy::NoProxy);
    return proxy;
}

class Factory : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override { return {proxyForUrl(query.url())}; }
};

} // namespace

namespace Proxies {

QString install()
{
    const QString http = variable("http_proxy");
    const QString https = variable("https_proxy", "HTTPS_PROXY");
    if (!parseProxy(http, s_settings.http))
        return QStringLiteral("http_proxy: not a proxy URL: %1").arg(withoutPassword(http));
    if (!parseProxy(https, s_settings.https))
        return QStringLiteral("https_proxy: not a proxy URL: %1").arg(withoutPassword(https));
    for (const QString &entry : variable("no_proxy", "NO_PROXY").split(QLatin1Char(',')))
        s_settings.noProxy.append(entry.trimmed().toLower());
    // Set even without proxies: it also turns off what Qt itself would read
    // from the environment (http_proxy for every scheme).
    QNetworkProxyFactory::setApplicationProxyFactory(new Factory);
    return QString();
}

QString proxyFor(const QString &url)
{
    const QUrl parsed(url, QUrl::TolerantMode);
    // Qt never sends these through a proxy, whatever the factory says.
    const QString host = parsed.host().toLower();
    if (host == QLatin1String("localhost") || host.startsWith(QLatin1String("localhost."))
        || QHostAddress(host).isLoopback())
        return QString();
    const QNetworkProxy proxy = proxyForUrl(parsed);
    if (proxy.type() == QNetworkProxy::NoProxy)
        return QString();
    QUrl shown;
    shown.setScheme(proxy.type() == QNetworkProxy::Socks5Proxy ? QStringLiteral("socks5") : QStringLiteral("http"));
    shown.setHost(proxy.hostName());
    shown.setPort(proxy.port());
    // Built without the user information, and shown as every URL is.
    return withoutPassword(shown.toString());
}

} // namespace Proxies
