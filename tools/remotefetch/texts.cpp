// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "texts.h"

#include <QtCore/QCoreApplication>

namespace Texts {

// The whole text is fixed and goes through no arg(), so a percent sign added here would be printed
// as it is, unlike in the epilogue. Line breaks are set by hand, so a reworded sentence needs its
// lines broken again. The limit of 20 redirects is typed into the text and has to be changed here
// too if the program's default changes.
QString helpDescription()
{
    return QStringLiteral("Downloads each URL into a file named after the URL's path (\"index.html\" if\n"
                          "the path ends in \"/\" or is empty), or into the path given with -o (\"-\" for\n"
                          "standard output, byte for byte). --text prints the body as text instead: UTF-8,\n"
                          "cut at the first zero byte. Progress goes to standard error: a line redrawn in\n"
                          "place on a terminal, fitted to its width, or one summary line per file\n"
                          "otherwise; with -P on a terminal, one line per finished file under a summary\n"
                          "line of the whole run.\n"
                          "\n"
                          "A download goes to a temporary file beside the target and replaces the\n"
                          "target only when it is complete: a failure, a time-out or an interruption\n"
                          "leaves an existing file exactly as it was. A replaced file keeps its\n"
                          "permissions; a symbolic link at the target is replaced by the file, and the\n"
                          "file it pointed to is left alone. Devices (such as /dev/null) and standard\n"
                          "output get the body from a temporary copy once it is complete, so that a\n"
                          "redirect's page or a failed try's bytes never reach them; with\n"
                          "--max-redirs 0 and no --retry they are written as the data comes. -d does not\n"
                          "create a missing directory. Two URLs that would be saved under the same name\n"
                          "are refused before anything is fetched.\n"
                          "\n"
                          "Redirects are followed, up to 20: each on a line of its own (not with -q),\n"
                          "only to http and https URLs, never from https to http, and a loop is ended.\n"
                          "The file is named after the first URL. A user name and password in the URL\n"
                          "go along only while scheme, host and port stay the same. A password in a URL\n"
                          "is never printed. Each retry is said on a line of its own, with -q too.\n"
                          "\n"
                          "Proxies come from the environment, as curl reads them: http_proxy for http\n"
                          "URLs, https_proxy or HTTPS_PROXY for https URLs, no_proxy or NO_PROXY for\n"
                          "the hosts reached directly (a comma list of names, domain suffixes and\n"
                          "addresses; \"*\" for all). localhost and loopback addresses are always\n"
                          "reached directly. HTTPS trusts the system's certificate authorities and\n"
                          "those given with --cacert; SSL_CERT_FILE and SSL_CERT_DIR are not read.");
}

// The epilogue starts with a line break of its own, which sets it off from whatever is printed
// before it, and ends with one after the last example.
QString helpEpilogue()
{
    // Read on each call, so an application name set after start-up still shows up in the examples.
    const QString name = QCoreApplication::applicationName();
    // One arg() call is enough for all the examples, since it replaces every occurrence of the
    // lowest-numbered marker. A %2 added to this text would stay in the output unless a second
    // argument came with it.
    return QStringLiteral("\n"
                          "Exit status:\n"
                          "  0    success\n"
                          "  1    network, TLS, HTTP or write error, or a redirect not followed\n"
                          "  2    usage error\n"
                          "  3    time-out: 10 s without data, the answer's headers counting as\n"
                          "       data (10 s in all for --text); a network outage that leaves 10 s\n"
                          "       of silence ends so too: run the command again, or use --retry\n"
                          "  4    the target file cannot be written\n"
                          "  130  interrupted by SIGINT (Ctrl-C); 143 by SIGTERM\n"
                          "With --retry, the status of the last try. With several URLs it goes on\n"
                          "after a failure and exits with the status of the first URL, in the order\n"
                          "given, that failed. When interrupted it stops, every download at once\n"
                          "with -P, and ends by the signal itself.\n"
                          "\n"
                          "Examples:\n"
                          "  $ %1 https://example.org/files/report.pdf\n"
                          "  $ %1 -d downloads -o list.csv https://example.org/export\n"
                          "  $ %1 -o - https://example.org/data.bin | sha256sum\n"
                          "  $ %1 --retry 5 https://example.org/big.iso\n"
                          "  $ %1 -P 8 -i urls.txt\n"
                          "  $ %1 --cacert ca.pem https://intranet.example/setup.exe\n"
                          "  $ %1 --text https://example.org/version.txt\n")
        .arg(name);
}

// The hint is appended rather than filled in with arg(), so a percent sign in the error, such as
// one from a URL the user typed, stays as it is. With noUrl() the result is "no URL given (see
// --help)".
QString seeHelp(const QString &usageError)
{
    return usageError + QStringLiteral(" (see --help)");
}

QString noUrl()
{
    return QStringLiteral("no URL given");
}

QString outputTakesOneUrl()
{
    return QStringLiteral("-o takes one URL only");
}

QString outputExcludesRandomName()
{
    return QStringLiteral("-o and --random-name exclude each other");
}

QString absoluteOutputExcludesDirectory()
{
    return QStringLiteral("-d joins only a relative -o path; an absolute one or \"-\" takes no -d");
}

QString textExcludesParallel()
{
    return QStringLiteral("--text prints the bodies in order: it takes no -P");
}

QString notANumber(const QString &option, const QString &value, int minimum)
{
    // The arguments follow the markers, not the parameter list: the minimum fills %2 and the value
    // %3. The value goes in last because each chained arg() searches the text built so far; a
    // typed value of "%1" is therefore printed unchanged. For -P, "x" and 1 this gives: -P takes a
    // whole number from 1 on, not "x".
    return QStringLiteral("%1 takes a whole number from %2 on, not \"%3\"").arg(option).arg(minimum).arg(value);
}

QString cannotReadList(const QString &path, const QString &cause)
{
    return QStringLiteral("cannot read the URL list %1: %2").arg(path, cause);
}

QString textSavesNoFile()
{
    return QStringLiteral("--text saves no file: it takes no -o, -d, --random-name or --keep-partial");
}

// The URL is inserted exactly as passed. The help promises that a password in a URL is never
// printed, so the caller has to take it out first.
QString noHost(const QString &url)
{
    return QStringLiteral("%1: the URL has no host").arg(url);
}

QString sameTarget(const QString &first, const QString &second, const QString &path)
{
    // All three strings go into one arg() call, which replaces the markers in a single pass. With
    // chained calls, a first URL holding "a%2Fb" would have its own "%2" taken for the marker of
    // the second URL.
    return QStringLiteral("%1 and %2 would both be saved as %3").arg(first, second, path);
}

// True means the limit covered the whole transfer, false that it covered a stretch of silence. The
// 10 s is typed into both texts and into the help's exit status 3, so a changed limit has to be
// changed in each place.
QString timedOut(bool wholeTransfer)
{
    return wholeTransfer ? QStringLiteral("timed out: no complete answer within 10 s")
                         : QStringLiteral("timed out: no data for 10 s");
}

QString interrupted(const QString &interruption)
{
    return QStringLiteral("interrupted by %1").arg(interruption);
}

QString throughProxy(const QString &text, const QString &proxy)
{
    // The text is usually a finished message that may quote a URL; filling both markers in one
    // call keeps its percent escapes from being read as markers.
    return QStringLiteral("%1 (through the proxy %2)").arg(text, proxy);
}

QString keptPartial(const QString &path)
{
    return QStringLiteral("kept the partial file %1").arg(path);
}

QString cannotRemove(const QString &path, const QString &cause)
{
    return QStringLiteral("cannot remove the partial file %1: %2").arg(path, cause);
}

// Both sizes have the same type, so swapping them compiles and gives a wrong message: the size of
// the file that stays comes first, then that of this try. They are 64-bit because a download can
// pass the 2147483647 bytes an int can count.
QString keptLongerPartial(const QString &path, qint64 kept, qint64 discarded)
{
    return QStringLiteral("kept the longer partial file %1 (%2 bytes); this try's %3 bytes were not kept")
        .arg(path)
        .arg(kept)
        .arg(discarded);
}

QString redirected(int status, const QString &target)
{
    // The status goes in first and the target last, so that percent escapes in the target, such as
    // "%2F", are no longer searched for markers.
    return QStringLiteral("redirected (%1) to %2").arg(status).arg(target);
}

QString redirectNotHttp(const QString &target)
{
    return QStringLiteral("not following the redirect to %1: only http and https URLs are followed").arg(target);
}

QString redirectDowngrade(const QString &target)
{
    return QStringLiteral("not following the redirect from https to http: %1").arg(target);
}

QString tooManyRedirects(int limit)
{
    return QStringLiteral("one redirect more than --max-redirs %1 allows").arg(limit);
}

QString redirectLoop(const QString &target)
{
    return QStringLiteral("redirect loop: %1 was asked for before").arg(target);
}

QString retrying(const QString &failure, int retry, int retries, int delayMs)
{
    // Whole seconds are shown as seconds and anything else as milliseconds, so nothing is rounded
    // away: 2000 gives "2 s", 1500 gives "1500 ms" and 0 gives "0 s".
    const QString delay = delayMs % 1000 == 0 ? QString::number(delayMs / 1000) + QStringLiteral(" s")
                                              : QString::number(delayMs) + QStringLiteral(" ms");
    return QStringLiteral("%1; retry %2 of %3 in %4").arg(failure).arg(retry).arg(retries).arg(delay);
}

QString parallelStatus(int done, int total, int running, int failed, const QString &bytes)
{
    // Chaining is fine here, as the three numbers cannot bring in a percent sign.
    QString text = QStringLiteral("%1 of %2 done, %3 running").arg(done).arg(total).arg(running);
    // The failure count shows up only once there is one: 3, 10, 2 and 0 with "5 MB" give "3 of 10
    // done, 2 running, 5 MB", while one failure gives "3 of 10 done, 2 running, 1 failed, 5 MB".
    if (failed > 0)
        text += QStringLiteral(", %1 failed").arg(failed);
    // The byte text arrives already formatted and is appended, not passed to arg(), so its content
    // is never searched for markers.
    return text + QStringLiteral(", ") + bytes;
}

// The cause is a fragment in lower case without a full stop, as isDirectory() and nameTooLong()
// return it: "cannot save to out: it is a directory".
QString cannotSave(const QString &path, const QString &cause)
{
    return QStringLiteral("cannot save to %1: %2").arg(path, cause);
}

QString noDirectory(const QString &directory)
{
    return QStringLiteral("no directory %1").arg(directory);
}

QString notADirectory(const QString &directory)
{
    return QStringLiteral("%1 is not a directory").arg(directory);
}

// Unlike notADirectory(), this names no path, because it is worded to follow one that has already
// been given.
QString isDirectory()
{
    return QStringLiteral("it is a directory");
}

QString nameTooLong()
{
    return QStringLiteral("the file name is too long");
}

QString notWritable()
{
    return QStringLiteral("the file is not writable");
}

// Worded to stand where a path would, as in "cannot save to standard output: the write failed".
QString standardOutput()
{
    return QStringLiteral("standard output");
}

QString writeFailed()
{
    return QStringLiteral("the write failed");
}

} // namespace Texts
