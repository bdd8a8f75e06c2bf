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

    Each transfer call runs a local event loop until the transfer has ended,
    so it blocks the caller while the application's other events and timers
    keep being delivered. All calls must be made on the thread that created
    the object. One object carries one transfer at a time: a second call on
    it from a slot that runs during a call returns -4 at once, and the
    running call goes on. Separate objects are independent.

    Deleting the object from a slot that runs during one of its calls (with
    delete or deleteLater()) cancels that call: it returns -4 with
    "Operation canceled" and touches nothing of the deleted object.

    The objects a call creates (network access manager, reply, watchdog timer,
    target file) are released with deleteLater(), so they are destroyed the
    next time the caller's event loop runs after the call has returned.

    Only http and https URLs are fetched; any other scheme gives -4 before
    anything is opened or sent. The body is asked for as stored
    (Accept-Encoding: identity) and never decoded.

    Result codes of the transfer calls:
    \list
    \li 0: the transfer finished without error, and the body is complete:
        as long as its Content-Length, or ended by its last chunk.
    \li -4: the network library reported an error (connection, TLS, HTTP
        status such as 404), the transfer was interrupted or cancelled before
        it finished, the answer was broken (an invalid Content-Length, only an
        interim 1xx answer), or the target file could not be written. The
        text argument receives the underlying error text, with any password
        in the URL taken out, or a text of the library's own.
    \li -5: the watchdog fired (see each method for what it measures) before
        the reply finished. A finish when the watchdog is due, in the same
        pass of the loop, counts as a time-out; a finish before it is a
        completion, however long a slot then keeps the call from returning.
    \li -6: downloadFile() only: the target file could not be opened for
        writing, or its path holds a NUL character; the text argument
        receives "File Open Error.".
    \endlist

    Redirects are not followed: a 3xx answer is delivered as its own body
    with result 0.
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
        path is joined as it stands: nothing is added, removed or checked.

        The file is created, or truncated if it exists, before the request is
        sent, and the body is written to it as it arrives, in batches of at least
        128 KiB (the last may be smaller). sigProgress() reports the progress. The call gives up
        when no data has arrived for 10 seconds, however long the whole
        transfer takes.

        \list
        \li 0: the file holds the complete body, byte for byte as the server
            sent it; \a message is left as it was.
        \li -4: \a message receives the error text; the file is kept with all
            the bytes that arrived before the error. If the URL's scheme is not
            http or https, or a call is already running on this object, the
            file is not opened at all.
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
        within 10 seconds, so this is meant for small resources; a body too
        large for a QString (over about 1 GiB on Qt 5) gives -4.

        \list
        \li 0: \a info receives the body (empty for an empty body).
        \li -4: \a info receives the error text instead of a body.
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
