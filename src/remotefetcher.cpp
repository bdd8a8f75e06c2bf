// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "remotefetcher.h"
#include "httpcutbodycheck.h"
#include "targetcheck.h"
#include "tlsclosecheck.h"
#include "watchdog.h"
#include "windowsname.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtCore/QUuid>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QtNetwork/QSslConfiguration>

#include <new>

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

// Over HTTPS the reply reports the body in pieces of about 4 KiB, and each
// read of a bounded reply makes the network thread refill and signal again;
// the file gets the body in batches instead. Measured over loopback, 1 GiB,
// against reading every piece: 128 KiB cut the CPU per GiB over HTTPS by 7 to
// 14 % and made HTTP 5 to 19 % faster; half the bound (512 KiB) saved as much
// CPU but made HTTP 15 to 20 % slower, as the reply then sits at its bound.
// A batch must stay below the bound, or the transfer stalls.
constexpr qint64 FileWriteBatch = 128 * 1024;

// Qt's HTTP/1 reader can run into the end of the connection (a close or a
// reset right after a chunk, before the last one) in a read of its own, past
// what the socket holds, and never act on it: the reply then waits for more
// until the watchdog fires. Asked to read again, a network library that
// reports a cut body (httpcutbodycheck.h) finds the connection gone and ends
// the reply in an error; so after this long without data the call asks. Qt as
// released would take the body as complete instead, so there it is not asked.
constexpr int RecheckMs = 200;

// The most body a text fetch holds. At the limit the call holds the body and
// then its text, up to two bytes a byte, each in one block: about 48 MiB above
// the host's own use (measured peak RSS 67 MiB against 20 for a small text,
// Qt 5 and Qt 6 alike, in bench/notes.md). A 32-bit host, whose address space
// a long run fragments, finds a free block of 32 MiB for the text far more
// surely than the 128 MiB that 64 MiB would need. Larger bodies go into files.
constexpr qint64 MaxTextBytes = 16 * 1024 * 1024;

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

bool watchdogRunning(const QTimer *timer)
{
    return static_cast<const Watchdog *>(timer)->running();
}

// The announced body length: -1 without the header, -2 if it is not one
// non-negative decimal number. Repeated headers arrive joined by commas and
// count as one length only if they agree; the network library itself takes
// the first and reads anything else ("crap", "-6", an overflow) as no length
// at all, which would pass a cut body as complete.
qint64 announcedLength(const QNetworkReply *reply)
{
    if (!reply->hasRawHeader("Content-Length"))
        return -1;
    qint64 length = -1;
    const QList<QByteArray> values = reply->rawHeader("Content-Length").split(',');
    for (const QByteArray &raw : values) {
        const QByteArray value = raw.trimmed();
        bool ok = !value.isEmpty();
        for (const char c : value)
            ok = ok && c >= '0' && c <= '9';
        const qint64 n = ok ? value.toLongLong(&ok) : -1;
        if (!ok || (length >= 0 && n != length))
            return -2;
        length = n;
    }
    return length;
}

// The GET that both calls send.
QNetworkRequest makeRequest(const QUrl &url)
{
    QNetworkRequest request;
    // Only an https: request has a TLS configuration to set: building one
    // loads the TLS backend, and a Qt 6 host on Windows whose first use of it
    // was on a worker thread hangs at exit.
    if (url.scheme() == QLatin1String("https")) {
        QSslConfiguration tls = request.sslConfiguration();
        tls.setProtocol(QSsl::SecureProtocols);
        request.setSslConfiguration(tls);
    }
    request.setUrl(url);
    // Pinned, because Qt 6 changed both defaults: a redirect is delivered as its
    // own answer, and HTTP/2 (which ignores the reply's read-buffer bound, so a
    // large body piles up in memory) is never negotiated.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // The body as the server stores it. Left to itself, the network library
    // asks for compression and decodes the answer: a .tar.gz served with
    // Content-Encoding: gzip is saved unpacked, a small compressed body can
    // inflate past every bound, and the Content-Length it then drops can no
    // longer tell a cut body. Asking for identity also turns its decoder off.
    request.setRawHeader("Accept-Encoding", "identity");
    return request;
}

// The target of a file download: the library's own file, opened by
// downloadFile(), or the holder of the caller's open device, which
// downloadToDevice() never opens, closes or removes. It keeps the one buffer
// that every batch passes through on its way from the reply to the target. A
// fresh array per batch cost an mmap, an mremap and an munmap each on 32-bit
// systems, where batches of this size are above the allocator's threshold for
// reusing freed memory.
class TargetFile : public QFile
{
public:
    using QFile::QFile;

    // Where the body goes; null once the caller's device has been deleted.
    QIODevice *sink() { return callerOwned ? callerDevice.data() : this; }

    QPointer<QIODevice> callerDevice;
    bool callerOwned = false;
    QByteArray batch;
    qint64 written = 0;
    QString writeError; // the first failed write's cause; nothing is written after it
};

// What the watchers find out while the call's loop runs. It outlives the loop,
// so that the functors, which end with it, never see it gone.
struct Watch
{
    enum class Finish { Pending, InTime, Late } finish = Finish::Pending;
    QByteArray body; // of a text fetch, as it arrives
    QString refusal; // why a text fetch gave its body up
};

// The announced body length where one applies: 204 and 304 carry no body,
// whatever their Content-Length says, and a chunked body ends with its last
// chunk, not at a length. -1 without one, -2 for a broken one.
qint64 bodyLength(const QNetworkReply *reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool lengthApplies
        = status != 204 && status != 304 && !reply->rawHeader("Transfer-Encoding").toLower().contains("chunked");
    return lengthApplies ? announcedLength(reply) : -1;
}

// A body that ends with the connection (no length, no chunks) has nothing to
// show it whole but the close itself, which over HTTPS on a TLS backend that
// can lose the last records before a close (Qt's Schannel one, without the
// fix) shows nothing.
bool closeMayHaveCutBody(const QNetworkReply *reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool endsWithClose = status != 204 && status != 304 && !reply->hasRawHeader("Content-Length")
                               && !reply->rawHeader("Transfer-Encoding").toLower().contains("chunked");
    return endsWithClose && reply->url().scheme() == QLatin1String("https") && tlsMayLoseEndAtClose();
}

QString tooLargeText()
{
    return QStringLiteral("The body is too large to be held as text (over %1 bytes, the limit of a text fetch).")
        .arg(MaxTextBytes);
}

QString unallocatableText(qint64 size)
{
    return QStringLiteral("The body is too large to be held as text (%1 bytes, more than this process can allocate).")
        .arg(size);
}

// Moves what the reply holds into the text fetch's body, so that the reply's
// bounded buffer keeps reading, and gives the body up (aborting the reply) as
// soon as the announced length or what has arrived passes the limit, or the
// process cannot hold it: it never holds more than the limit.
void takeText(QNetworkReply *reply, Watch &watch)
{
    if (!watch.refusal.isEmpty())
        return;
    const qint64 announced = bodyLength(reply);
    const qint64 available = reply->bytesAvailable();
    if (announced > MaxTextBytes || watch.body.size() + available > MaxTextBytes) {
        watch.refusal = tooLargeText();
        reply->abort();
        return;
    }
    if (available <= 0)
        return;
    const int held = watch.body.size();
    try {
        // One block for an announced length, not a series of growing ones.
        if (held == 0 && announced > available)
            watch.body.reserve(int(announced));
        watch.body.resize(held + int(available));
    } catch (const std::bad_alloc &) {
        watch.refusal = unallocatableText(held + available);
        watch.body = QByteArray();
        reply->abort();
        return;
    }
    const qint64 n = reply->read(watch.body.data() + held, available);
    watch.body.resize(held + int(qMax<qint64>(n, 0)));
}

// Functors on the reply, with the loop as context so that they end with the
// call. The outcome is settled at the moment the reply finishes, not when the
// loop returns: a slot that runs during the call may enter an event loop of
// its own (a modal dialog, another object's call) and keep this call from
// returning long after. A finish before the watchdog is due is a completion;
// after it, as in a tie within one pass, a time-out. The final progress
// report comes after the reply is marked finished and before finished()
// itself, and a host may sit in a loop on that report, so the report is
// watched too, ahead of the progress slot.
void watchReply(QNetworkReply *reply, QTimer *timer, bool toFile, QEventLoop &loop, Watch &watch)
{
    const auto settle = [&watch, reply, timer] {
        if (watch.finish != Watch::Finish::Pending || !reply->isFinished())
            return;
        watch.finish = watchdogRunning(timer) ? Watch::Finish::InTime : Watch::Finish::Late;
        timer->stop();
    };
    QObject::connect(reply, &QNetworkReply::finished, &loop, settle);
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, settle);
    if (toFile) {
        // The answer's headers are data from the server as much as the body
        // is: a server that answers and then takes its time over the first
        // byte has not been silent since the call began.
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop,
                         [timer] { static_cast<Watchdog *>(timer)->dataArrived(); });
    } else {
        const auto take = [&watch, reply] { takeText(reply, watch); };
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, take);
        QObject::connect(reply, &QNetworkReply::readyRead, &loop, take);
    }
}

// A 3xx answer is not the resource. Where it points, made absolute, lets the
// host decide whether to ask there; no other server is contacted.
QString redirectText(const QNetworkReply *reply, int status)
{
    const QByteArray location = reply->rawHeader("Location").trimmed();
    if (location.isEmpty())
        return QStringLiteral("The server answered with status %1 and no Location; redirects are not followed.")
            .arg(status);
    const QUrl target = reply->url().resolved(QUrl::fromEncoded(location, QUrl::TolerantMode));
    return QStringLiteral("The server redirects (%1) to %2; redirects are not followed.")
        .arg(status)
        .arg(target.toString(QUrl::RemovePassword));
}

// The URL parser drops some control characters and keeps others: with a NUL
// dropped, "http://127.0.0.1\0.trusted.example/" fetches from 127.0.0.1, and a
// CR or LF may end up in the request. A URL that holds any (C0, DEL, C1) is
// refused whole; the text names the first by code and position (counted in
// characters from 1) and never holds the character itself.
QString controlCharacterText(const QString &url)
{
    int position = 0;
    for (int i = 0; i < url.size(); ++i) {
        const char16_t c = url.at(i).unicode();
        if (QChar::isLowSurrogate(c) && i > 0 && url.at(i - 1).isHighSurrogate())
            continue;
        ++position;
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f))
            return QStringLiteral("The URL holds a control character (U+%1) at position %2; nothing is fetched.")
                .arg(QString::number(c, 16).toUpper().rightJustified(4, QLatin1Char('0')))
                .arg(position);
    }
    return {};
}

// Where a call would hang (no application object to run its loop) or crash
// (a thread other than the object's own), it is refused before anything else.
QString unusableThreadText(const QObject *fetcher)
{
    if (!QCoreApplication::instance())
        return QStringLiteral("There is no QCoreApplication: RemoteFetcher needs one to run its event loop.");
    // The object's members and the objects of its transfer belong to its own
    // thread; touched from another, they race with that thread.
    if (fetcher->thread() != QThread::currentThread())
        return QStringLiteral("Called from a thread that is not the object's own: RemoteFetcher must be called on "
                              "the thread it belongs to.");
    return {};
}

// After QCoreApplication::exit() or QThread::exit(), every event loop of the
// thread returns at once until its outermost loop is entered again, so the
// call's own loop could not wait for anything. A local loop asked for one
// pass returns -1 straight away in that state.
bool loopsMustQuit()
{
    QEventLoop probe;
    QTimer::singleShot(0, &probe, [&probe] { probe.exit(0); });
    return probe.exec() == -1;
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

// A transfer is still running if the object is deleted during its own call,
// from a slot or by a deleteLater() that the call's loop runs: it is stopped,
// which ends the call's loop, and the call, seeing the object gone, touches
// nothing more. The file keeps what has arrived.
RemoteFetcher::~RemoteFetcher()
{
    if (m_reply) {
        disconnect(m_reply, nullptr, this, nullptr);
        if (m_file)
            writeAvailable();
        m_reply->abort();
    }
    releaseTransfer(false);
}

int RemoteFetcher::downloadFile(const QString &fileName, const QString &url, const QString &directory, QString &message)
{
    QUrl parsed;
    if (!mayStart(url, parsed, message))
        return TransferError;
    const QString path = directory + QLatin1Char('/') + fileName;
    // The file system ends a name at a NUL: "evil.sh\0.txt" would open evil.sh.
    if (path.contains(QChar(0))
#ifdef Q_OS_WIN
        // "a.bin." would write a.bin, "a.bin:x" a hidden stream of it, "con.txt" the console.
        || windowsAltersName(directory, fileName)
#endif
    ) {
        message = QStringLiteral("File Open Error.");
        return FileOpenError;
    }
    m_file = new TargetFile(path);
    // Unbuffered: every piece is flushed on arrival anyway, and a failed
    // write then reports its own cause instead of a later flush's.
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        m_file->deleteLater();
        m_file = nullptr;
        message = QStringLiteral("File Open Error.");
        return FileOpenError;
    }
    return runRequest(parsed, message);
}

int RemoteFetcher::downloadToDevice(QIODevice *device, const QString &url, QString &message)
{
    QUrl parsed;
    if (!mayStart(url, parsed, message))
        return TransferError;
    if (!device || !device->isWritable()) {
        message = QStringLiteral("File Open Error.");
        return FileOpenError;
    }
    auto *target = new TargetFile;
    target->callerDevice = device;
    target->callerOwned = true;
    m_file = target;
    return runRequest(parsed, message);
}

int RemoteFetcher::downloadInfo(QString &info, const QString &url)
{
    QUrl parsed;
    if (!mayStart(url, parsed, info))
        return TransferError;
    return runRequest(parsed, info);
}

// What must hold before anything is opened or sent; parsed receives the URL.
// On false the caller returns at once: the object may be gone.
bool RemoteFetcher::mayStart(const QString &urlText, QUrl &parsed, QString &text) const
{
    const QString unusable = unusableThreadText(this);
    if (!unusable.isEmpty()) {
        text = unusable;
        return false;
    }
    // The members belong to the running transfer; a second one (a call from
    // a slot that runs during a call) would take them over.
    if (m_manager || m_reply || m_timer || m_file) {
        text = QStringLiteral("A transfer is already running on this object.");
        return false;
    }
    const QString control = controlCharacterText(urlText);
    if (!control.isEmpty()) {
        text = control;
        return false;
    }
    parsed = QUrl(urlText, QUrl::TolerantMode);
    // The network library would also read file: and data: URLs, handing out
    // local files to a host that passes on a URL from a page or a server.
    const QString scheme = parsed.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        text = QStringLiteral("Unsupported URL scheme \"%1\": only http and https are fetched.").arg(scheme);
        return false;
    }
    // The probe runs one pass of events, in which a host slot may delete this
    // object (as it may during the transfer itself).
    const QPointer<const RemoteFetcher> alive(this);
    if (loopsMustQuit()) {
        text = QStringLiteral("The thread's event loops are quitting (after an exit() of the application or the "
                              "thread): no transfer is started.");
        return false;
    }
    if (!alive) {
        text = QStringLiteral("Operation canceled");
        return false;
    }
    return true;
}

// One blocking GET. With m_file set it is a file download: the body goes to the
// file as it arrives and each arrival restarts the watchdog. Without it, the
// body is read whole at the end into text.
int RemoteFetcher::runRequest(const QUrl &url, QString &text)
{
    const bool toFile = m_file != nullptr;
    const QPointer<RemoteFetcher> alive(this); // cleared if the object is deleted while the loop runs
    Watch watch;
    QEventLoop loop;

    m_manager = new QNetworkAccessManager;
    auto *watchdog = new Watchdog(WatchdogMs);
    m_timer = watchdog;
    connect(watchdog, &QTimer::timeout, &loop, [watchdog, &loop] {
        if (watchdog->expire())
            loop.quit();
    });
    m_reply = m_manager->get(makeRequest(url));
    connect(m_reply, SIGNAL(finished()), &loop, SLOT(quit()));
    watchReply(m_reply, m_timer, toFile, loop, watch);
    // Left unbounded, the reply would hold whatever a server sends.
    m_reply->setReadBufferSize(FileReadBufferSize);
    QTimer recheck;
    bool quiet = true;
    if (httpReportsCutBody()) {
        connect(m_reply, &QNetworkReply::readyRead, &loop, [&quiet] { quiet = false; });
        connect(&recheck, &QTimer::timeout, &loop, [&quiet, reply = QPointer<QNetworkReply>(m_reply)] {
            // Setting the bound again has the network library read from the connection again.
            if (quiet && reply && !reply->isFinished())
                reply->setReadBufferSize(FileReadBufferSize);
            quiet = true;
        });
        recheck.start(RecheckMs);
    }
    if (toFile) {
        connect(m_reply, SIGNAL(readyRead()), this, SLOT(slotHttpReadyRead()));
        connect(m_reply, SIGNAL(downloadProgress(qint64, qint64)), this, SLOT(slotDownloadProgress(qint64, qint64)));
    }
    watchdog->begin();
    loop.exec();

    if (!alive) {
        // Deleted during the call: the destructor has stopped the transfer
        // and released everything. Nothing of the object may be touched.
        text = QStringLiteral("Operation canceled");
        return TransferError;
    }
    disconnect(m_reply, SIGNAL(finished()), &loop, SLOT(quit()));
    if (toFile) {
        disconnect(m_reply, SIGNAL(readyRead()), this, SLOT(slotHttpReadyRead()));
        disconnect(m_reply, SIGNAL(downloadProgress(qint64, qint64)), this, SLOT(slotDownloadProgress(qint64, qint64)));
    }

    // Without a finish, the watchdog decides: it has fired (and stopped
    // itself), or something else ended the loop (the host quit its loops).
    const bool timedOut
        = watch.finish == Watch::Finish::Pending ? !watchdogRunning(m_timer) : watch.finish == Watch::Finish::Late;
    int result = TimedOut;
    if (timedOut) {
        // The caller's device keeps what has arrived; the library's own file
        // is removed anyway.
        if (toFile && static_cast<TargetFile *>(m_file)->callerOwned)
            writeAvailable();
        m_reply->abort();
        if (toFile)
            text = QStringLiteral("Connection time out.");
    } else {
        if (!toFile)
            takeText(m_reply, watch);
        result = completionResult(toFile, watch.refusal, watch.body, text);
    }
    releaseTransfer(timedOut);
    return result;
}

// Decides a transfer that ended without a time-out. The file is complete on
// disk by the time the result is known.
int RemoteFetcher::completionResult(bool toFile, const QString &refusal, QByteArray &body, QString &text)
{
    // What the reply still holds belongs in the file, whatever the outcome.
    if (toFile)
        writeAvailable();
    // Something other than the finish ended the loop (the host quit its event
    // loops): what has arrived so far is not the whole body.
    if (!m_reply->isFinished())
        m_reply->abort();

    qint64 received = body.size();
    QString lostTarget; // a success's file that the path no longer gives
    if (toFile) {
        const auto *target = static_cast<const TargetFile *>(m_file);
        const QString writeError = target->writeError;
        received = target->written;
        // The path is looked at as a host would open it, through a link.
        const TargetState state
            = target->callerOwned ? TargetState::NotAFile : targetState(m_file->handle(), m_file->fileName(), true);
        if (state == TargetState::Removed)
            lostTarget = QStringLiteral("The target file was removed during the transfer: nothing is at the path.");
        else if (state == TargetState::Replaced)
            lostTarget = QStringLiteral("The target file was replaced during the transfer: the path names another "
                                        "file.");
        releaseFile(false);
        if (!writeError.isEmpty()) {
            text = writeError;
            return TransferError;
        }
    }
    if (!refusal.isEmpty()) {
        text = refusal;
        return TransferError;
    }
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const qint64 length = bodyLength(m_reply);
    // The cause of whatever the network library made of it.
    if (length == -2) {
        text = QStringLiteral("Invalid Content-Length \"%1\" in the server's answer.")
                   .arg(QString::fromLatin1(m_reply->rawHeader("Content-Length").left(40)));
        return TransferError;
    }
    if (m_reply->error() != QNetworkReply::NoError) {
        text = errorText(m_reply);
        return TransferError;
    }
    // The network library takes an interim answer (102, 103) as the final
    // one, with no body, and drops the answer that follows.
    if (status >= 100 && status < 200) {
        text = QStringLiteral("The server sent only an interim answer (status %1), no final one.").arg(status);
        return TransferError;
    }
    if (status >= 300 && status < 400) {
        text = redirectText(m_reply, status);
        return TransferError;
    }
    if (closeMayHaveCutBody(m_reply)) {
        text = QStringLiteral("The body ended with the connection, with no length to check it by, and this Qt's "
                              "Schannel TLS backend can lose what a server sends just before it closes: the body "
                              "cannot be shown to be complete.");
        return TransferError;
    }
    // Qt 6 can report a body that the server's close cut short as complete;
    // the announced length tells.
    if (length >= 0 && received < length) {
        text = QStringLiteral("Connection closed after %1 of %2 bytes.").arg(received).arg(length);
        return TransferError;
    }
    if (!toFile) {
        // The text may not fit in what the process can still allocate (a
        // 32-bit host, a memory limit), well below the size limit. Cut at the
        // first zero byte, as callers expect (Qt 6's fromUtf8 no longer stops there).
        try {
            text = QString::fromUtf8(body.constData(), int(qstrnlen(body.constData(), size_t(body.size()))));
        } catch (const std::bad_alloc &) {
            text = unallocatableText(body.size());
            return TransferError;
        }
    }
    if (!lostTarget.isEmpty()) {
        text = lostTarget;
        return TransferError;
    }
    return Success;
}

// Closes the library's own file and hands the target to deferred deletion; a
// caller's device is left as it is. A time-out removes the partial file, but
// only the regular file this call created or truncated, still at the path: not
// a device or a pipe (a host downloading into /dev/null), not a link or what
// it points to, not a file someone has put in its place.
void RemoteFetcher::releaseFile(bool removeFromDisk)
{
    if (static_cast<TargetFile *>(m_file)->callerOwned) {
        m_file->deleteLater();
        m_file = nullptr;
        return;
    }
    const bool remove = removeFromDisk && m_file->isOpen()
                        && targetState(m_file->handle(), m_file->fileName(), false) == TargetState::Same;
    if (m_file->isOpen()) {
        m_file->flush();
        m_file->close();
    }
    if (remove)
        m_file->remove();
    m_file->deleteLater();
    m_file = nullptr;
}

// Writes what the reply holds to the file. A short write sets no error; only
// the write that then fails outright (disk full, file size limit) says why.
// Stopping the transfer makes the call report that rather than pass a
// truncated file as complete; after a failure nothing more is written.
void RemoteFetcher::writeAvailable()
{
    auto *target = static_cast<TargetFile *>(m_file);
    if (!target->writeError.isEmpty())
        return;
    QIODevice *sink = target->sink();
    if (!sink || !sink->isWritable()) {
        target->writeError = QStringLiteral("The device was closed or deleted during the transfer.");
        m_reply->abort();
        return;
    }
    QByteArray &batch = target->batch;
    // Sized for the largest batch the bounded reply can hold, once per call;
    // resizing within that capacity allocates nothing.
    if (batch.capacity() < FileReadBufferSize)
        batch.reserve(int(FileReadBufferSize));
    batch.resize(int(m_reply->bytesAvailable()));
    const qint64 size = m_reply->read(batch.data(), batch.size());
    qint64 written = 0;
    while (written < size) {
        const qint64 n = sink->write(batch.constData() + written, size - written);
        if (n <= 0)
            break;
        written += n;
    }
    target->written += written;
    // A caller's buffered file holds the bytes until flushed; the flush says
    // whether they reached the file.
    auto *file = qobject_cast<QFileDevice *>(sink);
    if (written < size || (file && !file->flush())) {
        target->writeError = sink->errorString();
        if (target->writeError.isEmpty())
            target->writeError = QStringLiteral("Write error.");
        m_reply->abort();
    }
}

// The one release step of every path: whatever a transfer still holds goes to
// deferred deletion, the file first (closed, and removed after a time-out),
// and each member is cleared.
void RemoteFetcher::releaseTransfer(bool removeFile)
{
    if (m_file)
        releaseFile(removeFile);
    if (m_timer) {
        m_timer->stop();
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

void RemoteFetcher::slotHttpReadyRead()
{
    if (m_timer)
        static_cast<Watchdog *>(m_timer)->dataArrived();
    // The rest is written when the transfer ends.
    if (m_reply->bytesAvailable() >= FileWriteBatch || m_reply->isFinished())
        writeAvailable();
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
