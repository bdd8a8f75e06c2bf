// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

// remotefetch: downloads URLs with RemoteFetcher, as any host application would.

#include "parallelrunner.h"
#include "platform.h"
#include "printable.h"
#include "proxies.h"
#include "runner.h"
#include "texts.h"
#include "trust.h"

#include <remotefetcher_version.h>

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QTimer>
#include <QtCore/QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>

// QCoreApplication takes Qt's own options (-qmljsdebugger=...) out of the
// arguments before the parser sees them; the tool has no use for them.
static QString qtOption(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        if (std::strcmp(argument, "--") == 0)
            break;
        if (std::strncmp(argument, "-qmljsdebugger", 14) == 0 || std::strncmp(argument, "--qmljsdebugger", 15) == 0)
            return QString::fromLocal8Bit(argument).section(QLatin1Char('='), 0, 0);
    }
    return QString();
}

// A number option's value, or -1 if it is not a whole number from 0 on.
static int count(const QString &value)
{
    bool ok = false;
    const int n = value.toInt(&ok);
    return ok && n >= 0 ? n : -1;
}

// The URLs of a list file, one a line; blank lines and lines that start
// with "#" are skipped. "-" is standard input. Returns the cause on failure.
static QString readList(const QString &path, QStringList &urls)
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

// Qt's own warnings ("Broken filename passed to function") are not the
// user's business: they are shown, escaped, only with REMOTEFETCH_DEBUG set.
// A fatal message is the tool's own and always shown.
static void handleQtMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    static const bool debug = !qEnvironmentVariableIsEmpty("REMOTEFETCH_DEBUG");
    if (debug || type == QtFatalMsg)
        Platform::print(Platform::Stream::Error,
                        QStringLiteral("%1: Qt: %2\n").arg(QCoreApplication::applicationName(), printable(message)));
}

// What is wrong with the URLs as a whole, found before anything is fetched.
static QString checkUrls(const Options &options)
{
    QHash<QString, QString> targets;
    for (const QString &url : options.urls) {
        const QUrl parsed(url, QUrl::TolerantMode);
        const QString scheme = parsed.scheme().toLower();
        const bool http = scheme == QLatin1String("http") || scheme == QLatin1String("https");
        if (http && parsed.host().isEmpty())
            return Texts::noHost.arg(withoutPassword(url));
        // Qt would still look up what it took for the host ("user" in
        // "http://user:pass#word@host/"), telling a name server the user name.
        if (http && !parsed.isValid())
            return Texts::invalidUrl.arg(withoutPassword(url));
        if (options.text || options.randomName || options.outputPath == QLatin1String("-"))
            continue;
        const bool derived = options.outputPath.isEmpty();
        const QString path = derived ? Runner::derivedPath(options, url) : options.outputPath;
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
        if (!derived)
            continue;
        const QString key = Platform::comparisonKey(QDir::cleanPath(QDir::current().absoluteFilePath(path)));
        if (targets.contains(key))
            return Texts::sameTarget.arg(withoutPassword(targets.value(key)), withoutPassword(url), path);
        targets.insert(key, url);
    }
    return QString();
}

int main(int argc, char **argv)
{
    qInstallMessageHandler(handleQtMessage);
    Platform::prepareProcess();
    const QString ignoredQtOption = qtOption(argc, argv);
    QCoreApplication app(argc, argv);
    // The build's name for the program, which differs between the Qt variants.
    QCoreApplication::setApplicationName(QStringLiteral(REMOTEFETCH_NAME));
    QCoreApplication::setApplicationVersion(QStringLiteral(REMOTEFETCHER_VERSION_STRING));

    QCommandLineParser parser;
    parser.setApplicationDescription(Texts::helpDescription);
    // Not addHelpOption(): its --help-all would list Qt's own options, which
    // this tool does not take. --help-all is still understood, as --help.
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Show this help and exit."));
    QCommandLineOption helpAllOption(QStringLiteral("help-all"), QStringLiteral("The same as --help."));
    helpAllOption.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOptions({helpOption, helpAllOption});
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption directoryOption(
        {QStringLiteral("d"), QStringLiteral("directory")},
        QStringLiteral("Save into <dir>, which must exist (default: current directory): names taken from URLs, "
                       "and a relative -o path."),
        QStringLiteral("dir"), QStringLiteral("."));
    const QCommandLineOption outputOption(
        {QStringLiteral("o"), QStringLiteral("output")},
        QStringLiteral("Save to <path>, or to standard output for \"-\" (one URL only)."), QStringLiteral("path"));
    const QCommandLineOption listOption(
        {QStringLiteral("i"), QStringLiteral("input-file")},
        QStringLiteral("Fetch the URLs in <file> too, one a line (\"-\": standard input); blank lines and lines "
                       "starting with # are skipped."),
        QStringLiteral("file"));
    const QCommandLineOption randomOption(QStringLiteral("random-name"),
                                          QStringLiteral("Save under a random 10-character name."));
    const QCommandLineOption keepOption(
        QStringLiteral("keep-partial"),
        QStringLiteral("When a download fails after data arrived (an error page, a cut body) or is interrupted, keep "
                       "what arrived as <target>.part, unless an existing <target>.part is longer. A time-out keeps "
                       "nothing. With --retry, the last try's piece."));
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
    parser.addOptions({directoryOption, outputOption, listOption, randomOption, keepOption, textOption, locationOption,
                       maxRedirectsOption, retryOption, parallelOption, caOption, quietOption});
    parser.addPositionalArgument(QStringLiteral("url"), QStringLiteral("The URLs to fetch."), QStringLiteral("url..."));

    if (!parser.parse(app.arguments()) || !ignoredQtOption.isEmpty()) {
        const QString error = ignoredQtOption.isEmpty()
                                  ? parser.errorText()
                                  : QStringLiteral("Unknown option '%1'.")
                                        .arg(ignoredQtOption.mid(ignoredQtOption.lastIndexOf(QLatin1Char('-')) + 1));
        printError(Texts::seeHelp.arg(error));
        return UsageError;
    }
    if (parser.isSet(helpOption) || parser.isSet(helpAllOption)) {
        Platform::print(Platform::Stream::Output,
                        parser.helpText() + Texts::helpEpilogue.arg(QCoreApplication::applicationName()));
        return Success;
    }
    if (parser.isSet(versionOption))
        parser.showVersion();

    Options options;
    options.urls = parser.positionalArguments();
    options.maxRedirects = count(parser.value(maxRedirectsOption));
    options.retries = count(parser.value(retryOption));
    options.parallel = count(parser.value(parallelOption));
    // Undocumented: the tests' retries need not wait whole seconds.
    if (qEnvironmentVariableIsSet("REMOTEFETCH_RETRY_BASE_MS"))
        options.retryBaseMs = qMax(1, qEnvironmentVariableIntValue("REMOTEFETCH_RETRY_BASE_MS"));
    options.directory = parser.value(directoryOption);
    options.outputPath = parser.value(outputOption);
    options.randomName = parser.isSet(randomOption);
    options.keepPartial = parser.isSet(keepOption);
    options.text = parser.isSet(textOption);
    if (parser.isSet(quietOption))
        options.progress = ProgressPrinter::Quiet;
    else if (Platform::stderrIsTerminal())
        options.progress = ProgressPrinter::Live;

    QString usage;
    if (parser.isSet(listOption))
        usage = readList(parser.value(listOption), options.urls);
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
    else if (parser.isSet(outputOption) && options.urls.size() > 1)
        usage = Texts::outputTakesOneUrl;
    else if (parser.isSet(outputOption) && options.randomName)
        usage = Texts::outputExcludesRandomName;
    else if (parser.isSet(outputOption) && parser.isSet(directoryOption)
             && (options.outputPath == QLatin1String("-") || !QDir::isRelativePath(options.outputPath)))
        usage = Texts::absoluteOutputExcludesDirectory;
    else if (options.text && options.parallel > 1)
        usage = Texts::textExcludesParallel;
    else if (options.text
             && (parser.isSet(outputOption) || options.randomName || parser.isSet(directoryOption)
                 || options.keepPartial))
        usage = Texts::textSavesNoFile;
    else if (parser.isSet(outputOption) && options.outputPath.isEmpty())
        usage = Texts::cannotSave.arg(QStringLiteral("\"\""), QStringLiteral("empty path"));
    if (usage.isEmpty())
        usage = checkUrls(options);
    if (usage.isEmpty())
        usage = Proxies::install();
    if (usage.isEmpty())
        usage = Trust::addAuthorities(parser.values(caOption));
    if (!usage.isEmpty()) {
        printError(Texts::seeHelp.arg(usage));
        return UsageError;
    }

    Platform::InterruptWatcher watcher;
    if (options.parallel > 1 && options.urls.size() > 1) {
        int status;
        int interruption;
        {
            ParallelRunner runner(options);
            QObject::connect(&watcher, &Platform::InterruptWatcher::interrupted, &runner, &ParallelRunner::interrupt);
            QObject::connect(&watcher, &Platform::InterruptWatcher::resized, &runner, &ParallelRunner::terminalResized);
            QTimer::singleShot(0, &runner, &ParallelRunner::start);
            status = app.exec();
            interruption = runner.interruptedBy();
        } // every worker thread has ended
        if (interruption)
            Platform::InterruptWatcher::endBy(interruption);
        Platform::exitAfterThreads(status);
    }
    Runner runner(options);
    QObject::connect(&watcher, &Platform::InterruptWatcher::interrupted, &runner, &Runner::interrupt);
    QObject::connect(&watcher, &Platform::InterruptWatcher::resized, &runner, &Runner::terminalResized);
    QTimer::singleShot(0, &runner, &Runner::next);
    const int status = app.exec();
    if (const int interruption = runner.interruptedBy())
        Platform::InterruptWatcher::endBy(interruption);
    return status;
}
