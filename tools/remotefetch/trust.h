// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#ifndef TRUST_H
#define TRUST_H

#include <QtCore/QStringList>

// The certificate authorities the tool's HTTPS connections trust.
namespace Trust {

// Adds the PEM certificates in each file to the system's authorities for
// every connection of the process. Returns an empty string, or what is
// wrong with a file.
QString addAuthorities(const QStringList &files);

} // namespace Trust

#endif // TRUST_H
