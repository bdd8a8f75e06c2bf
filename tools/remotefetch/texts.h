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
QString noHost(const QString &url);
QString sameTarget(const QString &first, const QString &second, const QString &path);

// The library has a text of its own only for a file download's time-out;
// this one says for both kinds what the 10 s measured.
QString timedOut(bool wholeTransfer);
QString interrupted(const QString &interruption);
QString throughProxy(const QString &text, const QString &proxy);
QString keptPartial(const QString &path);
QString cannotRemove(const QString &path, const QString &cause);
// Kept the earlier .part beside the target, which was longer than this try's.
QString keptLongerPartial(const QString &path, qint64 kept, qint64 discarded);

// Redirects and retries, each said on a line of its own.
QString redirected(int status, const QString &target);
QString redirectNotHttp(const QString &target);
QString redirectDowngrade(const QString &target);
QString tooManyRedirects(int limit);
QString redirectLoop(const QString &target);
QString retrying(const QString &failure, int retry, int retries, int delayMs);

// Usage errors of the options that take a number, a list or run in parallel.
QString notANumber(const QString &option, const QString &value, int minimum);
QString cannotReadList(const QString &path, const QString &cause);
QString absoluteOutputExcludesDirectory();
QString textExcludesParallel();
// The state of a parallel run, for its summary line on a terminal.
QString parallelStatus(int done, int total, int running, int failed, const QString &bytes);

// Why a target cannot be written, found by the tool before the download.
QString cannotSave(const QString &path, const QString &cause);
QString noDirectory(const QString &directory);
QString notADirectory(const QString &directory);
QString isDirectory();
QString nameTooLong();
QString notWritable();
QString standardOutput();
QString writeFailed();

} // namespace Texts

#endif // TEXTS_H
