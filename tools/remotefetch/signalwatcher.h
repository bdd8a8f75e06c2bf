// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#ifndef SIGNALWATCHER_H
#define SIGNALWATCHER_H

#include <QtCore/QObject>
#include <QtCore/QVector>

class QSocketNotifier;

// Turns Unix signals into a Qt signal delivered by the event loop, so that
// whatever a signal should cause runs as ordinary code between events, not
// inside the handler. The handler only writes the signal's number to a pipe.
// The event loop keeps running during a blocking download, so a signal is
// seen there too.
class SignalWatcher : public QObject
{
    Q_OBJECT

public:
    explicit SignalWatcher(QObject *parent = nullptr);
    ~SignalWatcher() override;

    // Watches signalNumber from now on, unless the process was started with
    // it ignored. With once, the handler falls back to
    // the default action after the first delivery, so that a second Ctrl-C
    // ends the process even if the first one's handling hangs.
    void watch(int signalNumber, bool once);

Q_SIGNALS:
    void caught(int signalNumber);

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
    QVector<int> m_watched;
};

#endif // SIGNALWATCHER_H
