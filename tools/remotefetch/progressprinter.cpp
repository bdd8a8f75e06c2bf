// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "progressprinter.h"

#include <cstdio>

ProgressPrinter::ProgressPrinter(Mode mode, QObject *parent)
    : QObject(parent)
    , m_mode(mode)
{
}

QString ProgressPrinter::humanBytes(double bytes)
{
    static const char *const units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    int unit = 0;
    while (bytes >= 1024 && unit < 4) {
        bytes /= 1024;
        ++unit;
    }
    return unit == 0 ? QStringLiteral("%1 B").arg(qint64(bytes))
                     : QStringLiteral("%1 %2").arg(bytes, 0, 'f', 1).arg(QLatin1String(units[unit]));
}

static QString duration(qint64 seconds)
{
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void ProgressPrinter::start(const QString &label)
{
    m_label = label;
    m_received = 0;
    m_total = -1;
    m_drawnWidth = 0;
    m_elapsed.start();
    m_sinceDraw.invalidate();
}

void ProgressPrinter::update(qint64 bytesReceived, qint64 bytesTotal)
{
    m_received = bytesReceived;
    m_total = bytesTotal;
    // The signal can come thousands of times a second; a terminal need not.
    if (m_mode != Live || (m_sinceDraw.isValid() && m_sinceDraw.elapsed() < 100))
        return;
    m_sinceDraw.start();
    draw();
}

void ProgressPrinter::draw()
{
    const double seconds = qMax<qint64>(m_elapsed.elapsed(), 1) / 1000.0;
    const double rate = m_received / seconds;
    QString line;
    if (m_total > 0) {
        const int percent = int(m_received * 100 / m_total);
        const int filled = int(m_received * 30 / m_total);
        const QString eta = rate > 0 ? duration(qint64((m_total - m_received) / rate)) : QStringLiteral("--:--");
        line = QStringLiteral("%1 %2% [%3%4] %5 / %6  %7/s  %8 left")
                   .arg(m_label)
                   .arg(percent, 3)
                   .arg(QString(filled, QLatin1Char('#')), QString(30 - filled, QLatin1Char('.')),
                        humanBytes(m_received), humanBytes(m_total), humanBytes(rate), eta);
    } else {
        line = QStringLiteral("%1 %2  %3/s").arg(m_label, humanBytes(m_received), humanBytes(rate));
    }
    const int width = line.size();
    if (width < m_drawnWidth)
        line += QString(m_drawnWidth - width, QLatin1Char(' '));
    m_drawnWidth = width;
    std::fprintf(stderr, "\r%s", qPrintable(line));
    std::fflush(stderr);
}

void ProgressPrinter::finish(const QString &destination)
{
    if (m_mode == Quiet)
        return;
    if (m_mode == Live && m_drawnWidth > 0)
        std::fprintf(stderr, "\r%s\r", qPrintable(QString(m_drawnWidth, QLatin1Char(' '))));
    const double seconds = qMax<qint64>(m_elapsed.elapsed(), 1) / 1000.0;
    std::fprintf(stderr, "%s: %s in %.1f s (%s/s) -> %s\n", qPrintable(m_label), qPrintable(humanBytes(m_received)),
                 seconds, qPrintable(humanBytes(m_received / seconds)), qPrintable(destination));
}
