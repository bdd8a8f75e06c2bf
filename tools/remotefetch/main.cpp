// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

// remotefetch: downloads URLs with RemoteFetcher, as any host application would.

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
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QTimer>
#include <QtCore/QUrl>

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
        const QString name = derived ? RemoteFetcher().getNameByUrl(url) : QFileInfo(path).fileName();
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
        QStringLiteral("Save names taken from URLs into <dir>, which must exist (default: current directory)."),
        QStringLiteral("dir"), QStringLiteral("."));
    const QCommandLineOption outputOption(
        {QStringLiteral("o"), QStringLiteral("output")},
        QStringLiteral("Save to <path>, or to standard output for \"-\" (one URL only)."), QStringLiteral("path"));
    const QCommandLineOption randomOption(QStringLiteral("random-name"),
                                          QStringLiteral("Save under a random 10-character name."));
    const QCommandLineOption keepOption(
        QStringLiteral("keep-partial"),
        QStringLiteral("Keep what arrived as <target>.part when a download fails or is interrupted."));
    const QCommandLineOption textOption(
        QStringLiteral("text"),
        QStringLiteral("Print the body as text (UTF-8, cut at the first zero byte) instead of saving it."));
    const QCommandLineOption caOption(QStringLiteral("cacert"),
                                      QStringLiteral("Trust the certificate authorities in <file> (PEM) too."),
                                      QStringLiteral("file"));
    const QCommandLineOption quietOption({QStringLiteral("q"), QStringLiteral("quiet")},
                                         QStringLiteral("Show no progress."));
    parser.addOptions({directoryOption, outputOption, randomOption, keepOption, textOption, caOption, quietOption});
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
    if (options.urls.isEmpty())
        usage = Texts::noUrl;
    else if (parser.isSet(outputOption) && options.urls.size() > 1)
        usage = Texts::outputTakesOneUrl;
    else if (parser.isSet(outputOption) && options.randomName)
        usage = Texts::outputExcludesRandomName;
    else if (parser.isSet(outputOption) && parser.isSet(directoryOption))
        usage = Texts::outputExcludesDirectory;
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

    Runner runner(options);
    Platform::InterruptWatcher watcher;
    QObject::connect(&watcher, &Platform::InterruptWatcher::interrupted, &runner, &Runner::interrupt);
    QObject::connect(&watcher, &Platform::InterruptWatcher::resized, &runner, &Runner::terminalResized);
    QTimer::singleShot(0, &runner, &Runner::next);
    const int status = app.exec();
    if (const int interruption = runner.interruptedBy())
        Platform::InterruptWatcher::endBy(interruption);
    return status;
}
