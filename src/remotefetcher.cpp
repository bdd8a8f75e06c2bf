// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "remotefetcher.h"

#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtCore/QUuid>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QtNetwork/QSslConfiguration>

namespace {

// A file download restarts the watchdog on every arrival of data, so this is
// the longest silence it accepts; a text fetch never restarts it, so there it
// bounds the whole transfer.
constexpr int WatchdogMs = 10000;

// Left unbounded, the reply reads ahead of a slower disk and ends up holding
// most of a large body in memory (about 900 MiB for 1 GiB into a file on
// loopback). 1 MiB keeps the process near 25 MiB whatever the size; 256 KiB
// cost a third of the throughput, 4 MiB gained little and took 43 MiB.
constexpr qint64 FileReadBufferSize = 1024 * 1024;

// Some of the network library's error texts quote the URL whole, password
// included; the caller may show or log the text, so the password goes.
QString errorText(const QNetworkReply *reply)
{
    QString text = reply->errorString();
    const QUrl url = reply->url();
    if (!url.password().isEmpty()) {
        text.replace(url.toString(), url.toString(QUrl::RemovePassword));
        text.replace(url.toDisplayString(), url.toDisplayString(QUrl::RemovePassword));
        text.replace(url.toString(QUrl::FullyEncoded), url.toString(QUrl::FullyEncoded | QUrl::RemovePassword));
    }
    return text;
}

} // namespace

RemoteFetcher::RemoteFetcher()
    : QObject(nullptr)
    , m_manager(nullptr)
    , m_reply(nullptr)
    , m_timer(nullptr)
    , m_file(nullptr)
{
}

// Members are still set here only if a transfer call was left by an exception.
RemoteFetcher::~RemoteFetcher()
{
    if (m_file)
        releaseFile(false);
    if (m_timer) {
        m_timer->deleteLater();
        m_timer = nullptr;
    }
    if (m_reply) {
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    if (m_manager) {
        m_manager->deleteLater();
        m_manager = nullptr;
    }
}

int RemoteFetcher::downloadFile(const QString &fileName, const QString &url, const QString &directory, QString &message)
{
    m_file = new QFile(directory + QLatin1Char('/') + fileName);
    // Unbuffered: every piece is flushed on arrival anyway, and a failed
    // write then reports its own cause instead of a later flush's.
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        m_file->deleteLater();
        m_file = nullptr;
        message = QStringLiteral("File Open Error.");
        return -6;
    }
    return runRequest(url, message);
}

int RemoteFetcher::downloadInfo(QString &info, const QString &url)
{
    return runRequest(url, info);
}

// One blocking GET. With m_file set it is a file download: the body goes to the
// file as it arrives and each arrival restarts the watchdog. Without it, the
// body is read whole at the end into text.
int RemoteFetcher::runRequest(const QString &url, QString &text)
{
    const bool toFile = m_file != nullptr;
    m_manager = new QNetworkAccessManager;

    QNetworkRequest request;
    QSslConfiguration tls = request.sslConfiguration();
    tls.setProtocol(QSsl::SecureProtocols);
    request.setSslConfiguration(tls);
    request.setUrl(QUrl(url, QUrl::TolerantMode));
    // Pinned, because Qt 6 changed both defaults: a redirect is delivered as its
    // own answer, and HTTP/2 (which ignores the reply's read-buffer bound, so a
    // large body piles up in memory) is never negotiated.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

    QEventLoop loop;
    m_timer = new QTimer;
    connect(m_timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(m_timer, &QTimer::timeout, m_timer, &QTimer::stop);

    m_reply = m_manager->get(request);
    connect(m_reply, SIGNAL(finished()), &loop, SLOT(quit()));
    if (toFile) {
        m_reply->setReadBufferSize(FileReadBufferSize);
        connect(m_reply, SIGNAL(readyRead()), this, SLOT(slotHttpReadyRead()));
        connect(m_reply, SIGNAL(downloadProgress(qint64, qint64)), this, SLOT(slotDownloadProgress(qint64, qint64)));
    }

    m_timer->start(WatchdogMs);
    loop.exec();

    disconnect(m_reply, SIGNAL(finished()), &loop, SLOT(quit()));
    if (toFile) {
        disconnect(m_reply, SIGNAL(readyRead()), this, SLOT(slotHttpReadyRead()));
        disconnect(m_reply, SIGNAL(downloadProgress(qint64, qint64)), this, SLOT(slotDownloadProgress(qint64, qint64)));
    }

    // Only the watchdog decides: a fired timer has stopped itself, and a
    // time-out wins even if the reply finished in the same pass.
    int result;
    if (!m_timer->isActive()) {
        if (toFile) {
            text = QStringLiteral("Connection time out.");
            releaseFile(true);
        }
        m_timer->deleteLater();
        m_timer = nullptr;
        m_reply->abort();
        result = -5;
    } else {
        m_timer->stop();
        m_timer->deleteLater();
        m_timer = nullptr;
        result = completionResult(toFile, text);
    }
    m_reply->deleteLater();
    m_reply = nullptr;
    m_manager->deleteLater();
    m_manager = nullptr;
    return result;
}

// Decides a transfer that ended without a time-out, and releases the file.
int RemoteFetcher::completionResult(bool toFile, QString &text)
{
    // Something other than the finish ended the loop (the host quit its event
    // loops): what has arrived so far is not the whole body.
    if (!m_reply->isFinished())
        m_reply->abort();

    qint64 received = -1; // unknown for a device such as /dev/null
    if (toFile) {
        const bool writeFailed = m_file->error() != QFileDevice::NoError;
        const QString fileError = m_file->errorString();
        if (!m_file->isSequential())
            received = m_file->pos();
        releaseFile(false);
        if (writeFailed) {
            text = fileError;
            return -4;
        }
    }
    if (m_reply->error() != QNetworkReply::NoError) {
        text = errorText(m_reply);
        return -4;
    }
    QByteArray body;
    if (!toFile) {
        body = m_reply->readAll();
        received = body.size();
    }
    // The network library can report a body that the server's close cut
    // short as complete; the announced length tells. (It drops the header
    // when it decompresses, so this compares like with like.)
    bool announced = false;
    const qint64 length = m_reply->rawHeader("Content-Length").toLongLong(&announced);
    if (announced && received >= 0 && received < length) {
        text = QStringLiteral("Connection closed after %1 of %2 bytes.").arg(received).arg(length);
        return -4;
    }
    if (!toFile) // cut at the first zero byte, as callers expect (Qt 6's fromUtf8 no longer stops there)
        text = QString::fromUtf8(body.constData(), int(qstrnlen(body.constData(), size_t(body.size()))));
    return 0;
}

// Closes the target and hands it to deferred deletion. A time-out removes the
// partial file, but only a regular one: the target may be a device or a pipe
// (a host downloading into /dev/null) that this download never created.
void RemoteFetcher::releaseFile(bool removeFromDisk)
{
    if (m_file->isOpen()) {
        m_file->flush();
        m_file->close();
    }
    if (removeFromDisk && QFileInfo(m_file->fileName()).isFile())
        m_file->remove();
    m_file->deleteLater();
    m_file = nullptr;
}

void RemoteFetcher::slotHttpReadyRead()
{
    if (m_timer)
        m_timer->start(WatchdogMs);
    const QByteArray data = m_reply->readAll();
    // A short write sets no error; only the write that then fails outright
    // (disk full, file size limit) says why. Stopping the transfer makes the
    // call report that rather than pass a truncated file as complete.
    qint64 written = 0;
    while (written < data.size()) {
        const qint64 n = m_file->write(data.constData() + written, data.size() - written);
        if (n <= 0)
            break;
        written += n;
    }
    if (written < data.size() || !m_file->flush())
        m_reply->abort();
}

void RemoteFetcher::slotDownloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    Q_EMIT sigProgress(bytesReceived, bytesTotal);
}

QString RemoteFetcher::getNameByUrl(const QString &url) const
{
    const QString path = QUrl(url, QUrl::TolerantMode).path(QUrl::FullyDecoded);
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? QStringLiteral("package.gz") : name;
}

QString RemoteFetcher::getRandomName() const
{
    QString uuid = QUuid::createUuid().toString();
    uuid.remove(QLatin1Char('{')).remove(QLatin1Char('}')).remove(QLatin1Char('-'));
    return uuid.right(10);
}
