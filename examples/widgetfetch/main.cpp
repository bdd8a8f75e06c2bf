// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

// widgetfetch: a window that downloads with RemoteFetcher's blocking call.
//
// The options after --directory script the window, for its test and for the
// screenshot in the README: start a download, press Cancel after a while,
// save a picture of the window, and print what happens on standard output.

#include "fetchwindow.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QStandardPaths>
#include <QtCore/QTextStream>
#include <QtCore/QTimer>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>

#include <cstdio>

// Turns the command-line options into connections on a single FetchWindow, then hands control to
// the event loop. The window's signals drive the log, the delayed Cancel, the screenshot and the
// quit, so these are connected before the scripted download is queued. That download blocks inside
// its own slot, but the loop it runs meanwhile still delivers timers, which lets Cancel be pressed
// halfway.
static void print(const QString &line)
{
    std::fprintf(stdout, "%s\n", qPrintable(line));
    // Standard output to a pipe or file is usually block-buffered; without the flush, a reader
    // would get the lines late and in bulk.
    std::fflush(stdout);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Downloads a URL in a window, with RemoteFetcher."));
    parser.addHelpOption();
    const QCommandLineOption directoryOption(
        QStringLiteral("directory"), QStringLiteral("Save into <dir> (default: the download folder)."),
        QStringLiteral("dir"), QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    const QCommandLineOption downloadOption(QStringLiteral("download"),
                                            QStringLiteral("Start downloading <url> at once."), QStringLiteral("url"));
    const QCommandLineOption cancelOption(QStringLiteral("cancel-after"),
                                          QStringLiteral("Press Cancel <ms> after the download started."),
                                          QStringLiteral("ms"));
    const QCommandLineOption screenshotOption(
        QStringLiteral("screenshot"),
        QStringLiteral("Save the window as <file> just before Cancel is pressed, or else when the download ends."),
        QStringLiteral("file"));
    const QCommandLineOption quitOption(QStringLiteral("quit-when-done"),
                                        QStringLiteral("Quit when the download has ended."));
    const QCommandLineOption logOption(QStringLiteral("log"),
                                       QStringLiteral("Print the bar, the clock and the status on standard output."));
    parser.addOptions({directoryOption, downloadOption, cancelOption, screenshotOption, quitOption, logOption});
    // Exits the process itself on --help or an unknown option, so no window is created then.
    parser.process(app);

    FetchWindow window(parser.value(directoryOption));
    window.show();

    const QString screenshot = parser.value(screenshotOption);
    // The path is captured by value because the connections below keep copies of this functor; an
    // empty path makes it do nothing.
    const auto saveScreenshot = [&window, screenshot] {
        if (!screenshot.isEmpty() && !window.grab().save(screenshot))
            print(QStringLiteral("cannot save %1").arg(screenshot));
    };
    // The constructor's own first tick came before these connections, so it is not logged.
    if (parser.isSet(logOption)) {
        QObject::connect(&window, &FetchWindow::downloadStarted, [] { print(QStringLiteral("started")); });
        QObject::connect(&window, &FetchWindow::barMoved,
                         [](int value) { print(QStringLiteral("bar %1").arg(value)); });
        QObject::connect(&window, &FetchWindow::clockTicked,
                         [](const QString &time) { print(QStringLiteral("clock %1").arg(time)); });
        QObject::connect(&window, &FetchWindow::downloadEnded,
                         [](const QString &status) { print(QStringLiteral("ended %1").arg(status)); });
    }
    if (parser.isSet(cancelOption)) {
        // Text that is not a number gives 0, which presses Cancel on the next pass of the event
        // loop.
        const int delay = parser.value(cancelOption).toInt();
        // The signal comes just before the blocking call, so the delay counts from there. If the
        // download ends sooner, the picture is still taken but the click does nothing, as Cancel
        // is disabled by then.
        QObject::connect(&window, &FetchWindow::downloadStarted, &window, [&window, delay, saveScreenshot] {
            QTimer::singleShot(delay, &window, [&window, saveScreenshot] {
                saveScreenshot();
                window.pressCancel();
            });
        });
    } else {
        QObject::connect(&window, &FetchWindow::downloadEnded, saveScreenshot);
    }
    // Queued, so that the screenshot and log slots have run and startDownload has returned before
    // the application quits.
    if (parser.isSet(quitOption))
        QObject::connect(&window, &FetchWindow::downloadEnded, &app, &QApplication::quit, Qt::QueuedConnection);
    if (parser.isSet(downloadOption)) {
        const QString url = parser.value(downloadOption);
        // Waits for app.exec(): called directly, download would block here until the transfer
        // ended, before the main loop had started.
        QTimer::singleShot(0, &window, [&window, url] { window.download(url); });
    }
    return app.exec();
}
