// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "remotefetcher.h"
#include "httpcutbodycheck.h"
#include "owntexts.h"
#include "targetcheck.h"
#include "tlsclosecheck.h"
#include "watchdog.h"
#include "windowsname.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtCore/QUuid>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslError>

#include <new>

using Failure = RemoteFetcher::Outcome::Failure;

class RemoteFetcher::Outcome::Private : public QSharedData
{
public:
    Failure failure = Failure::None;
    int networkError = 0;
    QList<int> tlsErrors;
    int status = 0;
    QString reasonPhrase;
    QList<QPair<QByteArray, QByteArray>> headers;
    bool headersTruncated = false;
    QUrl url;
    QUrl redirectTarget;
    qint64 delivered = 0;
    qint64 announcedLength = -1;
    qint64 resourceLength = -1;
    QByteArray etag;
    QByteArray lastModified;
    QByteArray errorBody;
    Resume resume = NotResumed;
    // Within a call: a refusal made while the transfer ran, for the verdict.
    OwnText pending{Failure::None, {}};
};

class RemoteFetcher::ResumeFrom::Private : public QSharedData
{
public:
    qint64 offset = 0;
    QByteArray validator;
    qint64 total = -1;
    bool restartAllowed = false;
};

// The library's way into the values it fills and reads.
struct OutcomeAccess
{
    static RemoteFetcher::Outcome::Private &d(RemoteFetcher::Outcome &outcome) { return *outcome.d; }
};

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

// What an outcome keeps of an answer: enough of an error page for a host to
// show or log, and the headers of any sane server, but not whatever a hostile
// one sends (the network library takes hundreds of kilobytes of headers).
constexpr int MaxErrorBody = 64 * 1024;
constexpr int MaxHeaderFields = 100;
constexpr int MaxHeaderBytes = 64 * 1024;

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

// A validator that If-Range can carry: a strong ETag or an HTTP date. A weak
// ETag never matches for a range.
bool usableForRange(const QByteArray &validator)
{
    return !validator.isEmpty() && !validator.startsWith("W/");
}

// An HTTP date as servers send it ("Mon, 07 Dec 2026 08:00:00 GMT"); Qt 6
// reads the zone only as a number. Invalid for anything else.
QDateTime httpDate(const QByteArray &value)
{
    QString text = QString::fromLatin1(value.trimmed());
    if (text.endsWith(QLatin1String(" GMT")))
        text = text.left(text.size() - 4) + QLatin1String(" +0000");
    return QDateTime::fromString(text, Qt::RFC2822Date);
}

// What of an earlier answer names its version for a range. A date counts
// only if it was at least a second old when the answer was sent: a resource
// changed again within that second keeps the same date, and a range would
// splice the two.
QByteArray rangeValidator(const RemoteFetcher::Outcome &earlier)
{
    if (usableForRange(earlier.etag()))
        return earlier.etag();
    const QDateTime modified = httpDate(earlier.lastModified());
    const QDateTime sent = httpDate(earlier.header("Date"));
    return modified.isValid() && sent.isValid() && modified.secsTo(sent) >= 1 ? earlier.lastModified() : QByteArray();
}

bool isEntityTag(const QByteArray &validator)
{
    return validator.startsWith('"');
}

// The GET that each of the three transfer calls sends; a resumed download asks
// for the rest of the version it holds, and for the whole resource if that has
// changed.
QNetworkRequest makeRequest(const QUrl &url, const RemoteFetcher::ResumeFrom *resume)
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
    if (resume && resume->offset() > 0 && usableForRange(resume->validator())) {
        request.setRawHeader("Range", "bytes=" + QByteArray::number(resume->offset()) + '-');
        request.setRawHeader("If-Range", resume->validator());
    }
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

    // Whether the answer's body goes to the target: decided once, when the
    // first of it is to be written. A caller's device gets only a 2xx body
    // that fits what it holds; the library's own file gets any body.
    enum class Gate { Undecided, Write, Discard, Refused };

    QPointer<QIODevice> callerDevice;
    bool callerOwned = false;
    const RemoteFetcher::ResumeFrom *resume = nullptr; // a resumed download's, with an offset
    Gate gate = Gate::Undecided;
    RemoteFetcher::Outcome::Resume resumed = RemoteFetcher::Outcome::NotResumed;
    QByteArray batch;
    QByteArray errorBody; // the first of a body outside 2xx
    qint64 written = 0;
    QString writeError; // the first failed write's cause; nothing is written after it
    OwnText refusal{Failure::None, {}}; // why the answer cannot continue what a resumed device holds
    qint64 partLength = -1; // an appended part's, from its Content-Range; -1: no bound
};

// What the watchers find out while the call's loop runs. It outlives the loop,
// so that the functors, which end with it, never see it gone.
struct Watch
{
    enum class Finish { Pending, InTime, Late } finish = Finish::Pending;
    QByteArray body; // of a text fetch, as it arrives
    OwnText refusal{Failure::None, {}}; // why a text fetch gave its body up
    QList<QSslError> tlsErrors; // as the TLS layer reported them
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

// Qt 6 drops a header block it will not take (over 100 fields, a field over
// 100 KiB, 256 KiB in all, a malformed name) whole and goes on with the body,
// which then has no Content-Length or chunking to be checked by: a cut body
// would pass, a chunked one with its framing in it. A final answer without a
// single field is taken for such a block; Qt 5 reads every block.
bool headerBlockDropped(const QNetworkReply *reply)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return reply->rawHeaderPairs().isEmpty();
#else
    Q_UNUSED(reply)
    return false;
#endif
}

// Moves what the reply holds into the text fetch's body, so that the reply's
// bounded buffer keeps reading, and gives the body up (aborting the reply) as
// soon as the announced length or what has arrived passes the limit, or the
// process cannot hold it: it never holds more than the limit.
void takeText(QNetworkReply *reply, Watch &watch)
{
    if (!watch.refusal.text.isEmpty())
        return;
    const qint64 announced = bodyLength(reply);
    const qint64 available = reply->bytesAvailable();
    if (announced > MaxTextBytes || watch.body.size() + available > MaxTextBytes) {
        watch.refusal = OwnTexts::tooLargeForText(MaxTextBytes);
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
        watch.refusal = OwnTexts::unallocatable(held + available);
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
    // Qt 5 names none of them in its text for the failed handshake.
    QObject::connect(reply, &QNetworkReply::sslErrors, &loop,
                     [&watch](const QList<QSslError> &errors) { watch.tlsErrors += errors; });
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

// Where a 3xx answer points, made absolute against the request, without a
// password; empty without a Location.
QUrl redirectTarget(const QNetworkReply *reply)
{
    const QByteArray location = reply->rawHeader("Location").trimmed();
    if (location.isEmpty())
        return {};
    return reply->url().resolved(QUrl::fromEncoded(location, QUrl::TolerantMode)).adjusted(QUrl::RemovePassword);
}

// A 3xx answer is not the resource. Where it points lets the host decide
// whether to ask there; no other server is contacted.
OwnText redirectText(const QNetworkReply *reply, int status)
{
    const QUrl target = redirectTarget(reply);
    if (target.isEmpty())
        return OwnTexts::redirectWithoutLocation(status);
    return OwnTexts::redirect(status, target.toString());
}

// The URL parser drops some control characters and keeps others: with a NUL
// dropped, "http://127.0.0.1\0.trusted.example/" fetches from 127.0.0.1, and a
// CR or LF may end up in the request. A URL that holds any (C0, DEL, C1) is
// refused whole; the text names the first by code and position (counted in
// characters from 1) and never holds the character itself.
OwnText controlCharacterText(const QString &url)
{
    int position = 0;
    for (int i = 0; i < url.size(); ++i) {
        const char16_t c = url.at(i).unicode();
        if (QChar::isLowSurrogate(c) && i > 0 && url.at(i - 1).isHighSurrogate())
            continue;
        ++position;
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f))
            return OwnTexts::controlCharacter(c, position);
    }
    return {Failure::None, {}};
}

// Where a call would hang (no application object to run its loop) or crash
// (a thread other than the object's own), it is refused before anything else.
OwnText unusableThreadText(const QObject *fetcher)
{
    if (!QCoreApplication::instance())
        return OwnTexts::noApplication();
    // The object's members and the objects of its transfer belong to its own
    // thread; touched from another, they race with that thread.
    if (fetcher->thread() != QThread::currentThread())
        return OwnTexts::wrongThread();
    return {Failure::None, {}};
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

QStringList tlsCauses(const QList<QSslError> &errors)
{
    QStringList causes;
    for (const QSslError &error : errors)
        causes.append(error.errorString());
    return causes;
}

int statusOf(const QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

bool decimal(const QByteArray &text, qint64 &value)
{
    bool ok = !text.isEmpty();
    for (const char c : text)
        ok = ok && c >= '0' && c <= '9';
    value = ok ? text.toLongLong(&ok) : -1;
    return ok;
}

// Content-Range "bytes FIRST-LAST/TOTAL", or "bytes */TOTAL" (first and last
// then -1). Anything else, an unknown total ("/*") included, is false.
bool parseContentRange(const QByteArray &header, qint64 &first, qint64 &last, qint64 &total)
{
    const QByteArray value = header.trimmed();
    if (!value.startsWith("bytes "))
        return false;
    const int slash = value.indexOf('/');
    if (slash < 0 || !decimal(value.mid(slash + 1), total))
        return false;
    const QByteArray range = value.mid(6, slash - 6).trimmed();
    if (range == "*") {
        first = last = -1;
        return true;
    }
    const int dash = range.indexOf('-');
    return dash > 0 && decimal(range.left(dash), first) && decimal(range.mid(dash + 1), last) && first <= last
           && last < total;
}

// Whether the answer names the same version as the validator: an ETag
// against an ETag, a date against Last-Modified. An answer that names none
// passes only where absent is allowed.
bool sameVersion(const QNetworkReply *reply, const QByteArray &validator, bool absentPasses)
{
    const QByteArray header = isEntityTag(validator) ? "ETag" : "Last-Modified";
    if (!reply->hasRawHeader(header))
        return absentPasses;
    return reply->rawHeader(header).trimmed() == validator;
}

// Where the held bytes begin is the device's position less the offset: the
// device is cut there and written again from there. Only a file or a buffer
// can be cut; a pipe or a socket cannot be rewound at all.
bool rewind(QIODevice *device, qint64 offset)
{
    const qint64 start = device->isSequential() ? -1 : device->pos() - offset;
    if (start < 0)
        return false;
    if (auto *file = qobject_cast<QFileDevice *>(device))
        return file->flush() && file->resize(start) && file->seek(start);
    if (auto *buffer = qobject_cast<QBuffer *>(device)) {
        buffer->buffer().truncate(int(start));
        return buffer->seek(start);
    }
    return false;
}

// Where a part continues the held bytes: at the device's position, which
// must be their end and, for a file or a buffer, the device's. A file opened
// ReadWrite starts at 0, and the part would go over the held bytes; bytes
// after the position would stay after the part. Another device need not
// know its size.
bool endsAtPosition(const QIODevice *device, qint64 offset)
{
    if (device->isSequential())
        return true;
    const bool sized = qobject_cast<const QFileDevice *>(device) || qobject_cast<const QBuffer *>(device);
    return device->pos() >= offset && (!sized || device->size() == device->pos());
}

// Decides, once the answer's head is in, whether its body goes to the target
// (see TargetFile::Gate). A resumed download takes a 206 only where it
// continues the held bytes of the same version, and the whole resource only
// where a restart is allowed; anything it refuses ends the transfer.
void decideGate(QNetworkReply *reply, TargetFile *target)
{
    using Gate = TargetFile::Gate;
    using Outcome = RemoteFetcher::Outcome;
    const int status = statusOf(reply);
    const bool success = status >= 200 && status < 300;
    if (!target->callerOwned) {
        target->gate = Gate::Write;
        return;
    }
    const RemoteFetcher::ResumeFrom *resume = target->resume;
    // A part that no range asked for is not the resource.
    if (!success || (status == 206 && !resume)) {
        target->gate = Gate::Discard;
        return;
    }
    if (!resume) {
        target->gate = Gate::Write;
        return;
    }
    const qint64 offset = resume->offset();
    if (status == 206) {
        qint64 first = -1;
        qint64 last = -1;
        qint64 total = -1;
        const QByteArray contentRange = reply->rawHeader("Content-Range");
        const qint64 length = bodyLength(reply);
        const bool fits = usableForRange(resume->validator()) && parseContentRange(contentRange, first, last, total)
                          && first == offset && last == total - 1 && (resume->total() < 0 || total == resume->total())
                          && (length < 0 || length == last - first + 1)
                          && sameVersion(reply, resume->validator(), true);
        if (fits && !endsAtPosition(target->sink(), offset)) {
            target->gate = Gate::Refused;
            target->resumed = Outcome::Refused;
            target->refusal = OwnTexts::notAtHeldEnd(offset, target->sink()->pos());
        } else if (fits) {
            target->gate = Gate::Write;
            target->resumed = Outcome::Appended;
            // A part without a Content-Length ends with its chunks or the
            // close, which may come after more than the range.
            target->partLength = last - first + 1;
        } else {
            target->gate = Gate::Refused;
            target->resumed = Outcome::Refused;
            target->refusal = OwnTexts::rangeDoesNotFit(offset, QString::fromLatin1(contentRange.left(80)));
        }
    } else if (!resume->restartAllowed()) {
        target->gate = Gate::Refused;
        target->resumed = Outcome::Refused;
        target->refusal = OwnTexts::restartNotAllowed(status);
    } else if (!target->sink() || !rewind(target->sink(), offset)) {
        target->gate = Gate::Refused;
        target->resumed = Outcome::Refused;
        target->refusal = OwnTexts::cannotRewind();
    } else {
        target->gate = Gate::Write;
        target->resumed = Outcome::Restarted;
    }
    if (target->gate == Gate::Refused)
        reply->abort();
}

// A 416 to a resumed download: complete only if the server's total is the
// offset and the answer names the same version.
bool heldIsWhole(const QNetworkReply *reply, const RemoteFetcher::ResumeFrom &resume)
{
    qint64 first = 0;
    qint64 last = 0;
    qint64 total = -1;
    return parseContentRange(reply->rawHeader("Content-Range"), first, last, total) && first < 0
           && total == resume.offset() && (resume.total() < 0 || total == resume.total())
           && sameVersion(reply, resume.validator(), false);
}

// Whether the request went to a proxy: the network library never proxies
// loopback addresses or localhost.
bool viaProxy(const QUrl &url)
{
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback())
        return false;
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    return !proxies.isEmpty() && proxies.first().type() != QNetworkProxy::NoProxy;
}

// The kind of a failure that the network library reported; the library's own
// failures carry theirs (OwnText). A proxy's refusal is the proxy's, even with
// an HTTP status (407); any other answer with an error status is an HTTP
// error, whatever error the network library made of it.
Failure failureOf(const QNetworkReply *reply)
{
    const int status = statusOf(reply);
    switch (reply->error()) {
    case QNetworkReply::NoError:
        return Failure::None;
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return Failure::Proxy;
    default:
        break;
    }
    if (status >= 400)
        return Failure::HttpError;
    switch (reply->error()) {
    case QNetworkReply::ConnectionRefusedError:
        return Failure::ConnectionRefused;
    case QNetworkReply::HostNotFoundError:
        return Failure::HostNotFound;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return Failure::ConnectionLost;
    case QNetworkReply::TimeoutError:
        return Failure::TimedOut;
    case QNetworkReply::OperationCanceledError:
        return Failure::Cancelled;
    case QNetworkReply::SslHandshakeFailedError:
        return Failure::Tls;
    case QNetworkReply::ProtocolUnknownError:
        return Failure::BadUrl;
    case QNetworkReply::ProtocolFailure:
        return Failure::BadAnswer;
    default:
        if (status > 0)
            return status < 200 || status >= 300 ? Failure::HttpError : Failure::Other;
        // Qt 5 gives a tunnel that the proxy refuses no proxy error of its own.
        return viaProxy(reply->url()) ? Failure::Proxy : Failure::Other;
    }
}

// What the final answer said, as far as it came.
void recordAnswer(RemoteFetcher::Outcome &outcome, const QNetworkReply *reply, const QList<QSslError> &tlsErrors)
{
    auto &d = OutcomeAccess::d(outcome);
    d.networkError = int(reply->error());
    for (const QSslError &error : tlsErrors)
        d.tlsErrors.append(int(error.error()));
    d.status = statusOf(reply);
    if (d.status == 0)
        return;
    d.reasonPhrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    int bytes = 0;
    const QList<QPair<QByteArray, QByteArray>> headers = reply->rawHeaderPairs();
    for (const auto &header : headers) {
        bytes += header.first.size() + header.second.size();
        if (d.headers.size() == MaxHeaderFields || bytes > MaxHeaderBytes) {
            d.headersTruncated = true;
            break;
        }
        d.headers.append(header);
    }
    if (d.status >= 300 && d.status < 400)
        d.redirectTarget = redirectTarget(reply);
    d.announcedLength = bodyLength(reply);
    qint64 first = 0;
    qint64 last = 0;
    qint64 total = -1;
    if (d.status == 206 || d.status == 416)
        d.resourceLength = parseContentRange(reply->rawHeader("Content-Range"), first, last, total) ? total : -1;
    else if (d.status >= 200 && d.status < 300)
        d.resourceLength = qMax<qint64>(d.announcedLength, -1);
    d.etag = reply->rawHeader("ETag").trimmed();
    d.lastModified = reply->rawHeader("Last-Modified").trimmed();
}

} // namespace

RemoteFetcher::Outcome::Outcome()
    : d(new Private)
{
}

RemoteFetcher::Outcome::Outcome(const Outcome &other) = default;
RemoteFetcher::Outcome &RemoteFetcher::Outcome::operator=(const Outcome &other) = default;
RemoteFetcher::Outcome::~Outcome() = default;

RemoteFetcher::Outcome::Failure RemoteFetcher::Outcome::failure() const
{
    return d->failure;
}

int RemoteFetcher::Outcome::networkError() const
{
    return d->networkError;
}

QList<int> RemoteFetcher::Outcome::tlsErrors() const
{
    return d->tlsErrors;
}

int RemoteFetcher::Outcome::status() const
{
    return d->status;
}

QString RemoteFetcher::Outcome::reasonPhrase() const
{
    return d->reasonPhrase;
}

QList<QPair<QByteArray, QByteArray>> RemoteFetcher::Outcome::headers() const
{
    return d->headers;
}

QByteArray RemoteFetcher::Outcome::header(const QByteArray &name) const
{
    QByteArray value;
    for (const auto &header : d->headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (!value.isEmpty())
            value += ", ";
        value += header.second;
    }
    return value;
}

bool RemoteFetcher::Outcome::headersTruncated() const
{
    return d->headersTruncated;
}

QUrl RemoteFetcher::Outcome::url() const
{
    return d->url;
}

QUrl RemoteFetcher::Outcome::redirectTarget() const
{
    return d->redirectTarget;
}

qint64 RemoteFetcher::Outcome::bytesDelivered() const
{
    return d->delivered;
}

qint64 RemoteFetcher::Outcome::announcedLength() const
{
    return d->announcedLength;
}

qint64 RemoteFetcher::Outcome::resourceLength() const
{
    return d->resourceLength;
}

QByteArray RemoteFetcher::Outcome::etag() const
{
    return d->etag;
}

QByteArray RemoteFetcher::Outcome::lastModified() const
{
    return d->lastModified;
}

QByteArray RemoteFetcher::Outcome::errorBody() const
{
    return d->errorBody;
}

RemoteFetcher::Outcome::Resume RemoteFetcher::Outcome::resume() const
{
    return d->resume;
}

RemoteFetcher::ResumeFrom::ResumeFrom(qint64 offset, const QByteArray &validator, qint64 total)
    : d(new Private)
{
    d->offset = offset;
    d->validator = validator.trimmed();
    d->total = total;
}

RemoteFetcher::ResumeFrom::ResumeFrom(const Outcome &earlier, qint64 offset)
    : ResumeFrom(offset, rangeValidator(earlier), earlier.resourceLength())
{
}

RemoteFetcher::ResumeFrom::ResumeFrom(const ResumeFrom &other) = default;
RemoteFetcher::ResumeFrom &RemoteFetcher::ResumeFrom::operator=(const ResumeFrom &other) = default;
RemoteFetcher::ResumeFrom::~ResumeFrom() = default;

qint64 RemoteFetcher::ResumeFrom::offset() const
{
    return d->offset;
}

QByteArray RemoteFetcher::ResumeFrom::validator() const
{
    return d->validator;
}

qint64 RemoteFetcher::ResumeFrom::total() const
{
    return d->total;
}

bool RemoteFetcher::ResumeFrom::restartAllowed() const
{
    return d->restartAllowed;
}

void RemoteFetcher::ResumeFrom::setRestartAllowed(bool allowed)
{
    d->restartAllowed = allowed;
}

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
    return downloadFile(fileName, url, directory, message, nullptr);
}

int RemoteFetcher::downloadFile(const QString &fileName, const QString &url, const QString &directory, QString &message,
                                Outcome *outcome)
{
    QUrl parsed;
    if (!mayStart(url, parsed, message, outcome))
        return TransferError;
    const QString path = directory + QLatin1Char('/') + fileName;
    // The file system ends a name at a NUL: "evil.sh\0.txt" would open evil.sh.
    const bool refused = path.contains(QChar(0))
#ifdef Q_OS_WIN
                         // "a.bin." would write a.bin, "a.bin:x" a hidden stream of it, "con.txt" the console.
                         || windowsAltersName(directory, fileName)
#endif
        ;
    auto *file = refused ? nullptr : new TargetFile(path);
    // Unbuffered: every piece is flushed on arrival anyway, and a failed
    // write then reports its own cause instead of a later flush's.
    if (file && !file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        file->deleteLater();
        file = nullptr;
    }
    if (!file) {
        const OwnText own = OwnTexts::fileOpenError();
        message = own.text;
        if (outcome)
            OutcomeAccess::d(*outcome).failure = own.failure;
        return FileOpenError;
    }
    m_file = file;
    return runRequest(parsed, message, nullptr, outcome);
}

int RemoteFetcher::downloadToDevice(QIODevice *device, const QString &url, QString &message)
{
    return toDevice(device, url, nullptr, message, nullptr);
}

int RemoteFetcher::downloadToDevice(QIODevice *device, const QString &url, QString &message, Outcome *outcome)
{
    return toDevice(device, url, nullptr, message, outcome);
}

int RemoteFetcher::downloadToDevice(QIODevice *device, const QString &url, const ResumeFrom &resume, QString &message,
                                    Outcome *outcome)
{
    return toDevice(device, url, resume.offset() > 0 ? &resume : nullptr, message, outcome);
}

int RemoteFetcher::toDevice(QIODevice *device, const QString &url, const ResumeFrom *resume, QString &message,
                            Outcome *outcome)
{
    QUrl parsed;
    if (!mayStart(url, parsed, message, outcome))
        return TransferError;
    if (!device || !device->isWritable()) {
        const OwnText own = OwnTexts::fileOpenError();
        message = own.text;
        if (outcome)
            OutcomeAccess::d(*outcome).failure = own.failure;
        return FileOpenError;
    }
    auto *target = new TargetFile;
    target->callerDevice = device;
    target->callerOwned = true;
    target->resume = resume;
    m_file = target;
    return runRequest(parsed, message, resume, outcome);
}

int RemoteFetcher::downloadInfo(QString &info, const QString &url)
{
    return downloadInfo(info, url, nullptr);
}

int RemoteFetcher::downloadInfo(QString &info, const QString &url, Outcome *outcome)
{
    QUrl parsed;
    if (!mayStart(url, parsed, info, outcome))
        return TransferError;
    return runRequest(parsed, info, nullptr, outcome);
}

// What must hold before anything is opened or sent; parsed receives the URL.
// On false the caller returns at once: the object may be gone. The outcome,
// if any, starts afresh here.
bool RemoteFetcher::mayStart(const QString &urlText, QUrl &parsed, QString &text, Outcome *outcome) const
{
    if (outcome)
        *outcome = Outcome();
    const auto refuse = [&text, outcome](const OwnText &own) {
        text = own.text;
        if (outcome)
            OutcomeAccess::d(*outcome).failure = own.failure;
        return false;
    };
    const OwnText unusable = unusableThreadText(this);
    if (!unusable.text.isEmpty())
        return refuse(unusable);
    // The members belong to the running transfer; a second one (a call from
    // a slot that runs during a call) would take them over.
    if (m_manager || m_reply || m_timer || m_file)
        return refuse(OwnTexts::alreadyRunning());
    const OwnText control = controlCharacterText(urlText);
    if (!control.text.isEmpty())
        return refuse(control);
    parsed = QUrl(urlText, QUrl::TolerantMode);
    if (outcome)
        OutcomeAccess::d(*outcome).url = parsed.adjusted(QUrl::RemovePassword);
    // The network library would also read file: and data: URLs, handing out
    // local files to a host that passes on a URL from a page or a server.
    const QString scheme = parsed.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return refuse(OwnTexts::unsupportedScheme(scheme));
    // The probe runs one pass of events, in which a host slot may delete this
    // object (as it may during the transfer itself).
    const QPointer<const RemoteFetcher> alive(this);
    if (loopsMustQuit())
        return refuse(OwnTexts::loopsQuitting());
    if (!alive)
        return refuse(OwnTexts::cancelled());
    return true;
}

// One blocking GET. With m_file set (the library's file, or the holder of the
// caller's device) the body goes there as it arrives and each arrival restarts
// the watchdog. Without it, the body is taken into memory as it arrives, up to
// the text limit, and made text at the end. The outcome is filled at the end,
// from the reply and from what the call made of it.
int RemoteFetcher::runRequest(const QUrl &url, QString &text, const ResumeFrom *resume, Outcome *given)
{
    // Filled here and handed over at the end: a call from a slot that runs
    // during this one may be given the same outcome.
    Outcome outcome = given ? *given : Outcome();
    const auto handOver = [given, &outcome] {
        if (given)
            *given = outcome;
    };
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
    m_reply = m_manager->get(makeRequest(url, resume));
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
        const OwnText own = OwnTexts::cancelled();
        text = own.text;
        OutcomeAccess::d(outcome).failure = own.failure;
        handOver();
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
        recordAnswer(outcome, m_reply, watch.tlsErrors);
        m_reply->abort();
        const OwnText own = OwnTexts::timedOut();
        if (toFile) {
            text = own.text;
            const auto *target = static_cast<const TargetFile *>(m_file);
            OutcomeAccess::d(outcome).delivered = target->gate == TargetFile::Gate::Discard ? 0 : target->written;
            OutcomeAccess::d(outcome).errorBody = target->errorBody;
            OutcomeAccess::d(outcome).resume = target->resumed;
        }
        OutcomeAccess::d(outcome).failure = own.failure;
    } else {
        if (!toFile)
            takeText(m_reply, watch);
        // The causes of a failed handshake: Qt 5 names none, Qt 6 the first.
        if (!watch.tlsErrors.isEmpty() && m_reply->error() == QNetworkReply::SslHandshakeFailedError)
            watch.refusal = OwnTexts::tlsFailed(tlsCauses(watch.tlsErrors));
        recordAnswer(outcome, m_reply, watch.tlsErrors);
        auto &d = OutcomeAccess::d(outcome);
        d.pending = watch.refusal;
        if (!toFile && statusOf(m_reply) > 0 && (statusOf(m_reply) < 200 || statusOf(m_reply) >= 300))
            d.errorBody = watch.body.left(MaxErrorBody);
        result = completionResult(toFile, watch.body, text, outcome);
    }
    releaseTransfer(timedOut);
    handOver();
    return result;
}

// Decides a transfer that ended without a time-out, and the outcome's failure
// and counts; the outcome holds the answer and, as its failure and error body,
// any refusal made during the transfer. The file is complete on disk by the
// time the result is known.
int RemoteFetcher::completionResult(bool toFile, QByteArray &body, QString &text, Outcome &outcome)
{
    auto &d = OutcomeAccess::d(outcome);
    const OwnText refusal = d.pending;
    d.pending = {Failure::None, {}};
    const auto fail = [&text, &d](const OwnText &own) {
        text = own.text;
        d.failure = own.failure;
        return TransferError;
    };
    // What the reply still holds belongs in the file, whatever the outcome.
    if (toFile)
        writeAvailable();
    // Something other than the finish ended the loop (the host quit its event
    // loops): what has arrived so far is not the whole body.
    if (!m_reply->isFinished())
        m_reply->abort();

    qint64 received = body.size();
    OwnText lostTarget{Failure::None, {}}; // a success's file that the path no longer gives
    const ResumeFrom *resume = nullptr;
    if (toFile) {
        const auto *target = static_cast<const TargetFile *>(m_file);
        const QString writeError = target->writeError;
        const OwnText resumeRefusal = target->refusal;
        resume = target->resume;
        received = target->written;
        d.delivered = target->gate == TargetFile::Gate::Discard ? 0 : received;
        d.errorBody = target->errorBody;
        d.resume = target->resumed;
        // The path is looked at as a host would open it, through a link.
        const TargetState state
            = target->callerOwned ? TargetState::NotAFile : targetState(m_file->handle(), m_file->fileName(), true);
        if (state == TargetState::Removed)
            lostTarget = OwnTexts::targetRemoved();
        else if (state == TargetState::Replaced)
            lostTarget = OwnTexts::targetReplaced();
        releaseFile(false);
        if (!resumeRefusal.text.isEmpty())
            return fail(resumeRefusal);
        if (!writeError.isEmpty())
            return fail(OwnTexts::writeFailed(writeError));
    }
    if (!refusal.text.isEmpty())
        return fail(refusal);
    const QVariant statusAttribute = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttribute.toInt();
    const qint64 length = bodyLength(m_reply);
    // The cause of whatever the network library made of it.
    if (length == -2)
        return fail(OwnTexts::invalidLength(QString::fromLatin1(m_reply->rawHeader("Content-Length").left(40))));
    // What a resumed device holds may be the whole resource already.
    if (resume && status == 416) {
        if (!heldIsWhole(m_reply, *resume)) {
            d.resume = Outcome::Refused;
            return fail(OwnTexts::notShownComplete(resume->offset()));
        }
        d.resume = Outcome::AlreadyComplete;
        d.errorBody.clear();
        return Success;
    }
    if (m_reply->error() != QNetworkReply::NoError)
        return fail({failureOf(m_reply), errorText(m_reply)});
    // The network library takes an interim answer (102, 103) as the final
    // one, with no body, and drops the answer that follows.
    if (status >= 100 && status < 200)
        return fail(OwnTexts::interimOnly(status));
    if (status >= 300 && status < 400)
        return fail(redirectText(m_reply, status));
    // The network library reports 400 and up as errors, but passes on any
    // other number it could read ("000", "20", "-2147483648") without one.
    if (!statusAttribute.isValid())
        return fail(OwnTexts::noStatus());
    if (status < 200 || status > 299)
        return fail(OwnTexts::notSuccess(status));
    // A resumed download has judged its 206 already.
    if (status == 206 && !resume)
        return fail(OwnTexts::partUnasked());
    if (closeMayHaveCutBody(m_reply))
        return fail(OwnTexts::closeMayHaveCut());
    if (headerBlockDropped(m_reply))
        return fail(OwnTexts::headerBlockDropped());
    // Qt 6 can report a body that the server's close cut short as complete;
    // the announced length tells.
    if (length >= 0 && received < length)
        return fail(OwnTexts::cutShort(received, length));
    // A continued body must run to the end of the version's total, chunked or not.
    if (d.resume == Outcome::Appended && received < d.resourceLength - resume->offset())
        return fail(OwnTexts::cutShort(received, d.resourceLength - resume->offset()));
    if (!toFile) {
        // The text may not fit in what the process can still allocate (a
        // 32-bit host, a memory limit), well below the size limit. Cut at the
        // first zero byte, as callers expect (Qt 6's fromUtf8 no longer stops there).
        try {
            text = QString::fromUtf8(body.constData(), int(qstrnlen(body.constData(), size_t(body.size()))));
        } catch (const std::bad_alloc &) {
            return fail(OwnTexts::unallocatable(body.size()));
        }
        d.delivered = body.size();
    }
    if (!lostTarget.text.isEmpty())
        return fail(lostTarget);
    return Success;
}

// Closes the library's own file and hands the target to deferred deletion; a
// caller's device is left as it is. A time-out removes the partial file, but
// only the regular file this call created or truncated, still at the path: not
// a device or a pipe (a host downloading into /dev/null), not a link or what
// it points to, not a file someone has put in its place.
void RemoteFetcher::releaseFile(bool removeFromDisk)
{
    // Up to a read buffer's size and an error page's first 64 KiB, kept until
    // the deferred deletion otherwise.
    static_cast<TargetFile *>(m_file)->batch = QByteArray();
    static_cast<TargetFile *>(m_file)->errorBody = QByteArray();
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
    if (target->gate == TargetFile::Gate::Refused || !target->refusal.text.isEmpty())
        return;
    QIODevice *sink = target->sink();
    if (!sink || !sink->isWritable()) {
        target->writeError = OwnTexts::deviceGone().text;
        m_reply->abort();
        return;
    }
    if (target->gate == TargetFile::Gate::Undecided) {
        // Nothing to decide on before the answer's head (whose status may
        // itself read as 0).
        if (!m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            return;
        decideGate(m_reply, target);
        if (target->gate == TargetFile::Gate::Refused)
            return;
    }
    QByteArray &batch = target->batch;
    // Sized for the largest batch the bounded reply can hold, once per call;
    // resizing within that capacity allocates nothing.
    if (batch.capacity() < FileReadBufferSize)
        batch.reserve(int(FileReadBufferSize));
    batch.resize(int(m_reply->bytesAvailable()));
    qint64 size = qMax<qint64>(m_reply->read(batch.data(), batch.size()), 0);
    const int status = statusOf(m_reply);
    if (status < 200 || status >= 300)
        target->errorBody += batch.left(int(qMin<qint64>(size, MaxErrorBody - target->errorBody.size())));
    if (target->gate == TargetFile::Gate::Discard)
        return;
    if (target->partLength >= 0 && target->written + size > target->partLength) {
        size = target->partLength - target->written;
        target->refusal = OwnTexts::partRunsPast(target->partLength);
        m_reply->abort();
    }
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
        target->writeError = OwnTexts::writeFailed(sink->errorString()).text;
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
        // A finished reply keeps the last block of its read buffer (16 KiB)
        // until it is deleted, and its own close() does nothing once it has
        // finished: the device's close() lets the buffer go.
        m_reply->QNetworkReply::close();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    if (m_manager) {
        // The manager's HTTP thread and the connections it caches would last
        // until its deferred deletion, which a host that calls again and
        // again from one slot never reaches: a thread per call. The reply has
        // finished or been aborted by now, so the thread has nothing left to
        // do and ends at once; the objects themselves still go later.
        m_manager->clearConnectionCache();
        m_manager->deleteLater();
        m_manager = nullptr;
    }
}

void RemoteFetcher::slotHttpReadyRead()
{
    if (m_timer)
        static_cast<Watchdog *>(m_timer)->dataArrived();
    // The first piece goes out as it comes, so that a reader at the other
    // end of a pipe starts at once (at 200 KB/s the first byte came after
    // 0.58 s with a first batch, 0.011 s so; bench/notes.md); the rest in
    // batches, and what remains when the transfer ends.
    const auto *target = static_cast<const TargetFile *>(m_file);
    if (m_reply->bytesAvailable() >= FileWriteBatch || m_reply->isFinished()
        || target->gate == TargetFile::Gate::Undecided)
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
