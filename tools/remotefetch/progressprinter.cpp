// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "progressprinter.h"

#include <cstdio>
#include <cstdlib>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr int MaxBar = 30;
constexpr int MinBar = 5; // a shorter bar says nothing the percentage does not
constexpr int MinName = 6; // below this the name is no longer recognisable

// The terminal's width in columns: the terminal's own answer, else COLUMNS,
// else the classic 80.
int terminalWidth()
{
    winsize size = {};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    const int columns = std::atoi(std::getenv("COLUMNS") ? std::getenv("COLUMNS") : "");
    return columns > 0 ? columns : 80;
}

// Columns taken by text, counted as one per character (a surrogate pair is
// one): file names with double-width characters may still come out wide.
int columns(const QString &text)
{
    int count = 0;
    for (const QChar c : text) {
        if (!c.isLowSurrogate())
            ++count;
    }
    return count;
}

QString leftColumns(const QString &text, int count)
{
    int end = 0;
    for (int seen = 0; end < text.size(); ++end) {
        if (text.at(end).isLowSurrogate())
            continue;
        if (seen++ == count)
            break;
    }
    return text.left(end);
}

QString elided(const QString &text, int count)
{
    return columns(text) <= count ? text : leftColumns(text, count - 1) + QChar(0x2026);
}

QString duration(qint64 seconds)
{
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void write(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

} // namespace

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

void ProgressPrinter::start(const QString &label)
{
    m_active = true;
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
    if (m_mode != Live || !m_active || (m_sinceDraw.isValid() && m_sinceDraw.elapsed() < 100))
        return;
    m_sinceDraw.start();
    draw();
}

void ProgressPrinter::redraw()
{
    if (m_mode == Live && m_active && m_drawnWidth > 0)
        draw();
}

// Name, percentage, bar, bytes, rate and time left. When the width is short
// the bar shrinks first, down to nothing, then the name loses its end to an
// ellipsis; on a very narrow terminal the line is cut at the edge.
QString ProgressPrinter::line(int width) const
{
    const double seconds = qMax<qint64>(m_elapsed.elapsed(), 1) / 1000.0;
    const double rate = m_received / seconds;
    QString head;
    QString tail;
    if (m_total > 0) {
        const QString eta = rate > 0 ? duration(qint64((m_total - m_received) / rate)) : QStringLiteral("--:--");
        head = QStringLiteral(" %1%").arg(int(m_received * 100 / m_total), 3);
        tail = QStringLiteral(" %1 / %2  %3/s  %4 left")
                   .arg(humanBytes(m_received), humanBytes(m_total), humanBytes(rate), eta);
    } else {
        tail = QStringLiteral("  %1  %2/s").arg(humanBytes(m_received), humanBytes(rate));
    }

    QString bar;
    if (m_total > 0) {
        const int room = width - columns(m_label) - columns(head) - columns(tail) - 3; // " [" and "]"
        const int barWidth = qMin(room, MaxBar);
        if (barWidth >= MinBar) {
            const int filled = int(m_received * barWidth / m_total);
            bar = QStringLiteral(" [%1%2]").arg(QString(filled, QLatin1Char('#')),
                                                QString(barWidth - filled, QLatin1Char('.')));
        }
    }
    const int nameRoom = qMax(width - columns(head) - columns(bar) - columns(tail), MinName);
    return leftColumns(elided(m_label, nameRoom) + head + bar + tail, width);
}

void ProgressPrinter::draw()
{
    // One column short of the edge: writing the last column leaves some
    // terminals waiting to wrap, and the next "\r" would then land a line lower.
    const int width = terminalWidth() - 1;
    QString text = line(width);
    const int drawn = columns(text);
    // Blank out what is left of a longer line drawn before, up to the edge.
    if (drawn < qMin(m_drawnWidth, width))
        text += QString(qMin(m_drawnWidth, width) - drawn, QLatin1Char(' '));
    m_drawnWidth = drawn;
    write(QLatin1Char('\r') + text);
}

void ProgressPrinter::endLine()
{
    if (m_mode == Live && m_drawnWidth > 0)
        write(QLatin1Char('\r') + QString(qMin(m_drawnWidth, terminalWidth() - 1), QLatin1Char(' '))
              + QLatin1Char('\r'));
    m_drawnWidth = 0;
    m_active = false;
}

void ProgressPrinter::finish(const QString &destination)
{
    endLine();
    if (m_mode == Quiet)
        return;
    const double seconds = qMax<qint64>(m_elapsed.elapsed(), 1) / 1000.0;
    write(QStringLiteral("%1: %2 in %3 s (%4/s) -> %5\n")
              .arg(m_label, humanBytes(m_received))
              .arg(seconds, 0, 'f', 1)
              .arg(humanBytes(m_received / seconds), destination));
}
