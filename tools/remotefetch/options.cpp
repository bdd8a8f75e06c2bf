// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "options.h"

#include "platform.h"
#include "printable.h"
#include "runner.h"
#include "texts.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QUrl>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

// A number option's value, or -1 if it is not a whole number from 0 on.
static int count(const QString &value)
{
    bool ok = false;
    const int n = value.toInt(&ok);
    return ok && n >= 0 ? n : -1;
}

QString readList(const QString &path, QStringList &urls)
{
    QByteArray all;
    if (path == QLatin1String("-")) {
        // Read with the C library: a pipe as standard input is not a file
        // that QFile reads whole on every platform.
        char buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;)
            all.append(buffer, int(n));
        if (std::ferror(stdin))
            return QString::fromLocal8Bit(std::strerror(errno));
    } else {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return file.errorString();
        all = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return file.errorString();
    }
    for (const QByteArray &line : all.split('\n')) {
        QString url = QString::fromUtf8(line).trimmed();
        if (url.startsWith(QChar(0xFEFF))) // a byte order mark that an editor put first
            url = url.mid(1).trimmed();
        if (!url.isEmpty() && !url.startsWith(QLatin1Char('#')))
            urls.append(url);
    }
    return QString();
}

QString checkUrls(const Options &options)
{
    QHash<QString, QString> targets;
    for (int i = 0; i < options.urls.size(); ++i) {
        const QString &url = options.urls.at(i);
        const QUrl parsed(url, QUrl::TolerantMode);
        const QString scheme = parsed.scheme().toLower();
        const bool http = scheme == QLatin1String("http") || scheme == QLatin1String("https");
        if (http && parsed.host().isEmpty())
            return Texts::noHost.arg(withoutPassword(url));
        // Qt would still look up what it took for the host ("user" in
        // "http://user:pass#word@host/"), telling a name server the user name.
        if (http && !parsed.isValid())
            return Texts::invalidUrl.arg(withoutPassword(url));
        const QString output = options.outputFor(i);
        if (options.text || output == QLatin1String("-") || (options.randomName && output.isEmpty()))
            continue;
        const bool derived = output.isEmpty();
        const QString path = derived ? Runner::derivedPath(options, url) : output;
        // A name from a URL that a terminal would not show as it is (an
        // escape sequence, a NUL that would end it early) is not saved.
        const QString name = QFileInfo(path).fileName();
        if (derived && printable(name) != name)
            return Texts::nameNotShown.arg(withoutPassword(url), path);
        if (!Platform::isDeviceName(path)) {
            const QString problem = Platform::nameProblem(name);
            if (!problem.isEmpty() && derived)
                return QStringLiteral("%1: %2").arg(withoutPassword(url), Texts::cannotSave.arg(path, problem));
            if (!problem.isEmpty())
                return Texts::cannotSave.arg(path, problem);
        }
        // The path as the runner joins it.
        const QString joined = derived || options.directory == QLatin1String(".") || !QDir::isRelativePath(path)
                                   ? path
                                   : options.directory + QLatin1Char('/') + path;
        // A device or a FIFO named twice (/dev/null) takes both bodies.
        const QFileInfo existing(joined);
        if (!derived
            && (Platform::isDeviceName(path) || (existing.exists() && !existing.isFile() && !existing.isDir())))
            continue;
        const QString key = Platform::comparisonKey(QDir::cleanPath(QDir::current().absoluteFilePath(joined)));
        if (targets.contains(key))
            return Texts::sameTarget.arg(withoutPassword(targets.value(key)), withoutPassword(url), joined);
        targets.insert(key, url);
    }
    return QString();
}

QString withGuessedScheme(const QString &url)
{
    // "host:8080/x" would parse with "host" as its scheme; what is meant
    // by "http:/x" or "https:x" is not guessed at.
    const int separator = url.indexOf(QLatin1String("://"));
    int end = 0;
    while (end < url.size() && !QStringView(u"/?#").contains(url.at(end)))
        ++end;
    const bool hasScheme = (separator > 0 && separator == end - 1)
                           || url.startsWith(QLatin1String("http:"), Qt::CaseInsensitive)
                           || url.startsWith(QLatin1String("https:"), Qt::CaseInsensitive);
    return hasScheme || url.isEmpty() ? url : QStringLiteral("http://") + url;
}

Command parseCommandLine(const QStringList &arguments, const QString &ignoredQtOption)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(Texts::helpDescription);
    // Not addHelpOption(): its --help-all would list Qt's own options, which
    // this tool does not take. --help-all is still understood, as --help.
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Show this help and exit."));
    QCommandLineOption helpAllOption(QStringLiteral("help-all"), QStringLiteral("The same as --help."));
    helpAllOption.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOptions({helpOption, helpAllOption});
    // Not addVersionOption(): -v is --verbose, as the common downloaders have it.
    const QCommandLineOption versionOption({QStringLiteral("V"), QStringLiteral("version")},
                                           QStringLiteral("Show the version and exit."));
    const QCommandLineOption verboseOption(
        {QStringLiteral("v"), QStringLiteral("verbose")},
        QStringLiteral("Show each request on standard error: the URL, the request line and the Host header."));
    const QCommandLineOption directoryOption(
        {QStringLiteral("d"), QStringLiteral("directory")},
        QStringLiteral("Save into <dir>, which must exist (default: current directory): names taken from URLs, "
                       "and a relative -o path."),
        QStringLiteral("dir"), QStringLiteral("."));
    const QCommandLineOption outputOption(
        {QStringLiteral("o"), QStringLiteral("output")},
        QStringLiteral("Save to <path>, or to standard output for \"-\". Once per URL: the first -o names the "
                       "first URL's file, the second the second's, and so on."),
        QStringLiteral("path"));
    const QCommandLineOption listOption(
        {QStringLiteral("i"), QStringLiteral("input-file")},
        QStringLiteral("Fetch the URLs in <file> too, one a line (\"-\": standard input); blank lines and lines "
                       "starting with # are skipped."),
        QStringLiteral("file"));
    const QCommandLineOption randomOption(QStringLiteral("random-name"),
                                          QStringLiteral("Save under a random 10-character name, with the "
                                                         "extension of the URL's name."));
    QCommandLineOption dispositionOption(
        {QStringLiteral("J"), QStringLiteral("content-disposition")},
        QStringLiteral("Save under the name the server gives (Content-Disposition), its last part only, if it "
                       "makes a name the tool would save under and no other file has it."));
    QCommandLineOption remoteTimeOption({QStringLiteral("R"), QStringLiteral("remote-time")},
                                        QStringLiteral("Give the file the server's time (Last-Modified)."));
    const QCommandLineOption keepOption(
        QStringLiteral("keep-partial"),
        QStringLiteral("When a download fails after data arrived (an error page, a cut body) or is interrupted, keep "
                       "what arrived as <target>.part, unless an existing <target>.part is longer. A time-out keeps "
                       "nothing. With --retry, what the last try held."));
    const QCommandLineOption continueOption(
        {QStringLiteral("c"), QStringLiteral("continue")},
        QStringLiteral("Keep what arrived when a download fails or is interrupted, as <target>.part with its "
                       "validator beside it, and continue it from where it ended the next time; a resource that "
                       "changed, or a server without ranges, starts over. --retry continues a cut body so too."));
    const QCommandLineOption locationOption({QStringLiteral("L"), QStringLiteral("location")},
                                            QStringLiteral("Follow redirects (the default; for habit)."));
    const QCommandLineOption maxRedirectsOption(
        QStringLiteral("max-redirs"), QStringLiteral("Follow at most <n> redirects (default 20); 0 follows none."),
        QStringLiteral("n"), QStringLiteral("20"));
    const QCommandLineOption retryOption(
        QStringLiteral("retry"),
        QStringLiteral("Try again up to <n> times (default 0) after a time-out, a refused connection or one that "
                       "broke or closed early, waiting 1, 2, 4 ... s (at most 30 s). An answer from the server, "
                       "whatever its status, is not tried again."),
        QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption parallelOption({QStringLiteral("P"), QStringLiteral("parallel")},
                                            QStringLiteral("Run up to <n> downloads at once (default 1)."),
                                            QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption textOption(
        QStringLiteral("text"),
        QStringLiteral("Print the body as text (UTF-8, cut at the first zero byte) instead of saving it."));
    const QCommandLineOption caOption(QStringLiteral("cacert"),
                                      QStringLiteral("Trust the certificate authorities in <file> (PEM) too."),
                                      QStringLiteral("file"));
    const QCommandLineOption quietOption({QStringLiteral("q"), QStringLiteral("quiet")},
                                         QStringLiteral("Show no progress."));
    parser.addOptions({versionOption, directoryOption, outputOption, listOption, randomOption, dispositionOption,
                       remoteTimeOption, keepOption, continueOption, textOption, locationOption, maxRedirectsOption,
                       retryOption, parallelOption, caOption, verboseOption, quietOption});
    parser.addPositionalArgument(QStringLiteral("url"), QStringLiteral("The URLs to fetch."), QStringLiteral("url..."));

    Command command;
    if (!parser.parse(arguments) || !ignoredQtOption.isEmpty()) {
        command.action = Command::Refuse;
        command.text = ignoredQtOption.isEmpty()
                           ? parser.errorText()
                           : QStringLiteral("Unknown option '%1'.")
                                 .arg(ignoredQtOption.mid(ignoredQtOption.lastIndexOf(QLatin1Char('-')) + 1));
        return command;
    }
    if (parser.isSet(helpOption) || parser.isSet(helpAllOption)) {
        command.action = Command::ShowHelp;
        command.text = parser.helpText() + Texts::helpEpilogue.arg(QCoreApplication::applicationName());
        return command;
    }
    if (parser.isSet(versionOption)) {
        command.action = Command::ShowVersion;
        command.text = QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(),
                                                     QCoreApplication::applicationVersion());
        return command;
    }

    Options &options = command.options;
    options.urls = parser.positionalArguments();
    options.maxRedirects = count(parser.value(maxRedirectsOption));
    options.retries = count(parser.value(retryOption));
    options.parallel = count(parser.value(parallelOption));
    // Undocumented: the tests' retries need not wait whole seconds.
    if (qEnvironmentVariableIsSet("REMOTEFETCH_RETRY_BASE_MS"))
        options.retryBaseMs = qMax(1, qEnvironmentVariableIntValue("REMOTEFETCH_RETRY_BASE_MS"));
    options.directory = parser.value(directoryOption);
    options.outputs = parser.values(outputOption);
    options.randomName = parser.isSet(randomOption);
    options.contentDisposition = parser.isSet(dispositionOption);
    options.remoteTime = parser.isSet(remoteTimeOption);
    options.verbose = parser.isSet(verboseOption);
    options.keepPartial = parser.isSet(keepOption);
    options.resume = parser.isSet(continueOption);
    options.text = parser.isSet(textOption);
    options.caFiles = parser.values(caOption);
    if (parser.isSet(quietOption))
        options.progress = ProgressPrinter::Quiet;
    else if (Platform::stderrIsTerminal())
        options.progress = ProgressPrinter::Live;

    QString usage;
    if (parser.isSet(listOption))
        usage = readList(parser.value(listOption), options.urls);
    for (QString &url : options.urls)
        url = withGuessedScheme(url);
    if (!usage.isEmpty())
        usage = Texts::cannotReadList.arg(parser.value(listOption), usage);
    else if (options.maxRedirects < 0)
        usage = Texts::notANumber.arg(QStringLiteral("--max-redirs"), QString::number(0),
                                      parser.value(maxRedirectsOption));
    else if (options.retries < 0)
        usage = Texts::notANumber.arg(QStringLiteral("--retry"), QString::number(0), parser.value(retryOption));
    else if (options.parallel < 1)
        usage = Texts::notANumber.arg(QStringLiteral("-P"), QString::number(1), parser.value(parallelOption));
    else if (options.urls.isEmpty())
        usage = Texts::noUrl;
    else if (options.outputs.size() > options.urls.size())
        usage = Texts::moreOutputsThanUrls.arg(QString::number(options.outputs.size()),
                                               QString::number(options.urls.size()));
    else if (options.outputs.count(QStringLiteral("-")) > 1)
        usage = Texts::standardOutputTakesOneUrl;
    else if (parser.isSet(outputOption) && options.randomName)
        usage = Texts::outputExcludesRandomName;
    else if (options.contentDisposition && options.randomName)
        usage = Texts::dispositionExcludesRandomName;
    else if (parser.isSet(outputOption) && parser.isSet(directoryOption)
             && std::any_of(options.outputs.cbegin(), options.outputs.cend(), [](const QString &path) {
                    return path == QLatin1String("-") || !QDir::isRelativePath(path);
                }))
        usage = Texts::absoluteOutputExcludesDirectory;
    else if (options.text && options.parallel > 1)
        usage = Texts::textExcludesParallel;
    else if (options.text
             && (parser.isSet(outputOption) || options.randomName || parser.isSet(directoryOption)
                 || options.keepPartial || options.resume || options.contentDisposition || options.remoteTime))
        usage = Texts::textSavesNoFile;
    else if (options.outputs.contains(QString()))
        usage = Texts::cannotSave.arg(QStringLiteral("\"\""), QStringLiteral("empty path"));
    if (usage.isEmpty())
        usage = checkUrls(options);
    if (!usage.isEmpty()) {
        command.action = Command::Refuse;
        command.text = usage;
    }
    return command;
}
