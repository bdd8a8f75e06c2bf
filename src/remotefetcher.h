// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#ifndef REMOTEFETCHER_H
#define REMOTEFETCHER_H

#include "remotefetcher_export.h"
#include "remotefetcher_version.h"

#include <QtCore/QObject>
#include <QtCore/QString>

// A host on the other Qt major version would load the library and crash at once.
#if QT_VERSION_MAJOR != REMOTEFETCHER_QT_MAJOR
#error "RemoteFetcher was built against another Qt major version: use RemoteFetcher for Qt 5, RemoteFetcherQt6 for Qt 6"
#endif

class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class QUrl;

/*!
    \class RemoteFetcher
    \inmodule RemoteFetcher
    \since 1.0
    \brief Blocking HTTP and HTTPS GETs for a Qt application.

    Each transfer call, downloadFile() and downloadInfo(), sends one GET and
    runs a local event loop until the transfer has ended, so it blocks the
    caller while the application's other events, timers and signals keep
    being delivered. This header is the reference for what each call returns,
    which texts it writes and what happens to the target file.

    \b{What a 0 guarantees.} The file, or the text, holds exactly and
    completely the body of the server's final answer: a 2xx answer whose body
    is as long as its Content-Length, or ended by its last chunk. The body is
    asked for as stored (Accept-Encoding: identity) and never decoded. An
    answer with neither length nor chunks ends with the connection, and then
    nothing can tell a complete body from one cut short; nor can a chunked
    body that breaks off in garbage, which the network library reads as its
    last chunk.

    \b{Result codes} of the transfer calls (see Result):
    \list
    \li 0: success, as above. The text argument is left as it was by
        downloadFile(); downloadInfo() writes the body into it.
    \li -4: the transfer failed, was cut short or cancelled, or the answer
        was not the resource; the text argument says why. The network
        library's error texts come as it writes them (connection refused,
        host not found, TLS failures such as "SSL handshake failed", an HTTP
        error status such as "... server replied: Not Found"), with any
        password in the URL taken out. The library's own texts are listed
        below.
    \li -5: the watchdog fired before the reply finished: no data for 10 s
        in a file download, 10 s in all for a text fetch. A finish in the
        same pass of the loop as a due watchdog counts as a time-out; a
        finish before it is a completion, however long a slot then keeps
        the call from returning. The watchdog is a precise timer: no
        time-out comes before 10 000 ms.
    \li -6: downloadFile() only: the target file could not be opened for
        writing ("File Open Error.").
    \endlist

    \b{The library's own texts.} Each comes with -4, except the two fixed
    texts of downloadFile():
    \list
    \li "File Open Error." (-6): the target cannot be opened for writing (a
        missing directory, no permission, a directory of that name, a name
        Windows refuses), or its path holds a NUL character, at which the
        file system would end it; on Windows also a file name that ends in a
        dot or a space, which Windows would drop and so write another file.
    \li "Connection time out." (-5, downloadFile() only).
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
    \li "Invalid Content-Length "crap" in the server's answer.": a length
        that is not one non-negative decimal number, or two that disagree.
    \li "Connection closed after 3 of 10 bytes.": a body shorter than its
        Content-Length that the network library passed as complete.
    \li "The body is too large to be held as text (over 1073741791 bytes).":
        downloadInfo() only, where a string's size is an int (Qt 5, and Qt 6
        on 32-bit systems), as soon as the length is announced or that much
        has arrived; and "The body is too large to be held as text (N bytes,
        more than this process can allocate).", wherever the body or its
        text cannot be allocated (a 32-bit host, a memory limit). The object
        stays usable.
    \li The file system's own text when the target cannot be written (disk
        full, file size limit); the transfer is stopped.
    \endlist

    \b{Threads.} All calls must be made on the thread the object belongs to
    (QObject::thread()): a call from another thread returns -4 at once,
    opening and sending nothing. A fetcher that is a member of a worker
    object moved to a QThread stays on the thread that created it, since it
    has no parent: create it in the worker's thread, or move it too. A
    QCoreApplication (or QApplication) must exist.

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

    \b{Releasing.} The objects a call creates (network access manager,
    reply, watchdog timer, target file) are released with deleteLater(), so
    they are destroyed the next time the caller's event loop runs after the
    call has returned. A host that makes many calls back to back in one slot
    lets its loop run between them (a queued call per download). Each call
    uses a fresh QNetworkAccessManager: no cookies, cache or connections
    carry over.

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

        The result codes of downloadFile() and downloadInfo(). The methods
        return them as \c int; the values are fixed and will never change.

        \value Success 0: the file or text holds exactly and completely what
               the server sent.
        \value TransferError -4: the transfer failed, was cut short or
               cancelled, or the answer was broken; the text argument says why.
        \value TimedOut -5: the watchdog fired before the transfer was
               complete.
        \value FileOpenError -6: downloadFile() only: the target file could
               not be opened for writing.
    */
    enum Result { Success = 0, TransferError = -4, TimedOut = -5, FileOpenError = -6 };

    RemoteFetcher();
    ~RemoteFetcher() override;

    /*!
        Downloads \a url into the file \a directory + "/" + \a fileName. The
        path is joined as it stands: nothing is added, removed or checked
        but for a NUL character (and, on Windows, a trailing dot or space in
        \a fileName).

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
        \li 0: the file holds the complete body, byte for byte as the server
            sent it; \a message is left as it was.
        \li -4: \a message receives the error text; the file is kept with
            all the bytes that arrived before the error (an error page, a
            redirect's page, a cut body). A call refused before it starts
            (a scheme other than http or https, a call already running on
            the object, no application, another thread, quitting loops)
            never opens the file.
        \li -5: \a message receives "Connection time out."; the partial file
            is removed if it is a regular file (a device or pipe is left).
        \li -6: \a message receives "File Open Error."; nothing was sent and
            an existing file at the path is left untouched.
        \endlist
    */
    int downloadFile(const QString &fileName, const QString &url, const QString &directory, QString &message);

    /*!
        Fetches the body of \a url into \a info, decoded as UTF-8 and cut at
        the first zero byte. The whole transfer is held in memory and must end
        within 10 seconds of the request, so this is meant for small
        resources; a body too large to be held as text gives -4.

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
        Emitted during downloadFile() with the counts the network library
        reports; \a bytesTotal is -1 until the size is known.
    */
    void sigProgress(qint64 bytesReceived, qint64 bytesTotal);

private Q_SLOTS:
    void slotHttpReadyRead();
    void slotDownloadProgress(qint64 bytesReceived, qint64 bytesTotal);

private:
    friend class RemoteFetcherTestAccess;

    bool mayStart(const QUrl &url, QString &text) const;
    int runRequest(const QUrl &url, QString &text);
    int completionResult(bool toFile, bool tooLarge, QString &text);
    void writeAvailable();
    void releaseFile(bool removeFromDisk);
    void releaseTransfer(bool removeFile);

    QNetworkAccessManager *m_manager;
    QNetworkReply *m_reply;
    QTimer *m_timer;
    QFile *m_file;
};

#endif // REMOTEFETCHER_H
