// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#ifndef TEXTS_H
#define TEXTS_H

#include <QtCore/QString>

// Everything remotefetch says in its own words, apart from the one-line
// descriptions of its options. Texts that come from the library (the
// network library's error texts, "File Open Error.") are passed on as they are.
namespace Texts {

QString helpDescription();
// Exit statuses and examples, after the options. help2man turns the two
// headings into sections of the manual page.
QString helpEpilogue();

QString seeHelp(const QString &usageError);
QString noUrl();
QString outputTakesOneUrl();
QString outputExcludesRandomName();
QString textSavesNoFile();

// The library has a text of its own only for a file download's time-out;
// this one says for both kinds what the 10 s measured.
QString timedOut(bool wholeTransfer);
QString interrupted(int signalNumber);
QString keptPartial(const QString &path);
QString cannotRemove(const QString &path, const QString &cause);

} // namespace Texts

#endif // TEXTS_H
