// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#ifndef OWNTEXTS_H
#define OWNTEXTS_H

#include "remotefetcher.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

// Every text the library writes in its own words, each with the failure kind
// that an outcome reports with it: a call that gives one of these texts gives
// that kind, so the two are decided here, together, and nowhere else. The
// header lists the texts for hosts.
struct OwnText
{
    RemoteFetcher::Outcome::Failure failure;
    QString text;
};

namespace OwnTexts {

OwnText fileOpenError();
OwnText timedOut();
OwnText controlCharacter(char16_t code, int position);
OwnText unsupportedScheme(const QString &scheme);
OwnText alreadyRunning();
OwnText cancelled();
OwnText noApplication();
OwnText wrongThread();
OwnText loopsQuitting();
OwnText redirect(int status, const QString &target);
OwnText redirectWithoutLocation(int status);
OwnText interimOnly(int status);
OwnText notSuccess(int status);
OwnText partUnasked();
OwnText noStatus();
OwnText invalidLength(const QString &value);
OwnText cutShort(qint64 received, qint64 length);
OwnText closeMayHaveCut();
OwnText headerBlockDropped();
OwnText targetRemoved();
OwnText targetReplaced();
OwnText tooLargeForText(qint64 limit);
OwnText unallocatable(qint64 size);
OwnText deviceGone();
OwnText writeFailed(const QString &deviceText);
// A failed handshake, with each certificate error the TLS layer reported.
OwnText tlsFailed(const QStringList &causes);

// A resumed download's answers that cannot continue what the device holds.
OwnText restartNotAllowed(int status);
OwnText cannotRewind();
OwnText rangeDoesNotFit(qint64 offset, const QString &contentRange);
OwnText notShownComplete(qint64 offset);
OwnText partRunsPast(qint64 length);
OwnText notAtHeldEnd(qint64 offset, qint64 position);

} // namespace OwnTexts

#endif // OWNTEXTS_H
