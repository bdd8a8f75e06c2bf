// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#ifndef OPTIONS_H
#define OPTIONS_H

#include "progressprinter.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

// Decided from the library's result and the outcome's failure kind, so that a
// script can tell the server's answer from a network fault.
enum ExitStatus {
    Success = 0,
    OtherError = 1, // a failed write, a redirect not followed, a broken answer...
    UsageError = 2,
    TimedOut = 3,
    CannotOpen = 4, // FileOpenError, or the tool's own check of the target
    HttpErrorAnswer = 5, // the server answered with an error status
    TlsFailure = 6,
    NetworkFailure = 7, // refused, host not found, connection lost, or the proxy's failure
};

struct Options
{
    QStringList urls;
    QString directory;
    // -o for each URL in turn, "-" for standard output; a URL past the
    // last has none and is saved under a name of its own.
    QStringList outputs;
    QStringList caFiles; // --cacert
    bool randomName = false;
    bool text = false;
    bool keepPartial = false;
    bool resume = false; // -c: keep a partial file to continue, and continue one
    bool contentDisposition = false; // -J
    bool remoteTime = false; // -R
    bool verbose = false;
    int maxRedirects = 20;
    int retries = 0;
    int retryBaseMs = 1000; // the first retry's delay; each next one doubles it
    int parallel = 1;
    ProgressPrinter::Mode progress = ProgressPrinter::SummaryOnly;

    // Whether a download may take more than one call: then nothing is
    // written where it cannot be taken back (a device, standard output) until
    // the last call has succeeded.
    bool mayRepeat() const { return maxRedirects > 0 || retries > 0; }
    // The -o path of the URL at index, or an empty string.
    QString outputFor(int index) const { return outputs.value(index); }
};

// What a command line asks for: a run with its options, the help or the
// version to print (text), or a usage error to report (text, without the
// pointer to --help).
struct Command
{
    enum Action { Run, ShowHelp, ShowVersion, Refuse };
    Action action = Run;
    Options options;
    QString text;
};

// Reads arguments (the program's name first) and checks them and the URLs
// as a whole, before anything is fetched; a URL list (-i) is read here.
// ignoredQtOption: a Qt option that QCoreApplication took out of the
// arguments, which the tool refuses as unknown.
Command parseCommandLine(const QStringList &arguments, const QString &ignoredQtOption = QString());

// The URLs of a list file, one a line; blank lines and lines that start
// with "#" are skipped. "-" is standard input. Returns the cause on failure.
QString readList(const QString &path, QStringList &urls);

// What is wrong with the URLs as a whole, found before anything is fetched.
QString checkUrls(const Options &options);

// url with "http://" before it if it has no scheme ("example.org/x",
// "host:8080/x"), as the common downloaders take it; https is never guessed.
QString withGuessedScheme(const QString &url);

#endif // OPTIONS_H
