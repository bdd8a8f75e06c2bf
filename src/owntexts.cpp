// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "owntexts.h"

#include <QtCore/QStringList>

using Failure = RemoteFetcher::Outcome::Failure;

namespace OwnTexts {

// The text is fixed and names neither the file nor the system's reason. Only writeFailed() passes
// on words from outside for a local failure.
OwnText fileOpenError()
{
    return {Failure::LocalFile, QStringLiteral("File Open Error.")};
}

OwnText timedOut()
{
    return {Failure::TimedOut, QStringLiteral("Connection time out.")};
}

// The code is shown in upper-case hex, padded to at least four digits: a tab (9) reads U+0009, and
// 0x1f reads U+001F. The position is printed as the caller counted it.
OwnText controlCharacter(char16_t code, int position)
{
    return {Failure::BadUrl,
            QStringLiteral("The URL holds a control character (U+%1) at position %2; nothing is fetched.")
                .arg(QString::number(code, 16).toUpper().rightJustified(4, QLatin1Char('0')))
                .arg(position)};
}

OwnText unsupportedScheme(const QString &scheme)
{
    return {Failure::BadUrl,
            QStringLiteral("Unsupported URL scheme \"%1\": only http and https are fetched.").arg(scheme)};
}

// NotStarted is shared with noApplication(), wrongThread() and loopsQuitting(), so the kind alone
// does not tell a host which of these stopped the call; the text does.
OwnText alreadyRunning()
{
    return {Failure::NotStarted, QStringLiteral("A transfer is already running on this object.")};
}

// The network library's own words for an aborted reply, which the call gives
// for a cancel as well, so that both read alike.
OwnText cancelled()
{
    return {Failure::Cancelled, QStringLiteral("Operation canceled")};
}

OwnText noApplication()
{
    return {Failure::NotStarted,
            QStringLiteral("There is no QCoreApplication: RemoteFetcher needs one to run its event loop.")};
}

OwnText wrongThread()
{
    return {Failure::NotStarted,
            QStringLiteral("Called from a thread that is not the object's own: RemoteFetcher must be called on the "
                           "thread it belongs to.")};
}

OwnText loopsQuitting()
{
    return {Failure::NotStarted,
            QStringLiteral("The thread's event loops are quitting (after an exit() of the application or the "
                           "thread): no transfer is started.")};
}

OwnText redirect(int status, const QString &target)
{
    // The target goes in last. Each arg() searches the result of the one before it, and a percent
    // escape in a URL, such as %20, would read as a placeholder to a later arg().
    return {Failure::Redirect,
            QStringLiteral("The server redirects (%1) to %2; redirects are not followed.").arg(status).arg(target)};
}

// The kind is the same as for redirect(), so Redirect alone does not promise a place to go: a host
// that follows redirects has to test the outcome's target too, as bench/pipehost.cpp does.
OwnText redirectWithoutLocation(int status)
{
    return {
        Failure::Redirect,
        QStringLiteral("The server answered with status %1 and no Location; redirects are not followed.").arg(status)};
}

OwnText interimOnly(int status)
{
    return {Failure::BadAnswer,
            QStringLiteral("The server sent only an interim answer (status %1), no final one.").arg(status)};
}

// Nothing here looks at the number. The caller must have ruled out 2xx, or the sentence would be
// false.
OwnText notSuccess(int status)
{
    return {Failure::BadAnswer,
            QStringLiteral("The server answered with status %1, which is not a success (2xx).").arg(status)};
}

// 206 is itself a 2xx status, so the words of notSuccess() would not fit it.
OwnText partUnasked()
{
    return {Failure::BadAnswer,
            QStringLiteral("The server answered 206 with a part of the resource, to a request for all of it.")};
}

OwnText noStatus()
{
    return {Failure::BadAnswer, QStringLiteral("The server's answer has no status that could be read.")};
}

// The value is taken as a string because it may be no number at all; the quotes make an empty one
// visible.
OwnText invalidLength(const QString &value)
{
    return {Failure::BadAnswer, QStringLiteral("Invalid Content-Length \"%1\" in the server's answer.").arg(value)};
}

// Needs a known length, as in "after 512 of 2048 bytes"; closeMayHaveCut() is for a body that came
// without one.
OwnText cutShort(qint64 received, qint64 length)
{
    return {Failure::ConnectionLost,
            QStringLiteral("Connection closed after %1 of %2 bytes.").arg(received).arg(length)};
}

// The kind is ConnectionLost although a loss is only possible here, not observed. The text alone
// tells the two cases apart.
OwnText closeMayHaveCut()
{
    return {Failure::ConnectionLost,
            QStringLiteral("The body ended with the connection, with no length to check it by, and this Qt's "
                           "Schannel TLS backend can lose what a server sends just before it closes: the body "
                           "cannot be shown to be complete.")};
}

OwnText headerBlockDropped()
{
    // The limits are written out by hand, not read from Qt, so they have to be kept in step with
    // the Qt in use.
    return {Failure::BadAnswer,
            QStringLiteral("The answer's header fields could not be read by this Qt (over 100 fields, one over "
                           "100 KiB, over 256 KiB in all, or a malformed name): without them the body cannot be "
                           "shown to be complete.")};
}

OwnText targetRemoved()
{
    return {Failure::LocalFile,
            QStringLiteral("The target file was removed during the transfer: nothing is at the path.")};
}

OwnText targetReplaced()
{
    return {Failure::LocalFile,
            QStringLiteral("The target file was replaced during the transfer: the path names another file.")};
}

OwnText tooLargeForText(qint64 limit)
{
    return {Failure::TooLarge,
            QStringLiteral("The body is too large to be held as text (over %1 bytes, the limit of a text fetch).")
                .arg(limit)};
}

OwnText unallocatable(qint64 size)
{
    return {Failure::TooLarge,
            QStringLiteral("The body is too large to be held as text (%1 bytes, more than this process can "
                           "allocate).")
                .arg(size)};
}

// A deleted device can no longer be asked for its error text, so this one is fixed.
OwnText deviceGone()
{
    return {Failure::LocalFile, QStringLiteral("The device was closed or deleted during the transfer.")};
}

// The device's or the file system's own text; a device that sets none gets one.
OwnText writeFailed(const QString &deviceText)
{
    // isEmpty() holds for a null string as well, so a default-constructed text also gets the
    // fallback.
    return {Failure::LocalFile, deviceText.isEmpty() ? QStringLiteral("Write error.") : deviceText};
}

// Qt 5 writes "SSL handshake failed" alone, Qt 6 adds the first cause; both
// get every cause the TLS layer reported, in its order.
OwnText tlsFailed(const QStringList &causes)
{
    // Causes "a" and "b" give "SSL handshake failed: a; b". They are joined on with +, not arg(),
    // so percent signs in them stay as they are.
    return {Failure::Tls, QStringLiteral("SSL handshake failed: ") + causes.join(QStringLiteral("; "))};
}

OwnText restartNotAllowed(int status)
{
    return {Failure::ResumeRefused,
            QStringLiteral("The server answered %1 to a resumed download, with the whole resource (the range was "
                           "ignored or the resource has changed), and a restart was not allowed: nothing is "
                           "written.")
                .arg(status)};
}

// Differs from restartNotAllowed() in what prevents the restart: here the device, there the lack
// of permission.
OwnText cannotRewind()
{
    return {Failure::ResumeRefused,
            QStringLiteral("The server sent the whole resource to a resumed download, and the device cannot be "
                           "rewound and cut to start it again: nothing is written.")};
}

// The offset is a count of bytes and also the place where the part must begin: with 500 held
// (bytes 0 to 499), a fitting range starts at byte 500.
OwnText rangeDoesNotFit(qint64 offset, const QString &contentRange)
{
    return {Failure::ResumeRefused,
            QStringLiteral("The server's partial answer (Content-Range \"%1\") does not continue the %2 bytes "
                           "held: nothing is written.")
                .arg(contentRange)
                .arg(offset)};
}

// A 416 need not mean trouble: with all 1000 of 1000 bytes held, a range from byte 1000 on cannot
// be satisfied either. This text is for when the answer does not prove that case.
OwnText notShownComplete(qint64 offset)
{
    return {Failure::ResumeRefused,
            QStringLiteral("The server found the range of a resumed download unsatisfiable (416), and its answer "
                           "does not show that the %1 bytes held are the whole resource of the same version.")
                .arg(offset)};
}

// BadAnswer, not ResumeRefused like the other resume texts: only the surplus is left out, while
// those say that nothing is written or that completeness is not shown.
OwnText partRunsPast(qint64 length)
{
    return {Failure::BadAnswer,
            QStringLiteral("The server's partial answer runs past the %1 bytes of its range: what follows them is "
                           "not written.")
                .arg(length)};
}

// Both parameters are qint64 and the text names them in the opposite order, so a swapped call
// would compile and report the wrong numbers.
OwnText notAtHeldEnd(qint64 offset, qint64 position)
{
    return {Failure::ResumeRefused,
            QStringLiteral("The device's position (%1) is not the end of what it holds, after the %2 bytes held: "
                           "nothing is written.")
                .arg(position)
                .arg(offset)};
}

} // namespace OwnTexts
