// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#ifndef PROGRESSPRINTER_H
#define PROGRESSPRINTER_H

#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QTimer>
#include <QtCore/QVector>

// Shows one download's progress on standard error: a line redrawn in place on
// a terminal, from the start of the call, at most ten times a second and
// never wider than the terminal, and a summary line at the end.
class ProgressPrinter : public QObject
{
    Q_OBJECT

public:
    enum Mode { Quiet, SummaryOnly, Live };

    explicit ProgressPrinter(Mode mode, QObject *parent = nullptr);

    // The label and the destination may come from a server, a URL or the
    // file system: they are shown printable().
    void start(const QString &label);
    void finish(const QString &destination);
    // Clears a drawn progress line, so that whatever is printed next starts
    // at the beginning of an empty line. Ends the download's display.
    void endLine();
    // What endLine() writes at the most, for a message written from outside
    // the event loop (an interruption's, from a signal handler).
    QByteArray clearingText() const;
    // Draws the line again at the terminal's current width.
    void redraw();

    static QString humanBytes(double bytes);
    // The columns a terminal gives text: two for a wide (East Asian)
    // character, none for a combining mark.
    static int columns(const QString &text);
    // The columns a line on standard error's terminal may take.
    static int lineWidth();

public Q_SLOTS:
    void update(qint64 bytesReceived, qint64 bytesTotal);

private:
    struct Sample
    {
        qint64 ms;
        qint64 bytes;
    };

    void draw();
    QString line(int width) const;
    double recentRate() const;

    Mode m_mode;
    bool m_escapes = false; // the terminal takes ESC [A and ESC [K
    bool m_active = false;
    QString m_label;
    QElapsedTimer m_elapsed;
    QElapsedTimer m_sinceDraw;
    qint64 m_lastDataMs = -1; // when data last came, -1 before any
    QVector<Sample> m_samples;
    QTimer m_tick; // redraws while no data comes
    qint64 m_received = 0;
    qint64 m_total = -1;
    int m_drawnWidth = 0;
    int m_drawnColumns = 0; // the terminal's width when the line was drawn
};

#endif // PROGRESSPRINTER_H
