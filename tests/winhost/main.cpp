// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

// A console host as a Windows application would write it: one download into
// DIRECTORY/NAME, then the result code and the message on two lines.
//   winhost [--in-worker] [--ca PEM | --trust-in-store PEM] URL DIRECTORY NAME
// --ca adds a private CA to Qt's default TLS configuration, as the library
// asks of hosts; --trust-in-store adds it to the user's Windows ROOT store
// (the one every program trusts) instead. --in-worker downloads on a worker
// thread instead: a worker object's slot, run as the thread starts, downloads
// with a fetcher of its own and quits the thread, and the host exits once the
// thread has ended.
#include <remotefetcher.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>

#include <cstdio>

#include <windows.h>

#include <wincrypt.h> // after windows.h, which it needs

static bool trustInStore(const QSslCertificate &ca)
{
    const HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
    if (!store)
        return false;
    const QByteArray der = ca.toDer();
    const bool added
        = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, reinterpret_cast<const BYTE *>(der.constData()),
                                           DWORD(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    CertCloseStore(store, 0);
    return added;
}

static int download(const QStringList &args)
{
    RemoteFetcher fetcher;
    QString message;
    const int result = fetcher.downloadFile(args.at(3), args.at(1), args.at(2), message);
    std::printf("%d\n%s\n", result, message.toUtf8().constData());
    std::fflush(stdout);
    return result;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    const bool inWorker = args.removeAll(QStringLiteral("--in-worker")) > 0;
    if (args.size() == 6 && (args.at(1) == QLatin1String("--ca") || args.at(1) == QLatin1String("--trust-in-store"))) {
        const QList<QSslCertificate> ca = QSslCertificate::fromPath(args.at(2));
        if (ca.isEmpty())
            return 2;
        if (args.at(1) == QLatin1String("--ca")) {
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            configuration.setCaCertificates(configuration.caCertificates() + ca);
            QSslConfiguration::setDefaultConfiguration(configuration);
        } else if (!trustInStore(ca.first())) {
            return 2;
        }
        args.removeAt(1);
        args.removeAt(1);
    }
    if (args.size() != 4)
        return 2;
    if (inWorker) {
        QThread worker;
        QObject job;
        job.moveToThread(&worker);
        QObject::connect(&worker, &QThread::started, &job, [&] {
            download(args);
            QThread::currentThread()->quit();
        });
        QObject::connect(&worker, &QThread::finished, &app, &QCoreApplication::quit);
        worker.start();
        app.exec();
        worker.wait();
        return 0;
    }
    QTimer::singleShot(0, [&] {
        download(args);
        QCoreApplication::quit();
    });
    app.exec();
    return 0;
}
