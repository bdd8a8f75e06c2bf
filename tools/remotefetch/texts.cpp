// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "texts.h"

#include <QtCore/QCoreApplication>

#include <csignal>

namespace Texts {

QString helpDescription()
{
    return QStringLiteral("Downloads each URL into a file named after the URL's path (\"package.gz\"\n"
                          "if the path has no name), or prints its body with --text. Progress goes to\n"
                          "standard error: a line redrawn in place on a terminal, fitted to its width,\n"
                          "or one summary line per file otherwise.\n"
                          "\n"
                          "A download that fails or is interrupted removes the file it wrote, unless\n"
                          "--keep-partial is given (a time-out removes it in any case). A target the\n"
                          "download never opened (it cannot be, or the URL is refused first) is left\n"
                          "as it was, and so is anything that is not a regular file, such as\n"
                          "/dev/null. A password in a URL is never printed.");
}

QString helpEpilogue()
{
    const QString name = QCoreApplication::applicationName();
    return QStringLiteral("\n"
                          "Exit status:\n"
                          "  0    success\n"
                          "  1    network, TLS, HTTP or write error\n"
                          "  2    usage error\n"
                          "  3    time-out: 10 s without data (10 s in all for --text)\n"
                          "  4    the target file cannot be opened\n"
                          "  130  interrupted by SIGINT (Ctrl-C); 143 by SIGTERM\n"
                          "With several URLs it goes on after a failure and exits with the first\n"
                          "failure's status. When interrupted it stops, and ends by the signal itself.\n"
                          "\n"
                          "Examples:\n"
                          "  $ %1 https://example.org/files/report.pdf\n"
                          "  $ %1 -d /tmp -o list.csv https://example.org/export\n"
                          "  $ %1 --keep-partial https://example.org/big.iso\n"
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

QString textSavesNoFile()
{
    return QStringLiteral("--text saves no file: it takes no -o, -d, --random-name or --keep-partial");
}

QString timedOut(bool wholeTransfer)
{
    return wholeTransfer ? QStringLiteral("timed out: no complete answer within 10 s")
                         : QStringLiteral("timed out: no data for 10 s");
}

QString interrupted(int signalNumber)
{
    return QStringLiteral("interrupted by %1")
        .arg(signalNumber == SIGINT ? QStringLiteral("SIGINT") : QStringLiteral("SIGTERM"));
}

QString keptPartial(const QString &path)
{
    return QStringLiteral("kept the partial file %1").arg(path);
}

QString cannotRemove(const QString &path, const QString &cause)
{
    return QStringLiteral("cannot remove the partial file %1: %2").arg(path, cause);
}

} // namespace Texts
