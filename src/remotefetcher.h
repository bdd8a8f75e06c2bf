// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#ifndef REMOTEFETCHER_H
#define REMOTEFETCHER_H

#include "remotefetcher_export.h"
#include "remotefetcher_version.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPair>
#include <QtCore/QSharedDataPointer>
#include <QtCore/QString>
#include <QtCore/QUrl>

// A host on the other Qt major version would load the library and crash at once.
#if QT_VERSION_MAJOR != REMOTEFETCHER_QT_MAJOR
#error "RemoteFetcher was built against another Qt major version: use RemoteFetcher for Qt 5, RemoteFetcherQt6 for Qt 6"
#endif

class QFile;
class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

/*!
    \class RemoteFetcher
    \inmodule RemoteFetcher
    \since 1.0
    \brief Blocking HTTP and HTTPS GETs for a Qt application.

    Each transfer call, downloadFile(), downloadToDevice() and
    downloadInfo(), sends one GET and
    runs a local event loop until the transfer has ended, so it blocks the
    caller while the application's other events, timers and signals keep
    being delivered. This header is the reference for what each call returns,
    which texts it writes and what happens to the target file.

    What the library promises against a hostile server and against a
    neighbour who can write to the download directory, and what is out of
    its reach, is in SECURITY.md.

    \b{What a 0 guarantees.} The file, or the text, holds exactly and
    completely the body of the server's final answer: a 2xx answer whose body
    is as long as its Content-Length, or ended by its last chunk. The body is
    asked for as stored (Accept-Encoding: identity) and never decoded. An
    answer with neither length nor chunks ends with the connection, and then
    nothing can tell a complete body from one cut short. Qt's own releases
    miss two cuts of a chunked body, and the call then gives 0: a chunk size
    that is garbage, which they read as the last chunk; and a connection
    that closes before the last chunk, when the close comes in the same read
    as the bytes before (docs/windows.md has the measurements). The Qt that
    the Windows packages ship is built with a fix for both: there they give
    -4, "Data corrupted" and "Connection closed". A connection that closes
    or resets right after a chunk, before the last one, can slip past Qt's
    chunk reader altogether, and the reply then waits for more: with the Qt
    of the Windows packages the call notices within half a second and gives
    -4 ("Connection closed"); with Qt's own releases it gives -5 once the
    watchdog fires, or 0 as above.

    \b{Result codes} of the transfer calls (see Result):
    \list
    \li 0: success, as above. The text argument is left as it was by
        downloadFile() and downloadToDevice(); downloadInfo() writes the body into it.
    \li -4: the transfer failed, was cut short or cancelled, or the answer
        was not the resource; the text argument says why. The network
        library's error texts come as it writes them (connection refused,
        host not found, an HTTP error status such as "... server replied:
        Not Found"), with any password in the URL taken out. The library's
        own texts are listed below. A program that acts on how a call ended
        reads an Outcome instead of the text (since 1.4).
    \li -5: the watchdog fired before the reply finished: no data for 10 s
        in a file download, 10 s in all for a text fetch. A finish in the
        same pass of the loop as a due watchdog counts as a time-out; a
        finish before it is a completion, however long a slot then keeps
        the call from returning. The watchdog is a precise timer: no
        time-out comes before 10 000 ms. Nor can it act while Qt itself
        holds the calling thread: Qt 5 copies a reply's header fields on it
        in time that grows with the square of their number, and only then
        does the call go on: a block of tens of thousands of fields holds
        it for seconds, one of over a hundred thousand for minutes, after
        which the overdue watchdog gives -5 (figures in bench/notes.md).
        The Qt in the Windows packages carries a fix; Qt 6.4 drops a block
        of more than 100 fields (README.md).
    \li -6: downloadFile() and downloadToDevice() only: the target file could
        not be opened for writing, or the device is not open for writing
        ("File Open Error.").
    \endlist

    \b{The library's own texts.} Each comes with -4, except the two fixed
    texts of downloadFile() and downloadToDevice():
    \list
    \li "File Open Error." (-6): the target cannot be opened for writing (a
        missing directory, no permission, a directory of that name, a name
        Windows refuses), or its path holds a NUL character, at which the
        file system would end it. On Windows also, before anything is
        opened, a file name that Windows would turn into another: any ':'
        (an NTFS stream such as "a.bin:x", a drive prefix), a component that
        ends in a dot or a space (which Windows drops), and a reserved
        device name in any case, with or without an extension and with
        spaces before it ("con.txt", "COM1.bin", "aux", "Nul .log",
        "CONIN$", "CONOUT$"; CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to
        LPT9). In the device namespace (\a directory "\\\\." or "//.") a
        device name is taken as meant: "NUL" there is the null device.
    \li "Connection time out." (-5, downloadFile() and downloadToDevice()
        only).
    \li "The URL holds a control character (U+000A) at position 24; nothing
        is fetched.": the URL text holds a C0 control (NUL, CR, LF, ESC and
        the rest), DEL or a C1 control (U+0080 to U+009F) anywhere, which
        the URL parser would drop or keep; the first one is named by its
        code and its position, counted in characters from 1. Nothing is
        opened or sent.
    \li "Unsupported URL scheme "ftp": only http and https are fetched.": any
        scheme but http and https (file:, data:, none); nothing is opened or
        sent.
    \li "A transfer is already running on this object.": a second call on an
        object whose call is still running (from a slot that runs during
        it); the running call goes on, and nothing is opened.
    \li "Operation canceled": the object was deleted during its own call
        (see Cancelling), or the host left its event loops during the call.
    \li "There is no QCoreApplication: RemoteFetcher needs one to run its
        event loop.": no application object exists.
    \li "Called from a thread that is not the object's own: RemoteFetcher
        must be called on the thread it belongs to.": see Threads.
    \li "The thread's event loops are quitting (after an exit() of the
        application or the thread): no transfer is started.": the call
        came after QCoreApplication::exit() or QThread::exit(), in the same
        slot or before the thread's outermost loop was entered again; its
        loop could not run. Calls from a handler of
        QCoreApplication::aboutToQuit() run normally.
    \li "The server redirects (302) to http://host/new/setup.exe; redirects
        are not followed.": a 3xx answer, with the Location made absolute
        against the request URL (without a password), so that the host can
        decide to call again with it. Without a Location: "The server
        answered with status 304 and no Location; redirects are not
        followed." No other server is contacted.
    \li "The server sent only an interim answer (status 103), no final
        one.": an interim answer that the network library took for the
        final one.
    \li "The server answered with status 99, which is not a success
        (2xx).": a final answer whose status is outside 200 to 299 and
        neither a redirect nor one the network library reports as an error
        itself (400 and up): "000", "099", "20", "-2147483648". The number
        is the one the network library read from the status line, which
        takes "0200" and "+200" for 200; a status it cannot read ("2x0",
        "4294967496") ends in its own error. A reply that ends without an
        error and without a status gives "The server's answer has no status
        that could be read."
    \li "The server answered 206 with a part of the resource, to a request
        for all of it.": a 206 to a call that asked for no range (any call
        but a resumed download); a device gets none of its body.
    \li "The answer's header fields could not be read by this Qt (over 100
        fields, one over 100 KiB, over 256 KiB in all, or a malformed name):
        without them the body cannot be shown to be complete.": Qt 6 only,
        a final answer without a single header field. Qt 6 drops such a
        block whole, its Content-Length and chunking with it, and would pass
        a cut body, or a chunked one with its framing, as complete.
    \li "Invalid Content-Length "crap" in the server's answer.": a length
        that is not one non-negative decimal number, or two that disagree.
    \li "Connection closed after 3 of 10 bytes.": a body shorter than its
        Content-Length that the network library passed as complete.
    \li "The body ended with the connection, with no length to check it by,
        and this Qt's Schannel TLS backend can lose what a server sends just
        before it closes: the body cannot be shown to be complete.": Windows
        only, an HTTPS answer with neither Content-Length nor chunks, when
        the process runs with a Qt whose Schannel backend loses the last TLS
        records of a server that closes at once (Qt as released; measured in
        docs/windows.md). The Qt of the project's Windows zips carries a fix and
        marks it (an exported qt_schannel_drains_on_disconnect); with it,
        such a body passes as on other systems. A body with a Content-Length
        is checked by its length on every backend.
    \li "The target file was removed during the transfer: nothing is at the
        path." and "The target file was replaced during the transfer: the
        path names another file.": downloadFile() only, for a transfer that
        would otherwise have given 0, when at its end the path (followed
        through links, as a host opens it) no longer names the file the
        call wrote: its entry or directory was removed, or another file or
        a link to one was put in its place. The file written is kept where
        it is, if anywhere. A device or pipe as the target is not checked.
    \li "The body is too large to be held as text (over 16777216 bytes, the
        limit of a text fetch).": downloadInfo() only, for a body over
        16 MiB, as soon as the length is announced or that much has arrived
        (the transfer is stopped then); and "The body is too large to be
        held as text (N bytes, more than this process can allocate).",
        wherever the body or its text cannot be allocated (a 32-bit host, a
        memory limit). The object stays usable.
    \li The file system's own text when the target cannot be written (disk
        full, file size limit), or the device's own for a device; the
        transfer is stopped.
    \li "The device was closed or deleted during the transfer.":
        downloadToDevice() only.
    \li "SSL handshake failed: The host name did not match any of the valid
        hosts for this certificate": a failed TLS handshake, with each
        certificate error the TLS layer reported, in its order, joined by
        "; " ("SSL handshake failed: The issuer certificate of a locally
        looked up certificate could not be found; No certificates could be
        verified"), on Qt 5 as on Qt 6 (since 1.4; Qt 5 used to say only
        "SSL handshake failed", Qt 6 only the first cause). A handshake that
        fails without a certificate error (no common protocol, a server
        that speaks no TLS) keeps the network library's text.
    \li The texts of a resumed download that cannot continue what the
        device holds, which downloadToDevice() with a ResumeFrom lists.
    \endlist

    \b{Threads.} All calls must be made on the thread the object belongs to
    (QObject::thread()): a call from another thread returns -4 at once,
    opening and sending nothing. A fetcher that is a member of a worker
    object moved to a QThread stays on the thread that created it, since it
    has no parent: create it in the worker's thread, or move it too. A
    QCoreApplication (or QApplication) must exist. With Qt 6 on Windows the
    library loads Qt's TLS backend on the application's thread as the
    application object is made: first loaded by a worker thread, it crashed
    that thread's end and the host never exited.

    \b{One transfer at a time.} A second call on the same object from a slot
    that runs during a call returns -4 at once; use another object. A call
    on another object from such a slot runs, and the outer call returns only
    after it (nested event loops end inner first): a host disables whatever
    starts downloads while one runs.

    \b{Cancelling.} Deleting the object from a slot that runs during its
    call (a sigProgress() handler, a host timer), with delete or with
    deleteLater(), and deleteLater() from another thread, ends that call
    promptly with -4 "Operation canceled"; the partial file is closed and
    kept, and the call touches nothing of the deleted object. Create such a
    fetcher with new: deleteLater() on an object on the stack destroys it
    twice.

    \code
    auto *fetcher = new RemoteFetcher;
    connect(cancelButton, &QPushButton::clicked, fetcher, &QObject::deleteLater);
    const int result = fetcher->downloadFile(name, url, directory, message); // -4 once cancelled
    \endcode

    \b{Releasing.} Before a call returns, its network access manager's
    thread has ended and its connections are closed, so calls back to back
    in one slot hold a few threads however many they are. The objects a call
    creates (network access manager, reply, watchdog timer, target file) are
    released with deleteLater(), so they are destroyed the next time the
    caller's event loop runs after the call has returned: until then each
    call's objects stay in memory, and a reply whose body has a
    Content-Length of up to 128 KiB holds that body too (the network
    library's own buffer). A host that makes many calls in one slot lets
    its loop run between them (a queued call per download), or calls
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete)
    between them. Each call uses a fresh QNetworkAccessManager: no cookies,
    cache or connections carry over.

    \b{TLS.} Requests use QSslConfiguration::defaultConfiguration(), and the
    server's certificate is always verified. A host that trusts a private CA
    adds it there, linking Qt Network itself; SSL_CERT_FILE has no effect:

    \code
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(QStringLiteral("/etc/myapp/ca.pem"));
    QSslConfiguration::setDefaultConfiguration(tls);
    \endcode

    \b{Proxies.} The network library's proxy settings apply. A proxy set
    with QNetworkProxy::setApplicationProxy() takes every call; https goes
    through it by CONNECT, and a refused tunnel gives -4 "Proxy denied
    connection". Without one, Qt on Unix reads the environment: http_proxy
    for http; https_proxy for https, or http_proxy where it is unset;
    no_proxy, a comma-separated list of host names that go direct (a
    leading dot, as in .example.org, takes the hosts under that domain;
    "*" is not a wildcard and matches nothing). all_proxy is not read. The
    upper-case forms (HTTP_PROXY, HTTPS_PROXY, NO_PROXY) count with Debian's
    Qt 6, which asks libproxy, and not with Debian's Qt 5. Loopback
    addresses and localhost are never proxied (0.0.0.0 is). A proxy that
    asks for credentials gives -4 "Proxy requires authentication"; the
    library has no hook to answer it.
*/
class REMOTEFETCHER_EXPORT RemoteFetcher : public QObject
{
    Q_OBJECT

public:
    /*!
        \enum Result
        \since 1.0

        The result codes of downloadFile(), downloadToDevice() and
        downloadInfo(). The methods
        return them as \c int; the values are fixed and will never change.

        \value Success 0: the file or text holds exactly and completely what
               the server sent.
        \value TransferError -4: the transfer failed, was cut short or
               cancelled, or the answer was broken; the text argument says why.
        \value TimedOut -5: the watchdog fired before the transfer was
               complete.
        \value FileOpenError -6: downloadFile() and downloadToDevice() only:
               the target could not be opened for writing.
    */
    enum Result { Success = 0, TransferError = -4, TimedOut = -5, FileOpenError = -6 };

    class Outcome;
    class ResumeFrom;

    RemoteFetcher();
    ~RemoteFetcher() override;

    /*!
        Downloads \a url into the file \a directory + "/" + \a fileName. The
        path is joined as it stands: nothing is added, removed or checked
        but for a NUL character (and, on Windows, a name Windows would turn
        into another; see "File Open Error." above).

        The file is created, or truncated if it exists, just before the
        request is sent, and the body is written to it as it arrives, in
        batches of at least 128 KiB (the last may be smaller), so during the
        transfer the file may lag that much behind sigProgress(). The call
        gives up when nothing has arrived for 10 seconds, the answer's
        headers counting as much as its body, however long the whole
        transfer takes. A network outage that leaves more than 10 s of
        silence (a server's TCP retransmissions back off fast) ends in -5:
        a host that must ride out outages calls again.

        \list
        \li 0: the file at the path holds the complete body, byte for byte
            as the server sent it; \a message is left as it was. A path that
            no longer names the file written at the end gives -4 instead.
        \li -4: \a message receives the error text; the file is kept with
            all the bytes that arrived before the error (an error page, a
            redirect's page, a cut body). A call refused before it starts
            (a scheme other than http or https, a call already running on
            the object, no application, another thread, quitting loops)
            never opens the file.
        \li -5: \a message receives "Connection time out."; the partial file
            is removed if the path still names the regular file this call
            created or truncated. A device or pipe, a link (and what it
            points to) and a file that someone put at the path during the
            call are left.
        \li -6: \a message receives "File Open Error."; nothing was sent and
            an existing file at the path is left untouched.
        \endlist
    */
    int downloadFile(const QString &fileName, const QString &url, const QString &directory, QString &message);

    /*!
        \since 1.4

        As downloadFile() above, with the same result, file and \a message,
        and fills \a outcome (if not null) with how the call ended: see
        Outcome. The file gets the body of any answer, as above; the first
        64 KiB of a body outside 2xx also go to Outcome::errorBody().
    */
    int downloadFile(const QString &fileName, const QString &url, const QString &directory, QString &message,
                     Outcome *outcome);

    /*!
        Fetches the body of \a url into \a info, decoded as UTF-8 and cut at
        the first zero byte. The whole transfer is held in memory and must end
        within 10 seconds of the request, so this is meant for small
        resources: a body over 16 MiB (16777216 bytes) gives -4, at the
        headers if its length is announced, else as soon as that much has
        arrived, whatever the server sends. The call holds at most the body
        and then its text (two bytes a character), about three times the
        body in all. A host that fetches more uses downloadFile().

        \list
        \li 0: \a info receives the body (empty for an empty body).
        \li -4: \a info receives the error text instead of a body: look at
            the result before using \a info.
        \li -5: the transfer did not end within 10 seconds; \a info is left
            as it was.
        \endlist
    */
    int downloadInfo(QString &info, const QString &url);

    /*!
        \since 1.4

        As downloadInfo() above, with the same result and \a info, and fills
        \a outcome (if not null) with how the call ended: see Outcome.
    */
    int downloadInfo(QString &info, const QString &url, Outcome *outcome);

    /*!
        \since 1.3

        Downloads \a url into \a device, which the caller has opened for
        writing and keeps: the library never opens, closes or removes it,
        and cuts it only in a resumed download that the host allows to start
        again (the overload with a ResumeFrom). A host that creates its file itself (exclusively, with
        the mode it wants, in a directory others can write) and holds it
        open passes it here, so that no name someone else can swap is ever
        opened by the library.

        The body of a 2xx answer is written at the device's current
        position; the body of any other answer (an error page, a redirect's
        page) never reaches the device, so a host can stream into a pipe
        from the first byte and follow redirects itself (an Outcome holds
        the first 64 KiB of such a body). Everything else is as for
        downloadFile(): the request, the 10 s watchdog on silence, the
        batches, the checks of status, length and redirects, sigProgress()
        and the texts. A QFileDevice is flushed after each
        batch, so a failed write is seen as it happens. There is no path,
        so nothing is checked at the end: what becomes of the file and its
        name is the host's.

        \list
        \li 0: the device has received the complete body, byte for byte as
            the server sent it; \a message is left as it was.
        \li -4: \a message receives the error text; the device holds what
            arrived of a 2xx body before the error, and nothing of an answer
            outside 2xx. A write that fails gives the device's
            own error text, and a device closed or deleted during the call
            gives "The device was closed or deleted during the transfer.".
        \li -5: \a message receives "Connection time out."; the device
            holds what arrived, and the caller decides what to do with it.
        \li -6: \a message receives "File Open Error.": \a device is null
            or not open for writing; nothing was sent.
        \endlist

        The device must belong to the calling thread.
    */
    int downloadToDevice(QIODevice *device, const QString &url, QString &message);

    /*!
        \since 1.4

        As downloadToDevice() above, with the same result, device and \a
        message, and fills \a outcome (if not null) with how the call ended:
        see Outcome.
    */
    int downloadToDevice(QIODevice *device, const QString &url, QString &message, Outcome *outcome);

    /*!
        \since 1.4

        Resumes a download into \a device, which already holds the first
        ResumeFrom::offset() bytes of \a url's resource, ending at its current
        position (a file opened for appending, a pipe that has passed them
        on). Everything else is as for downloadToDevice(); \a outcome (if not
        null) says what the server's answer did, in Outcome::resume().

        The request asks for the rest, "Range: bytes=OFFSET-", only on the
        condition that the resource is still the version of \a resume's
        validator ("If-Range"); without a strong ETag or a Last-Modified date
        as the validator it asks for the whole resource instead. Each answer:
        \list
        \li 206 whose Content-Range starts at the offset and runs to the end
            of a total that agrees with ResumeFrom::total() (where that is
            known), with the same validator if it names one (ETag, or
            Last-Modified for a date): its body is appended at the device's
            position (Outcome::Appended). Cut short, it gives -4 as any body
            does, and the device keeps what arrived after the held bytes. A
            part that runs past its range (one without a Content-Length)
            gives -4, "The server's partial answer runs past the N bytes of
            its range: what follows them is not written." (BadAnswer), and
            the device holds the held bytes and the range. A device
            positioned before the offset (a file opened with ReadWrite alone
            starts at 0), or a file or buffer positioned before its end,
            gives -4, "The device's position (P) is not the end of what it
            holds, after the N bytes held: nothing is written."
            (Outcome::Refused).
        \li 206 that does not continue what is held (another start, another
            total, a part that stops short of the end, another ETag, several
            parts): -4, "The server's partial answer (Content-Range "...")
            does not continue the N bytes held: nothing is written.", and
            nothing is written (Outcome::Refused).
        \li 200 or another 2xx, the whole resource (the server ignores
            ranges, or the resource has changed): with
            ResumeFrom::restartAllowed() the device is rewound to where the
            held bytes begin (its position less the offset), cut there
            (QFileDevice::resize(), or a QBuffer's array) and the whole body
            written from there (Outcome::Restarted): what was held is gone
            as soon as the new body starts, and a transfer that then fails
            leaves what arrived of the new version. A device that cannot be
            rewound and cut (a pipe, a socket) gives -4, "... the device
            cannot be rewound and cut to start it again: nothing is
            written.". Without the permission: -4, "The server answered 200
            to a resumed download, ...: nothing is written.", and the
            device is left as it was (Outcome::Refused); the outcome holds
            the new version's validators and length, for a host that then
            decides to start again.
        \li 416 (range not satisfiable): 0 with nothing written when the
            total in its Content-Range equals the offset and the
            answer carries the same validator, so that what is held is the
            whole resource (Outcome::AlreadyComplete); otherwise -4, "The
            server found the range of a resumed download unsatisfiable
            (416), and its answer does not show that the N bytes held are
            the whole resource of the same version." (Outcome::Refused).
        \li any other answer: as for downloadToDevice(), nothing written.
        \endlist

        A 0 therefore means that the device holds, from where the held bytes
        begin, exactly the whole resource of one version: never two versions
        spliced, never longer or shorter than the server's total. An offset of
        0 (or less) is a plain download.
    */
    int downloadToDevice(QIODevice *device, const QString &url, const ResumeFrom &resume, QString &message,
                         Outcome *outcome);

    /*!
        Returns the last component of the percent-decoded path of \a url, or
        "package.gz" if that is empty. The name is not cleaned: characters a
        file system rejects are passed on.
    */
    QString getNameByUrl(const QString &url) const;

    /*!
        Returns 10 random lower-case hexadecimal digits, with no extension.
    */
    QString getRandomName() const;

Q_SIGNALS:
    /*!
        Emitted during downloadFile() and downloadToDevice() with the counts
        the network library reports; \a bytesTotal is -1 until the size is known.
    */
    void sigProgress(qint64 bytesReceived, qint64 bytesTotal);

private Q_SLOTS:
    void slotHttpReadyRead();
    void slotDownloadProgress(qint64 bytesReceived, qint64 bytesTotal);

private:
    friend class RemoteFetcherTestAccess;

    bool mayStart(const QString &urlText, QUrl &parsed, QString &text, Outcome *outcome) const;
    int toDevice(QIODevice *device, const QString &url, const ResumeFrom *resume, QString &message, Outcome *outcome);
    int runRequest(const QUrl &url, QString &text, const ResumeFrom *resume, Outcome *outcome);
    int completionResult(bool toFile, QByteArray &body, QString &text, Outcome &outcome);
    void writeAvailable();
    void releaseFile(bool removeFromDisk);
    void releaseTransfer(bool removeFile);

    QNetworkAccessManager *m_manager;
    QNetworkReply *m_reply;
    QTimer *m_timer;
    QFile *m_file;
};

/*!
    \class RemoteFetcher::Outcome
    \inmodule RemoteFetcher
    \since 1.4
    \brief How a transfer call ended, in values a program can act on.

    The overloads of downloadFile(), downloadInfo() and downloadToDevice()
    that take a pointer to an Outcome fill it, whatever the result; a null
    pointer is allowed. The result and the texts are those of the call
    without it. A host decides from failure(), status() and the other values,
    never from the text, which may be reworded and comes partly from the
    network library:

    \code
    RemoteFetcher::Outcome outcome;
    int result = fetcher.downloadToDevice(&out, url, message, &outcome);
    if (outcome.failure() == RemoteFetcher::Outcome::Redirect && outcome.redirectTarget().isValid())
        result = fetcher.downloadToDevice(&out, outcome.redirectTarget().toString(), message, &outcome);
    \endcode

    What comes from the server (the reason phrase, the headers, the
    validators, the error body) is as the server sent it: a host that prints
    it escapes it first. URLs are given without a password. A default
    Outcome is empty: failure() None, status() 0, lengths -1. An Outcome is
    a value: copies are cheap and independent.
*/
class REMOTEFETCHER_EXPORT RemoteFetcher::Outcome
{
public:
    /*!
        What kind of failure ended the call, for a program to switch on. A
        result of 0 comes with None only; each of the library's own texts
        comes with one kind always.

        \value None the call gave 0.
        \value ConnectionRefused the server's host refused the connection.
        \value HostNotFound the host name did not resolve.
        \value ConnectionLost the connection was closed or reset before the
               answer was complete, or a body cannot be shown complete.
        \value TimedOut the watchdog fired (-5), or the network library's
               own time-out.
        \value Tls the TLS handshake failed; tlsErrors() lists the
               certificate errors the TLS layer reported.
        \value Proxy the proxy refused, could not be reached, closed the
               connection or asked for credentials.
        \value HttpError the final answer was an HTTP error status (4xx,
               5xx, or one outside the known classes): see status() and
               errorBody().
        \value Redirect a 3xx answer; redirectTarget() is where it points.
        \value TooLarge a text fetch's body over its limit, or more than the
               process can allocate.
        \value LocalFile the target could not be opened, written, or was
               lost (removed, replaced; a device closed or deleted).
        \value Cancelled the object was deleted during its call, or the host
               left its event loops.
        \value BadUrl the URL holds a control character, has a scheme other
               than http and https, or the network library refused it.
        \value BadAnswer the answer was broken: an invalid Content-Length,
               only an interim answer, a corrupt framing.
        \value ResumeRefused a resumed download whose answer cannot continue
               what the device holds, or a restart that was not allowed (see
               resume()).
        \value NotStarted the call was refused before anything was sent: a
               transfer already running on the object, no application,
               another thread, quitting event loops.
        \value Other anything else; networkError() says what the network
               library reported.
    */
    enum Failure {
        None,
        ConnectionRefused,
        HostNotFound,
        ConnectionLost,
        TimedOut,
        Tls,
        Proxy,
        HttpError,
        Redirect,
        TooLarge,
        LocalFile,
        Cancelled,
        BadUrl,
        BadAnswer,
        ResumeRefused,
        NotStarted,
        Other
    };

    /*!
        What a resumed download (the downloadToDevice() overload that takes
        a ResumeFrom) did with the server's answer.

        \value NotResumed not a resumed download, or it ended before an
               answer came.
        \value Appended a 206 that continues what the device holds; its body
               was appended.
        \value Restarted the whole resource came (200), and, as allowed, the
               device was rewound and cut, and the whole body written.
        \value AlreadyComplete a 416 showing that the device already holds
               the whole resource; nothing was written.
        \value Refused the answer could not continue what the device holds
               (or a restart was not allowed); nothing was written.
    */
    enum Resume { NotResumed, Appended, Restarted, AlreadyComplete, Refused };

    /*! Makes an empty outcome. */
    Outcome();
    /*! Copies \a other. */
    Outcome(const Outcome &other);
    /*! Assigns \a other to this outcome. */
    Outcome &operator=(const Outcome &other);
    /*! Destroys the outcome. */
    ~Outcome();

    /*! The kind of failure that ended the call, None after a 0. */
    Failure failure() const;
    /*!
        The network library's error for the call, a value of
        QNetworkReply::NetworkError (0, NoError, where it reported none,
        whatever the library then decided).
    */
    int networkError() const;
    /*!
        Each certificate error the TLS layer reported, as values of
        QSslError::SslError, in its order; empty unless it reported any.
    */
    QList<int> tlsErrors() const;

    /*! The final answer's HTTP status, 0 if no answer came. */
    int status() const;
    /*! The final answer's reason phrase ("Not Found"), as sent. */
    QString reasonPhrase() const;
    /*!
        The final answer's header fields, name and value, in the order they
        came: at most 100 fields and 64 KiB of names and values; any beyond
        are left out, and headersTruncated() says so.
    */
    QList<QPair<QByteArray, QByteArray>> headers() const;
    /*!
        The value of the header field \a name (any case) of headers(), with
        repeated fields joined by ", "; empty if there is none.
    */
    QByteArray header(const QByteArray &name) const;
    /*! Whether headers() had to leave fields out. */
    bool headersTruncated() const;

    /*! The URL the call asked for, as parsed, without a password. */
    QUrl url() const;
    /*!
        For a 3xx answer with a Location, the target resolved against url(),
        without a password; otherwise an empty URL.
    */
    QUrl redirectTarget() const;

    /*!
        The body bytes this call delivered: written into the file or the
        device (appended, for a resumed download), or held for the text. A
        body outside 2xx that goes to a device is not delivered: 0.
    */
    qint64 bytesDelivered() const;
    /*!
        The final answer's Content-Length, -1 without one (or where none
        applies: chunked, 204, 304), -2 for one that is invalid. For a 206 it
        is the length of the part.
    */
    qint64 announcedLength() const;
    /*!
        The length of the whole resource as far as the answer tells it: the
        total of a 206's or a 416's Content-Range, a 2xx answer's
        Content-Length; -1 where it does not tell.
    */
    qint64 resourceLength() const;
    /*! The final answer's ETag, as sent (quotes and any W/ included). */
    QByteArray etag() const;
    /*! The final answer's Last-Modified, as sent. */
    QByteArray lastModified() const;
    /*!
        The first 64 KiB of the body of an answer outside 2xx (an error
        page, a redirect's page), which downloadToDevice() never writes into
        its device; empty for a 2xx answer.
    */
    QByteArray errorBody() const;
    /*! What a resumed download did with the answer. */
    Resume resume() const;

private:
    friend struct OutcomeAccess;
    class Private;
    QSharedDataPointer<Private> d;
};

/*!
    \class RemoteFetcher::ResumeFrom
    \inmodule RemoteFetcher
    \since 1.4
    \brief Where a resumed download continues, and on which condition.

    It holds what the device already has (offset()), the validator of the
    version those bytes came from (validator(): a strong ETag, or a
    Last-Modified date) and that version's total length (total(), -1 if not
    known), and whether the download may start again from the beginning
    when the server sends the whole resource (restartAllowed(), off unless
    set). A host that kept the Outcome of the earlier, interrupted call makes
    it from that:

    \code
    RemoteFetcher::ResumeFrom resume(earlier, file.size());  // file opened for appending
    resume.setRestartAllowed(true);
    const int result = fetcher.downloadToDevice(&file, url, resume, message, &outcome);
    \endcode
*/
class REMOTEFETCHER_EXPORT RemoteFetcher::ResumeFrom
{
public:
    /*!
        Continues after \a offset bytes of the version that \a validator
        names (an ETag as the server sent it, quotes included, or a
        Last-Modified date), whose whole length is \a total (-1 if not
        known). A weak ETag (W/"...") cannot be used for a range: the call
        then asks for the whole resource. A date names one version only if
        it was at least a second old when it was sent: a resource changed
        again within that second keeps the date.
    */
    ResumeFrom(qint64 offset, const QByteArray &validator, qint64 total);
    /*!
        Continues after \a offset bytes of what the call of \a earlier
        delivered: its ETag if strong, else its Last-Modified if that is at
        least a second before the answer's Date (otherwise none, and the
        call asks for the whole resource), and its resourceLength().
    */
    ResumeFrom(const Outcome &earlier, qint64 offset);
    /*! Copies \a other. */
    ResumeFrom(const ResumeFrom &other);
    /*! Assigns \a other. */
    ResumeFrom &operator=(const ResumeFrom &other);
    /*! Destroys it. */
    ~ResumeFrom();

    /*! The number of bytes the device already holds. */
    qint64 offset() const;
    /*! The validator of the version those bytes came from. */
    QByteArray validator() const;
    /*! That version's whole length, -1 if not known. */
    qint64 total() const;
    /*! Whether the device may be rewound and written from the start. */
    bool restartAllowed() const;
    /*!
        Lets the download start again from the beginning (\a allowed true)
        when the server sends the whole resource.
    */
    void setRestartAllowed(bool allowed);

private:
    friend struct OutcomeAccess;
    class Private;
    QSharedDataPointer<Private> d;
};

#endif // REMOTEFETCHER_H
