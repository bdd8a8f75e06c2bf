// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

// Which proxy a call goes through. The proxy is a scripted server on
// loopback: it answers a proxied GET for any host itself, so the targets are
// made-up names that nothing resolves, and a CONNECT with a refusal.
#include "fetchermembers.h"
#include "httpserver.h"
#include "processrun.h"
#include "remotefetcher.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QNetworkReply>
#include <QtTest/QTest>

using Script = HttpServer::Script;

static const QByteArray RefuseTunnel = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

class tst_Proxies : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void applicationProxy_data();
    void applicationProxy();
    void proxyWantsCredentials_data();
    void proxyWantsCredentials();
    void environment_data();
    void environment();
};

void tst_Proxies::cleanup()
{
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

static void useProxy(const HttpServer &proxy)
{
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, proxy.serverAddress().toString(), proxy.serverPort()));
}

void tst_Proxies::applicationProxy_data()
{
    QTest::addColumn<QString>("url"); // "ORIGIN" stands for the loopback server's URL
    QTest::addColumn<RemoteFetcher::Result>("result");
    QTest::addColumn<QByteArray>("proxyRequest"); // how the proxy's request starts, or "" for none
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("http through the proxy")
        << "http://files.example/dir/a.bin" << RemoteFetcher::Success
        << QByteArray("GET http://files.example/dir/a.bin HTTP/1.1\r\n") << QByteArray("from the proxy");
    QTest::newRow("https tunnelled") << "https://files.example/a.bin" << RemoteFetcher::TransferError
                                     << QByteArray("CONNECT files.example:443 HTTP/1.1\r\n") << QByteArray();
    QTest::newRow("127.0.0.1 direct") << "ORIGIN" << RemoteFetcher::Success << QByteArray()
                                      << QByteArray("from the origin");
    QTest::newRow("localhost direct") << "LOCALHOST" << RemoteFetcher::Success << QByteArray()
                                      << QByteArray("from the origin");
}

// QNetworkProxy::setApplicationProxy() applies to every call, but never to loopback.
void tst_Proxies::applicationProxy()
{
    QFETCH(QString, url);
    QFETCH(RemoteFetcher::Result, result);
    QFETCH(QByteArray, proxyRequest);
    QFETCH(QByteArray, body);

    HttpServer origin(Script().send(HttpServer::response("from the origin")));
    HttpServer proxy(
        Script().send(url.startsWith(QLatin1String("https")) ? RefuseTunnel : HttpServer::response("from the proxy")));
    useProxy(proxy);
    url.replace(QLatin1String("ORIGIN"), origin.url());
    url.replace(QLatin1String("LOCALHOST"), QStringLiteral("http://localhost:%1/file").arg(origin.serverPort()));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    RemoteFetcher fetcher;
    QString message;
    RemoteFetcher::Outcome outcome;
    QCOMPARE(fetcher.downloadFile(QStringLiteral("out.bin"), url, dir.path(), message, &outcome), int(result));
    QCOMPARE(message, result == RemoteFetcher::Success ? QString() : QStringLiteral("Proxy denied connection"));
    QCOMPARE(outcome.failure(),
             result == RemoteFetcher::Success ? RemoteFetcher::Outcome::None : RemoteFetcher::Outcome::Proxy);
    QCOMPARE(proxy.connectionCount(), proxyRequest.isEmpty() ? 0 : 1);
    QVERIFY2(proxy.lastRequest().startsWith(proxyRequest), proxy.lastRequest().constData());
    QCOMPARE(origin.connectionCount(), proxyRequest.isEmpty() ? 1 : 0);
    if (result == RemoteFetcher::Success) {
        QFile file(dir.filePath(QStringLiteral("out.bin")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), body);
    }
}

void tst_Proxies::proxyWantsCredentials_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("toFile");

    QTest::newRow("file over http") << "http://files.example/a.bin" << true;
    QTest::newRow("text over http") << "http://files.example/a.txt" << false;
    QTest::newRow("file over https") << "https://files.example/a.bin" << true;
}

// A proxy that wants credentials fails the call: there is no hook to answer it.
void tst_Proxies::proxyWantsCredentials()
{
    QFETCH(QString, url);
    QFETCH(bool, toFile);

    HttpServer proxy(Script().send(HttpServer::head("407 Proxy Authentication Required",
                                                    "Proxy-Authenticate: Basic realm=\"proxy\"\r\n"
                                                    "Content-Length: 0\r\nConnection: close\r\n")));
    useProxy(proxy);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    RemoteFetcher fetcher;
    QString text;
    RemoteFetcher::Outcome outcome;
    const int result = toFile ? fetcher.downloadFile(QStringLiteral("out.bin"), url, dir.path(), text, &outcome)
                              : fetcher.downloadInfo(text, url, &outcome);
    QCOMPARE(result, int(RemoteFetcher::TransferError));
    QCOMPARE(text, QStringLiteral("Proxy requires authentication"));
    QCOMPARE(outcome.failure(), RemoteFetcher::Outcome::Proxy);
    QCOMPARE(outcome.networkError(), int(QNetworkReply::ProxyAuthenticationRequiredError));
    QVERIFY(proxy.connectionCount() >= 1);
}

void tst_Proxies::environment_data()
{
    QTest::addColumn<QStringList>("variables"); // "PROXY" stands for the proxy's URL
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<bool>("proxiedOnQt5");
    QTest::addColumn<bool>("proxiedOnQt6");

    // The upper-case forms differ by how Debian builds Qt: its Qt 6 asks
    // libproxy, which reads them, its Qt 5 reads the lower-case ones itself.
    const QString proxy = QStringLiteral("http_proxy=PROXY");
    const QString httpsProxy = QStringLiteral("https_proxy=PROXY");
    QTest::newRow("http_proxy, http") << QStringList{proxy} << "http" << true << true;
    QTest::newRow("http_proxy, https") << QStringList{proxy} << "https" << true << true;
    QTest::newRow("https_proxy, https") << QStringList{httpsProxy} << "https" << true << true;
    QTest::newRow("https_proxy, http") << QStringList{httpsProxy} << "http" << false << false;
    QTest::newRow("no_proxy names the host")
        << QStringList{proxy, "no_proxy=other.example, 0.0.0.0"} << "http" << false << false;
    QTest::newRow("no_proxy names others")
        << QStringList{proxy, "no_proxy=other.example,0.0.0.1"} << "http" << true << true;
    QTest::newRow("no_proxy=* is no wildcard") << QStringList{proxy, "no_proxy=*"} << "http" << true << true;
    QTest::newRow("HTTP_PROXY") << QStringList{"HTTP_PROXY=PROXY"} << "http" << false << true;
    QTest::newRow("HTTPS_PROXY") << QStringList{"HTTPS_PROXY=PROXY"} << "https" << false << true;
    QTest::newRow("NO_PROXY") << QStringList{proxy, "NO_PROXY=0.0.0.0"} << "http" << true << false;
    QTest::newRow("all_proxy") << QStringList{"all_proxy=PROXY"} << "http" << false << false;
}

// What a host's environment does on Unix, in a host process of its own. The
// target is 0.0.0.0, which Qt does not count as loopback and Linux connects
// to this machine: a call that goes direct reaches the loopback origin.
void tst_Proxies::environment()
{
#ifndef Q_OS_LINUX
    QSKIP("Qt reads the proxy variables on Unix only, and only Linux connects 0.0.0.0 to this machine");
#endif
    QFETCH(QStringList, variables);
    QFETCH(QString, scheme);
    QFETCH(bool, proxiedOnQt5);
    QFETCH(bool, proxiedOnQt6);
    const bool proxied = QT_VERSION_MAJOR == 5 ? proxiedOnQt5 : proxiedOnQt6;

    // The origin answers plain HTTP; a direct https call fails at its handshake.
    HttpServer origin(Script().send(HttpServer::response("from the origin")));
    if (scheme == QLatin1String("https"))
        origin.answerAnything();
    HttpServer proxy(
        Script().send(scheme == QLatin1String("https") ? RefuseTunnel : HttpServer::response("from the proxy")));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &name : environment.keys()) {
        if (name.endsWith(QLatin1String("_proxy"), Qt::CaseInsensitive))
            environment.remove(name);
    }
    const QString proxyUrl = QStringLiteral("http://127.0.0.1:%1").arg(proxy.serverPort());
    for (const QString &variable : variables) {
        const int equals = variable.indexOf(QLatin1Char('='));
        environment.insert(variable.left(equals), variable.mid(equals + 1).replace(QLatin1String("PROXY"), proxyUrl));
    }
    const QString url = QStringLiteral("%1://0.0.0.0:%2/a.bin").arg(scheme).arg(origin.serverPort());

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess host;
    host.setProcessEnvironment(environment);
    host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QCOMPARE(runToEnd(host, QStringLiteral(FETCHHOST), {url, dir.path(), QStringLiteral("out.bin")}, 20000), 0);
    const QByteArray output = host.readAllStandardOutput();

    // Qt 5 sends a refused CONNECT from the environment's settings twice.
    QCOMPARE(proxy.connectionCount() > 0, proxied);
    QCOMPARE(origin.connectionCount(), proxied ? 0 : 1);
    if (proxied) {
        const QByteArray expected = scheme == QLatin1String("https")
                                        ? "CONNECT 0.0.0.0:" + QByteArray::number(origin.serverPort()) + " HTTP/1.1\r\n"
                                        : "GET " + url.toUtf8() + " HTTP/1.1\r\n";
        QVERIFY2(proxy.lastRequest().startsWith(expected), proxy.lastRequest().constData());
    }
    if (scheme == QLatin1String("http")) {
        QVERIFY2(output.startsWith("0\n"), output.constData());
        QFile file(dir.filePath(QStringLiteral("out.bin")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray(proxied ? "from the proxy" : "from the origin"));
    } else {
        QVERIFY2(output.startsWith("-4\n"), output.constData());
    }
}

QTEST_GUILESS_MAIN(tst_Proxies)
#include "tst_proxies.moc"
