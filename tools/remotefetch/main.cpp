// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

// remotefetch: downloads URLs with RemoteFetcher, as any host application would.

#include "options.h"
#include "parallelrunner.h"
#include "platform.h"
#include "printable.h"
#include "proxies.h"
#include "runner.h"
#include "texts.h"
#include "trust.h"

#include <remotefetcher_version.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>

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

// The URLs side by side on worker threads. Ends the process by the
// interruption, if one stopped the run.
static int runInParallel(const Options &options, Platform::InterruptWatcher &watcher)
{
    int status;
    int interruption;
    {
        ParallelRunner runner(options);
        QObject::connect(&watcher, &Platform::InterruptWatcher::interrupted, &runner, &ParallelRunner::interrupt);
        QObject::connect(&watcher, &Platform::InterruptWatcher::resized, &runner, &ParallelRunner::terminalResized);
        QTimer::singleShot(0, &runner, &ParallelRunner::start);
        status = QCoreApplication::exec();
        interruption = runner.interruptedBy();
    } // every worker thread has ended
    if (interruption)
        Platform::InterruptWatcher::endBy(interruption);
    return status;
}

// The URLs one after the other on the main thread.
static int runInOrder(const Options &options, Platform::InterruptWatcher &watcher)
{
    Runner runner(options);
    QObject::connect(&watcher, &Platform::InterruptWatcher::interrupted, &runner, &Runner::interrupt);
    QObject::connect(&watcher, &Platform::InterruptWatcher::resized, &runner, &Runner::terminalResized);
    QTimer::singleShot(0, &runner, &Runner::next);
    const int status = QCoreApplication::exec();
    if (const int interruption = runner.interruptedBy())
        Platform::InterruptWatcher::endBy(interruption);
    return status;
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

    const Command command = parseCommandLine(app.arguments(), ignoredQtOption);
    switch (command.action) {
    case Command::ShowHelp:
    case Command::ShowVersion:
        Platform::print(Platform::Stream::Output, command.text);
        return Success;
    case Command::Refuse:
        printError(Texts::seeHelp.arg(command.text));
        return UsageError;
    case Command::Run:
        break;
    }
    const Options &options = command.options;
    QString usage = Proxies::install();
    if (usage.isEmpty())
        usage = Trust::addAuthorities(options.caFiles);
    if (!usage.isEmpty()) {
        printError(Texts::seeHelp.arg(usage));
        return UsageError;
    }

    Platform::InterruptWatcher watcher;
    if (options.parallel > 1 && options.urls.size() > 1)
        Platform::exitAfterThreads(runInParallel(options, watcher));
    return runInOrder(options, watcher);
}
