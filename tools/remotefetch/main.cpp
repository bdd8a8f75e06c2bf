// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

// remotefetch: downloads URLs with RemoteFetcher, as any host application would.

#include "runner.h"

#include <remotefetcher_version.h>

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>

#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("remotefetch"));
    QCoreApplication::setApplicationVersion(QStringLiteral(REMOTEFETCHER_VERSION_STRING));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Downloads each URL into a file named after the URL's path, or prints\n"
                       "its body with --text.\n"
                       "\n"
                       "Exit status: 0 success, 1 network, TLS, HTTP or write error,\n"
                       "2 usage error, 3 time-out (10 s without data; 10 s in all for --text),\n"
                       "4 the target file cannot be opened. With several URLs it goes on after\n"
                       "a failure and exits with the first failure's status."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption directoryOption({QStringLiteral("d"), QStringLiteral("directory")},
                                             QStringLiteral("Save into <dir> (default: current directory)."),
                                             QStringLiteral("dir"), QStringLiteral("."));
    const QCommandLineOption outputOption({QStringLiteral("o"), QStringLiteral("output")},
                                          QStringLiteral("Save as <name> (one URL only)."), QStringLiteral("name"));
    const QCommandLineOption randomOption(QStringLiteral("random-name"),
                                          QStringLiteral("Save under a random 10-character name."));
    const QCommandLineOption textOption(QStringLiteral("text"),
                                        QStringLiteral("Print the body to standard output instead of saving it."));
    const QCommandLineOption quietOption({QStringLiteral("q"), QStringLiteral("quiet")},
                                         QStringLiteral("Show no progress."));
    parser.addOptions({directoryOption, outputOption, randomOption, textOption, quietOption});
    parser.addPositionalArgument(QStringLiteral("url"), QStringLiteral("The URLs to fetch."), QStringLiteral("url..."));

    if (!parser.parse(app.arguments())) {
        printError(parser.errorText() + QStringLiteral(" (see --help)"));
        return UsageError;
    }
    if (parser.isSet(helpOption))
        parser.showHelp(Success);
    if (parser.isSet(versionOption))
        parser.showVersion();

    Options options;
    options.urls = parser.positionalArguments();
    options.directory = parser.value(directoryOption);
    options.outputName = parser.value(outputOption);
    options.randomName = parser.isSet(randomOption);
    options.text = parser.isSet(textOption);
    if (parser.isSet(quietOption))
        options.progress = ProgressPrinter::Quiet;
    else if (isatty(STDERR_FILENO))
        options.progress = ProgressPrinter::Live;

    QString usage;
    if (options.urls.isEmpty())
        usage = QStringLiteral("no URL given");
    else if (parser.isSet(outputOption) && options.urls.size() > 1)
        usage = QStringLiteral("-o takes one URL only");
    else if (parser.isSet(outputOption) && options.randomName)
        usage = QStringLiteral("-o and --random-name exclude each other");
    else if (options.text && (parser.isSet(outputOption) || options.randomName || parser.isSet(directoryOption)))
        usage = QStringLiteral("--text saves no file: it takes no -o, -d or --random-name");
    if (!usage.isEmpty()) {
        printError(usage + QStringLiteral(" (see --help)"));
        return UsageError;
    }

    Runner runner(options);
    QTimer::singleShot(0, &runner, &Runner::next);
    return app.exec();
}
