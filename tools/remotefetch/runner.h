// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#ifndef RUNNER_H
#define RUNNER_H

#include "options.h"
#include "printable.h"
#include "progressprinter.h"
#include "temporaryfile.h"

#include <remotefetcher.h>

#include <QtCore/QObject>
#include <QtCore/QStringList>

#include <atomic>
#include <functional>
#include <memory>

// Prints "remotefetch: text" on standard error, text made printable().
void printError(const QString &text);

// Downloads one URL at a time with its own RemoteFetcher, on the thread it
// was created on: fetch() is one URL, through its redirects and retries, with
// the same file handling and messages whichever thread runs it. next() runs
// the URLs one per pass of the event loop, so that what each call releases
// with deleteLater is gone before the next call starts, and exits the
// application with the first failure's status when all are done.
class Runner : public QObject
{
    Q_OBJECT

public:
    explicit Runner(const Options &options, QObject *parent = nullptr);

    // Where a URL is saved when no -o is given: the directory joined with the
    // name, as the library joins them.
    static QString derivedPath(const Options &options, const QString &url);
    // The name a URL is saved under: its path's last part, or index.html
    // for a path that ends in "/" or is empty.
    static QString nameForUrl(const QString &url);

    // The extension a random name keeps of name (the URL's): its last
    // suffix (".tar" too before another), or an empty string.
    static QString extensionOf(const QString &name);

    // The name -J saves under: the server's (Content-Disposition header)
    // where the rules of every name the tool saves under take it and it
    // is the URL's own name or names nothing yet in directory, so that -J
    // never replaces what the URL's name would not; else urlName, and
    // refusal says why.
    static QString dispositionName(const QString &urlName, const QByteArray &header, const QString &directory,
                                   QString &refusal);

    // Downloads (or, with --text, prints) the URL at index and returns the
    // exit status.
    int fetch(int index);
    void next();
    // Stops at once: the running call, if any, and the URLs still to come.
    // May be called from another thread than the runner's: it leaves the
    // event loops of the runner's thread.
    void interrupt(int interruption);
    // The interruption that stopped the run, or 0.
    int interruptedBy() const { return m_interruption; }
    void terminalResized() { m_printer.redraw(); }

Q_SIGNALS:
    // The library's progress of the running call.
    void progress(qint64 bytesReceived, qint64 bytesTotal);

private:
    using Try = std::function<int(const QString &url, QString &message, RemoteFetcher::Outcome &outcome)>;
    // Calls once for url, then again for each redirect followed and each
    // retry, and returns the last call's result and outcome; url becomes the
    // URL last asked for. wholeTransfer: a text fetch, for the time-out's text.
    int follow(QString &url, bool wholeTransfer, const Try &once, QString &message, RemoteFetcher::Outcome &outcome);
    // What the tool says of a failed call: its own words where the outcome
    // tells the failure, else the library's text.
    static QString failureText(int result, bool wholeTransfer, const QString &message,
                               const RemoteFetcher::Outcome &outcome);
    bool waitBeforeRetry(int ms);
    void say(const QString &url, const QString &text);
    int fetchText(const QString &url);
    // outputPath: the URL's -o, or empty.
    int download(const QString &url, const QString &outputPath);
    // Through a temporary copy into device, or standard output when null,
    // once the last call has succeeded.
    int downloadThroughCopy(const QString &url, QFile *device, const QString &shownAs, const QString &label);
    // The file a download's tries write into, and what it holds: the first
    // held bytes of one version's 2xx body (the version validator names,
    // whose whole length is total), which the next try continues.
    struct FileTries
    {
        std::unique_ptr<TemporaryFile> temporary;
        std::unique_ptr<TemporaryFile> validatorFile; // -c: the validator kept beside a partial, held
        qint64 held = 0;
        QByteArray validator;
        qint64 total = -1;
        bool adopted = false; // temporary is the partial file kept beside the target
        bool first = true;
        bool saidStartingOver = false;
    };
    Try intoTemporary(FileTries &tries, const QString &directory, const QString &shownAs, const QString &label);
    // -c: takes over the partial file kept beside path, and its validator.
    void takeOverPartial(FileTries &tries, const QString &path);
    void startingOver(FileTries &tries, const QString &path);
    int downloadReplacing(const QString &url, const QString &path, const QString &label, bool named);
    int downloadDirectly(const QString &url, QFile &device, const QString &shownAs, const QString &label);
    void fail(const QString &url, const QString &text);
    void discard(FileTries &tries, const QString &path, int result);
    QString abandon(TemporaryFile &temporary, const QString &path) const;
    // -R: the server's time on the open file, or a line that says why not.
    void setRemoteTime(TemporaryFile &temporary, const QString &path, const RemoteFetcher::Outcome &outcome);
    // -J: the name in directory to save under instead of urlName, or urlName.
    QString serverName(const QString &urlName, const QString &directory, const RemoteFetcher::Outcome &outcome);
    QByteArray interruptedText(const QString &url) const;

    const Options m_options;
    RemoteFetcher m_fetcher;
    ProgressPrinter m_printer;
    int m_index = 0;
    int m_status = Success;
    std::atomic<int> m_interruption{0};
};

#endif // RUNNER_H
