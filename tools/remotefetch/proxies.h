// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#ifndef PROXIES_H
#define PROXIES_H

#include <QtCore/QString>

// Proxies from the environment, read as curl reads them: http_proxy for
// http URLs, https_proxy or HTTPS_PROXY for https URLs, and no_proxy or
// NO_PROXY (a comma list of host names, domain suffixes and addresses, "*"
// for all) for the hosts reached directly. HTTP_PROXY is not read: a CGI
// program gets the client's "Proxy:" header under that name.
namespace Proxies {

// Installs the proxies for every network request of the process. Returns an
// empty string, or what is wrong with a setting.
QString install();

// The proxy a URL goes through, as "http://host:port" without a password,
// or an empty string for a direct connection.
QString proxyFor(const QString &url);

} // namespace Proxies

#endif // PROXIES_H
