// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

// remotefetch: downloads URLs with RemoteFetcher, as any host application would.

#include "runner.h"
#include "signalwatcher.h"
#include "texts.h"

#include <remotefetcher_version.h>

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>

#include <csignal>
#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The build's name for the program, which differs between the Qt variants.
    QCoreApplication::setApplicationName(QStringLiteral(REMOTEFETCH_NAME));
    QCoreApplication::setApplicationVersion(QStringLiteral(REMOTEFETCHER_VERSION_STRING));

    QCommandLineParser parser;
    parser.setApplicationDescription(Texts::helpDescription());
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption directoryOption({QStringLiteral("d"), QStringLiteral("directory")},
                                             QStringLiteral("Save into <dir> (default: current directory)."),
                                             QStringLiteral("dir"), QStringLiteral("."));
    const QCommandLineOption outputOption({QStringLiteral("o"), QStringLiteral("output")},
                                          QStringLiteral("Save as <name> (one URL only)."), QStringLiteral("name"));
    const QCommandLineOption randomOption(QStringLiteral("random-name"),
                                          QStringLiteral("Save under a random 10-character name."));
    const QCommandLineOption keepOption(QStringLiteral("keep-partial"),
                                        QStringLiteral("Keep what arrived when a download fails or is interrupted."));
    const QCommandLineOption textOption(QStringLiteral("text"),
                                        QStringLiteral("Print the body to standard output instead of saving it."));
    const QCommandLineOption quietOption({QStringLiteral("q"), QStringLiteral("quiet")},
                                         QStringLiteral("Show no progress."));
    parser.addOptions({directoryOption, outputOption, randomOption, keepOption, textOption, quietOption});
    parser.addPositionalArgument(QStringLiteral("url"), QStringLiteral("The URLs to fetch."), QStringLiteral("url..."));

    if (!parser.parse(app.arguments())) {
        printError(Texts::seeHelp(parser.errorText()));
        return UsageError;
    }
    // parse() leaves both help options to the caller; process() prints the
    // Qt options too and exits.
    if (parser.isSet(QStringLiteral("help-all")))
        parser.process(app);
    if (parser.isSet(helpOption)) {
        std::fputs(qPrintable(parser.helpText() + Texts::helpEpilogue()), stdout);
        return Success;
    }
    if (parser.isSet(versionOption))
        parser.showVersion();

    Options options;
    options.urls = parser.positionalArguments();
    options.directory = parser.value(directoryOption);
    options.outputName = parser.value(outputOption);
    options.randomName = parser.isSet(randomOption);
    options.keepPartial = parser.isSet(keepOption);
    options.text = parser.isSet(textOption);
    if (parser.isSet(quietOption))
        options.progress = ProgressPrinter::Quiet;
    else if (isatty(STDERR_FILENO))
        options.progress = ProgressPrinter::Live;

    QString usage;
    if (options.urls.isEmpty())
        usage = Texts::noUrl();
    else if (parser.isSet(outputOption) && options.urls.size() > 1)
        usage = Texts::outputTakesOneUrl();
    else if (parser.isSet(outputOption) && options.randomName)
        usage = Texts::outputExcludesRandomName();
    else if (options.text
             && (parser.isSet(outputOption) || options.randomName || parser.isSet(directoryOption)
                 || options.keepPartial))
        usage = Texts::textSavesNoFile();
    if (!usage.isEmpty()) {
        printError(Texts::seeHelp(usage));
        return UsageError;
    }

    Runner runner(options);
    SignalWatcher watcher;
    watcher.watch(SIGINT, true);
    watcher.watch(SIGTERM, true);
    watcher.watch(SIGWINCH, false);
    QObject::connect(&watcher, &SignalWatcher::caught, &runner, [&runner](int signalNumber) {
        if (signalNumber == SIGWINCH)
            runner.terminalResized();
        else
            runner.interrupt(signalNumber);
    });
    QTimer::singleShot(0, &runner, &Runner::next);
    const int status = app.exec();

    if (const int signalNumber = runner.interruptedBy()) {
        // Ending by the signal rather than with 128 + its number tells the
        // calling shell that the user interrupted: a shell loop around this
        // tool stops instead of going on to the next round. The shell still
        // shows 130 or 143.
        std::fflush(nullptr);
        std::signal(signalNumber, SIG_DFL);
        ::raise(signalNumber);
    }
    return status;
}
