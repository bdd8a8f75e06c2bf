// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "trust.h"

#include <QtCore/QFile>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>

namespace Trust {

QString addAuthorities(const QStringList &files)
{
    QList<QSslCertificate> added;
    for (const QString &name : files) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("%1: %2").arg(name, file.errorString());
        const QList<QSslCertificate> certificates = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
        if (certificates.isEmpty())
            return QStringLiteral("%1: no PEM certificate in the file").arg(name);
        added += certificates;
    }
    if (added.isEmpty())
        return QString();
    // Setting the list turns off the loading of the system's authorities on
    // demand, so they are read here and kept.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(QSslConfiguration::systemCaCertificates() + added);
    QSslConfiguration::setDefaultConfiguration(configuration);
    return QString();
}

} // namespace Trust
