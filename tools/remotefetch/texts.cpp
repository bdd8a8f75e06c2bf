// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "texts.h"

#include <QtCore/QCoreApplication>

namespace Texts {

QString helpDescription()
{
    return QStringLiteral("Downloads each URL into a file named after the URL's path (\"package.gz\"\n"
                          "if the path has no name), or into the path given with -o (\"-\" for standard\n"
                          "output, byte for byte). --text prints the body as text instead: UTF-8, cut at\n"
                          "the first zero byte. Progress goes to standard error: a line redrawn in place\n"
                          "on a terminal, fitted to its width, or one summary line per file otherwise.\n"
                          "\n"
                          "A download goes to a temporary file that the tool creates and holds open\n"
                          "beside the target, and replaces the target only when it is complete: a\n"
                          "failure, a time-out or an interruption leaves an existing file exactly as it\n"
                          "was. A new file gets the mode the umask gives; a replaced file of your own\n"
                          "keeps its permissions. A symbolic link at the target is replaced by the\n"
                          "file, and the file it pointed to is left alone. A FIFO or a device at a name\n"
                          "taken from a URL is refused; named with -o (/dev/null, a FIFO that a process\n"
                          "reads) it is written as the data comes, as is standard output with -o -.\n"
                          "--keep-partial keeps what arrived as NAME.part beside the target. A run\n"
                          "removes the temporary files that killed runs left in its directory. -d\n"
                          "does not create a missing directory. Two URLs that would be saved under the\n"
                          "same name are refused before anything is fetched.\n"
                          "Redirects (3xx) are not followed: the message names where the answer\n"
                          "points, and the target is left as it was. A password in a URL is never\n"
                          "printed.\n"
                          "\n"
                          "Proxies come from the environment, as curl reads them: http_proxy for http\n"
                          "URLs, https_proxy or HTTPS_PROXY for https URLs, no_proxy or NO_PROXY for\n"
                          "the hosts reached directly (a comma list of names, domain suffixes and\n"
                          "addresses; \"*\" for all). localhost and loopback addresses are always\n"
                          "reached directly. HTTPS trusts the system's certificate authorities and\n"
                          "those given with --cacert; SSL_CERT_FILE and SSL_CERT_DIR are not read.");
}

QString helpEpilogue()
{
    const QString name = QCoreApplication::applicationName();
    return QStringLiteral("\n"
                          "Exit status:\n"
                          "  0    success\n"
                          "  1    network, TLS, HTTP or write error, or a redirect\n"
                          "  2    usage error\n"
                          "  3    time-out: 10 s without data, the answer's headers counting as\n"
                          "       data (10 s in all for --text); a network outage that leaves 10 s\n"
                          "       of silence ends so too: run the command again\n"
                          "  4    the target file cannot be written\n"
                          "  130  interrupted by SIGINT (Ctrl-C); 143 by SIGTERM\n"
                          "With several URLs it goes on after a failure and exits with the first\n"
                          "failure's status. When interrupted it stops, and ends by the signal itself.\n"
                          "\n"
                          "Examples:\n"
                          "  $ %1 https://example.org/files/report.pdf\n"
                          "  $ %1 -o /tmp/list.csv https://example.org/export\n"
                          "  $ %1 -o - https://example.org/data.bin | sha256sum\n"
                          "  $ %1 --keep-partial https://example.org/big.iso\n"
                          "  $ %1 --cacert ca.pem https://intranet.example/setup.exe\n"
                          "  $ %1 --text https://example.org/version.txt\n")
        .arg(name);
}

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

QString outputExcludesDirectory()
{
    return QStringLiteral("-o takes a path of its own; -d is for names taken from URLs");
}

QString textSavesNoFile()
{
    return QStringLiteral("--text saves no file: it takes no -o, -d, --random-name or --keep-partial");
}

QString noHost(const QString &url)
{
    return QStringLiteral("%1: the URL has no host").arg(url);
}

QString sameTarget(const QString &first, const QString &second, const QString &path)
{
    return QStringLiteral("%1 and %2 would both be saved as %3").arg(first, second, path);
}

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

QString notRegularFile()
{
    return QStringLiteral("it is not a regular file (name it with -o to write into it)");
}

QString noReader()
{
    return QStringLiteral("no process is reading the FIFO");
}

QString temporaryTakenAway()
{
    return QStringLiteral("someone else removed the temporary file");
}

QString standardOutput()
{
    return QStringLiteral("standard output");
}

QString writeFailed()
{
    return QStringLiteral("the write failed");
}

} // namespace Texts
