// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#ifndef PROGRESSPRINTER_H
#define PROGRESSPRINTER_H

#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>

// Shows one download's progress on standard error: a line redrawn in place on
// a terminal, at most ten times a second and never wider than the terminal,
// and a summary line at the end.
class ProgressPrinter : public QObject
{
    Q_OBJECT

public:
    enum Mode { Quiet, SummaryOnly, Live };

    explicit ProgressPrinter(Mode mode, QObject *parent = nullptr);

    void start(const QString &label);
    void finish(const QString &destination);
    // Clears a drawn progress line, so that whatever is printed next starts
    // at the beginning of an empty line. Ends the download's display.
    void endLine();
    // Draws the line again at the terminal's current width.
    void redraw();

    static QString humanBytes(double bytes);

public Q_SLOTS:
    void update(qint64 bytesReceived, qint64 bytesTotal);

private:
    void draw();
    QString line(int width) const;

    Mode m_mode;
    bool m_active = false;
    QString m_label;
    QElapsedTimer m_elapsed;
    QElapsedTimer m_sinceDraw;
    qint64 m_received = 0;
    qint64 m_total = -1;
    int m_drawnWidth = 0;
};

#endif // PROGRESSPRINTER_H
