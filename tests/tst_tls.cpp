// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "fetchermembers.h"
#include "httpserver.h"
#include "remotefetcher.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslError>
#include <QtNetwork/QSslSocket>
#include <QtTest/QTest>

Q_DECLARE_METATYPE(HttpServer::Script)

// HTTPS against the loopback server: the certificate is verified against the
// default TLS configuration, which is where a host adds its own CAs.
class tst_Tls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void verification_data();
    void verification();
    void bodies_data();
    void bodies();
    void closeAtOnce_data();
    void closeAtOnce();

private:
    QSslConfiguration m_systemDefault;
};

void tst_Tls::initTestCase()
{
    if (!QSslSocket::supportsSsl())
        QFAIL("the network library has no TLS support on this machine");
    m_systemDefault = QSslConfiguration::defaultConfiguration();
}

void tst_Tls::cleanup()
{
    QSslConfiguration::setDefaultConfiguration(m_systemDefault);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_Tls::verification_data()
{
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<bool>("trustTestCa");
    QTest::addColumn<RemoteFetcher::Result>("result");
    QTest::addColumn<QList<int>>("causes"); // the QSslError::SslError values the text and outcome name

    QTest::newRow("issued by trusted CA") << "server" << true << RemoteFetcher::Success << QList<int>();
#ifdef Q_OS_WIN
    // Schannel checks the chain against the system's stores, whatever Qt's
    // configuration lists, and under wine-run.sh the test CA is in the ROOT
    // store: trusted there, it is trusted.
    QTest::newRow("CA only in the Windows ROOT store") << "server" << false << RemoteFetcher::Success << QList<int>();
#else
    QTest::newRow("CA not trusted") << "server" << false << RemoteFetcher::TransferError
                                    << QList<int>{QSslError::UnableToGetLocalIssuerCertificate,
                                                  QSslError::UnableToVerifyFirstCertificate};
#endif
#ifdef Q_OS_WIN
    // Qt's Schannel backend names the root that is not trusted, and calls
    // no certificate self-signed that is a CA, as this one is.
    const QList<int> selfSigned{QSslError::CertificateUntrusted};
#else
    const QList<int> selfSigned{QSslError::SelfSignedCertificate};
#endif
    QTest::newRow("self-signed") << "untrusted" << true << RemoteFetcher::TransferError << selfSigned;
    QTest::newRow("for another host name")
        << "otherhost" << true << RemoteFetcher::TransferError << QList<int>{QSslError::HostNameMismatch};
    QTest::newRow("expired") << "expired" << true << RemoteFetcher::TransferError
                             << QList<int>{QSslError::CertificateExpired};
}

void tst_Tls::verification()
{
    QFETCH(QString, certificate);
    QFETCH(bool, trustTestCa);
    QFETCH(RemoteFetcher::Result, result);
    QFETCH(QList<int>, causes);

    if (trustTestCa)
        HttpServer::trustTestCa();
    // Over a megabyte, so that the file gets it in several batches.
    const QByteArray body(1200000, 'z');
    HttpServer server(HttpServer::Script().send(HttpServer::response(body)));
    server.useTls(certificate);
    QVERIFY(server.url().startsWith(QStringLiteral("https://")));

    QTemporaryDir dir;
    RemoteFetcher fetcher;
    QString message = QStringLiteral("untouched");
    RemoteFetcher::Outcome outcome;
    QCOMPARE(fetcher.downloadFile(QStringLiteral("t.bin"), server.url(), dir.path(), message, &outcome), int(result));
    QCOMPARE(outcome.tlsErrors(), causes);
    QFile file(dir.filePath(QStringLiteral("t.bin")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString info = QStringLiteral("untouched");
    QCOMPARE(fetcher.downloadInfo(info, server.url()), int(result));

    if (result == RemoteFetcher::Success) {
        QCOMPARE(message, QStringLiteral("untouched"));
        QCOMPARE(file.readAll(), body);
        QCOMPARE(info, QString::fromLatin1(body));
        QCOMPARE(server.requestCount(), 2);
    } else {
        // The network library's own TLS text, with each cause the TLS layer
        // reported (Qt 5 names none), and the file created before the
        // handshake is kept empty.
        QVERIFY2(message.startsWith(QStringLiteral("SSL handshake failed")), qPrintable(message));
        for (const int cause : causes) {
            const QString named = QSslError(QSslError::SslError(cause)).errorString();
            QVERIFY2(message.count(named) == 1, qPrintable(message));
        }
        QCOMPARE(outcome.failure(), RemoteFetcher::Outcome::Tls);
        QCOMPARE(outcome.networkError(), int(QNetworkReply::SslHandshakeFailedError));
        QCOMPARE(info, message);
        QCOMPARE(file.size(), 0);
        QCOMPARE(server.requestCount(), 0);
    }
}

// Over HTTPS the reply hands the body on in small pieces that the file gets
// in batches: the whole body in order, the last partial batch included, and
// on a cut exactly what had arrived.
void tst_Tls::bodies_data()
{
    QTest::addColumn<HttpServer::Script>("script");
    QTest::addColumn<RemoteFetcher::Result>("result");
    QTest::addColumn<QByteArray>("fileAfter");

    QByteArray body(3 * 1024 * 1024 + 12345, Qt::Uninitialized);
    for (int i = 0; i < body.size(); ++i)
        body[i] = char('a' + (i * 7) % 26 + (i / 65536) % 3);
    QTest::newRow("several batches") << HttpServer::Script().send(HttpServer::response(body)) << RemoteFetcher::Success
                                     << body;
    QTest::newRow("closed mid-body after 1 500 000 bytes")
        << HttpServer::Script()
               .send(HttpServer::head("200 OK", "Content-Length: 4000000\r\n") + body.left(1500000))
               .pause(100)
               .close()
        << RemoteFetcher::TransferError << body.left(1500000);
}

void tst_Tls::bodies()
{
    QFETCH(HttpServer::Script, script);
    QFETCH(RemoteFetcher::Result, result);
    QFETCH(QByteArray, fileAfter);

    HttpServer::trustTestCa();
    HttpServer server(script);
    server.useTls(QStringLiteral("server"));
    QTemporaryDir dir;
    RemoteFetcher fetcher;
    QString message;
    QCOMPARE(fetcher.downloadFile(QStringLiteral("t.bin"), server.url(), dir.path(), message), int(result));
    QFile file(dir.filePath(QStringLiteral("t.bin")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.size(), qint64(fileAfter.size()));
    QVERIFY(file.readAll() == fileAfter);
}

// A server that closes right after the last byte of a large body, many
// times over: where the TLS backend loses what came just before the close
// (Qt's Schannel one as released), a round ends in -4, never in 0 with less
// than the whole body. A body with a length is told cut by its length; one
// that ends with the connection is refused where the backend is known to
// lose its end.
void tst_Tls::closeAtOnce_data()
{
    QTest::addColumn<QByteArray>("head");

    // One field: Qt 6 cannot tell an answer without any from one whose block it dropped.
    QTest::newRow("no length, ends at close")
        << QByteArray("HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n");
    QTest::newRow("Content-Length") << HttpServer::head("200 OK", "Content-Length: 5000000\r\n");
}

void tst_Tls::closeAtOnce()
{
    QFETCH(QByteArray, head);

    QByteArray body(5000000, Qt::Uninitialized);
    for (int i = 0; i < body.size(); ++i)
        body[i] = char(i * 131 + i / 4099);
    HttpServer::trustTestCa();
    HttpServer server(HttpServer::Script().send(head + body).close());
    server.useTls(QStringLiteral("server"));
    QTemporaryDir dir;
    for (int round = 1; round <= 20; ++round) {
        RemoteFetcher fetcher;
        QString message;
        const int result = fetcher.downloadFile(QStringLiteral("t.bin"), server.url(), dir.path(), message);
        QFile file(dir.filePath(QStringLiteral("t.bin")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        const QByteArray where = "round " + QByteArray::number(round) + ": " + message.toUtf8();
#ifndef Q_OS_WIN
        // Elsewhere the backend keeps what came before the close: every round is whole.
        QVERIFY2(result == RemoteFetcher::Success, where);
#endif
        if (result == RemoteFetcher::Success) {
            QVERIFY2(content == body, where + ", " + QByteArray::number(content.size()) + " bytes");
        } else {
            QVERIFY2(result == RemoteFetcher::TransferError, where);
            QVERIFY2(body.startsWith(content), where);
            QVERIFY2(message.contains(QLatin1String("closed")) || message.contains(QLatin1String("cannot be shown")),
                     where);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

QTEST_GUILESS_MAIN(tst_Tls)
#include "tst_tls.moc"
