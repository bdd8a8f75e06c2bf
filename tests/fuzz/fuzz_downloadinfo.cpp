// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

// libFuzzer target: downloadInfo on URLs that all point at a loopback server
// in this process. The input only ever follows "http://127.0.0.1:PORT/", so
// it can change the path, query and fragment but never the host.
#include "httpserver.h"
#include "remotefetcher.h"

#include <QtCore/QCoreApplication>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_downloadinfo";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static HttpServer server(HttpServer::Script().send(HttpServer::response("fuzzed")));
    static bool ready = (server.answerAnything(), true);
    Q_UNUSED(ready);

    const QString url
        = server.url(QStringLiteral("/")) + QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    RemoteFetcher fetcher;
    QString info;
    const int result = fetcher.downloadInfo(info, url);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (result != RemoteFetcher::Success && result != RemoteFetcher::TransferError)
        std::abort(); // a time-out would mean the request never reached the server
    if (result == RemoteFetcher::Success && info != QLatin1String("fuzzed"))
        std::abort();
    return 0;
}
