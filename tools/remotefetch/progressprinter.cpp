// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "progressprinter.h"

#include "console.h"
#include "platform.h"
#include "printable.h"
#include "widthtable.h"

#include <algorithm>

namespace {

constexpr int MaxBar = 30;
constexpr int MinBar = 5; // a shorter bar says nothing the percentage does not
constexpr int MinName = 6; // below this the name is no longer recognisable
constexpr int RateWindowMs = 5000; // the rate shown is over the last 5 s
// Data comes in bursts (a TCP window, a server's pieces); a gap shorter
// than this is the pace of the data, not a slowdown, and the rate is taken
// up to the last data. Past it the rate falls as the time goes on.
constexpr int BurstGapMs = 1000;
constexpr int MinRateSpanMs = 250; // a rate over less is a burst's, not the link's
constexpr int StalledMs = 3000; // no data for this long is shown as a stall
// Columns kept free at the end of the line: the terminal echoes a typed
// Ctrl-C as "^C" there, and the next clearing must still reach it.
constexpr int EchoRoom = 2;

// The terminal's width in columns: the terminal's own answer, else COLUMNS,
// else the classic 80.
int terminalWidth()
{
    if (const int width = Platform::terminalWidth())
        return width;
    const int columns = qEnvironmentVariableIntValue("COLUMNS");
    return columns > 0 ? columns : 80;
}

int width(uint c)
{
    return WidthTable::columns(char32_t(c));
}

// The longest start of text that takes at most count columns.
QString leftColumns(const QString &text, int count)
{
    int taken = 0;
    int end = 0;
    while (end < text.size()) {
        const bool pair = text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate();
        const uint c = pair ? QChar::surrogateToUcs4(text.at(end), text.at(end + 1)) : text.at(end).unicode();
        taken += width(c);
        if (taken > count)
            break;
        end += pair ? 2 : 1;
    }
    return text.left(end);
}

QString elided(const QString &text, int count)
{
    return ProgressPrinter::columns(text) <= count ? text : leftColumns(text, count - 1) + QChar(0x2026);
}

QString duration(qint64 seconds)
{
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void write(const QString &text)
{
    Console::write(text);
}

} // namespace

ProgressPrinter::ProgressPrinter(Mode mode, QObject *parent)
    : QObject(parent)
    , m_mode(mode)
{
    m_escapes = mode == Live && Platform::terminalTakesEscapes();
    m_tick.setInterval(500);
    connect(&m_tick, &QTimer::timeout, this, &ProgressPrinter::draw);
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

int ProgressPrinter::columns(const QString &text)
{
    int count = 0;
    for (const uint c : text.toUcs4())
        count += width(c);
    return count;
}

void ProgressPrinter::start(const QString &label)
{
    m_active = true;
    m_label = printable(label);
    m_received = 0;
    m_total = -1;
    m_drawnWidth = 0;
    m_lastDataMs = -1;
    m_samples.clear();
    m_elapsed.start();
    m_sinceDraw.invalidate();
    if (m_mode == Live) {
        // Shown at once, so that a server slow to answer is seen waited for.
        draw();
        m_tick.start();
    }
}

void ProgressPrinter::update(qint64 bytesReceived, qint64 bytesTotal)
{
    const qint64 now = m_elapsed.elapsed();
    if (bytesReceived != m_received) {
        m_lastDataMs = now;
        if (m_samples.isEmpty() || now - m_samples.last().ms >= 100)
            m_samples.append({now, bytesReceived});
    }
    m_received = bytesReceived;
    m_total = bytesTotal;
    while (m_samples.size() > 1 && m_samples.at(1).ms <= now - RateWindowMs)
        m_samples.removeFirst();
    // The signal can come thousands of times a second; a terminal need not.
    if (m_mode != Live || !m_active || (m_sinceDraw.isValid() && m_sinceDraw.elapsed() < 100))
        return;
    draw();
}

void ProgressPrinter::redraw()
{
    if (m_mode == Live && m_active && m_drawnWidth > 0)
        draw();
}

// Bytes per second over the last few seconds, a moving average: the data
// since the first sample in the window (the burst that sample saw arrive is
// before it) over the time up to the last data, so that it stays level
// between a steady link's bursts, and a stall shows as a falling rate. One
// sample alone says nothing of the pace, only a stall after it: then it is
// the data since the call started. 0 until there is enough to say.
double ProgressPrinter::recentRate() const
{
    if (m_samples.isEmpty())
        return 0;
    const qint64 end = qMax(m_lastDataMs, m_elapsed.elapsed() - BurstGapMs);
    const auto inWindow = std::find_if(m_samples.cbegin(), m_samples.cend(),
                                       [end](const Sample &sample) { return sample.ms >= end - RateWindowMs; });
    if (inWindow == m_samples.cend())
        return 0;
    if (m_samples.size() == 1 && end == m_lastDataMs)
        return 0;
    const Sample from = m_samples.size() == 1 ? Sample{0, 0} : *inWindow;
    return end - from.ms < MinRateSpanMs ? 0 : (m_received - from.bytes) * 1000.0 / (end - from.ms);
}

// Name, percentage, bar, bytes, rate and state (time left, a stall, or the
// wait for the first data). When the width is short the bar shrinks first,
// down to nothing, then the name loses its end to an ellipsis, then whole
// fields go: bytes, rate, state, percentage, never a part of one.
QString ProgressPrinter::line(int width) const
{
    const qint64 now = m_elapsed.elapsed();
    const double rate = recentRate();
    QString state;
    if (m_lastDataMs < 0)
        state = QStringLiteral(" waiting %1 s").arg(now / 1000);
    else if (now - m_lastDataMs >= StalledMs)
        state = QStringLiteral(" stalled %1 s").arg((now - m_lastDataMs) / 1000);
    else if (m_total > 0)
        state = QStringLiteral(" %1 left")
                    .arg(rate > 0 ? duration(qint64((m_total - m_received) / rate)) : QStringLiteral("--:--"));
    QString percent;
    QString bytes = QStringLiteral("  ") + humanBytes(m_received);
    if (m_total > 0) {
        percent = QStringLiteral(" %1%").arg(int(m_received * 100 / m_total), 3);
        bytes = QStringLiteral(" %1 / %2").arg(humanBytes(m_received), humanBytes(m_total));
    }
    QStringList fields{percent, bytes, QStringLiteral("  %1/s").arg(humanBytes(rate)), state};
    if (m_lastDataMs < 0)
        fields = QStringList{QString(), QString(), QString(), state};
    // Dropped in this order when even a short name does not fit.
    const int dropOrder[] = {1, 2, 3, 0};
    const auto fieldColumns = [&fields] {
        int count = 0;
        for (const QString &field : qAsConst(fields))
            count += columns(field);
        return count;
    };
    const int nameColumns = columns(m_label);
    for (const int field : dropOrder) {
        if (qMin(nameColumns, MinName) + fieldColumns() <= width)
            break;
        fields[field].clear();
    }

    QString bar;
    if (m_total > 0 && !fields.at(0).isEmpty()) {
        const int barWidth = qMin(width - nameColumns - fieldColumns() - 3, MaxBar); // " [" and "]"
        if (barWidth >= MinBar) {
            const int filled = int(m_received * barWidth / m_total);
            bar = QStringLiteral(" [%1%2]").arg(QString(filled, QLatin1Char('#')),
                                                QString(barWidth - filled, QLatin1Char('.')));
        }
    }
    const QString tail = fields.at(0) + bar + fields.at(1) + fields.at(2) + fields.at(3);
    const int nameRoom = qMax(width - columns(tail), MinName);
    return leftColumns(elided(m_label, nameRoom) + tail, width);
}

// One column short of the edge (writing the last column leaves some
// terminals waiting to wrap, and the next "\r" would then land a line
// lower), and room for an echoed "^C".
int ProgressPrinter::lineWidth()
{
    return qMax(terminalWidth() - 1 - EchoRoom, 1);
}

void ProgressPrinter::draw()
{
    if (m_mode != Live || !m_active)
        return;
    m_sinceDraw.start();
    const int terminal = terminalWidth();
    const int width = lineWidth();
    QString text(QLatin1Char('\r'));
    // A terminal that narrows below the line drawn before wraps it onto more
    // rows (tmux, VTE, konsole and Windows Terminal do): those rows are
    // cleared from the bottom up before the line is drawn again.
    if (m_drawnWidth > 0 && m_drawnColumns > terminal && m_drawnWidth > terminal && m_escapes) {
        const int rows = (m_drawnWidth + terminal - 1) / terminal;
        text += QStringLiteral("\x1b[K");
        for (int row = 1; row < rows; ++row)
            text += QStringLiteral("\x1b[A\x1b[K");
        m_drawnWidth = 0;
    }
    const QString drawn = line(width);
    const int drawnWidth = columns(drawn);
    text += drawn;
    // Blank out what is left of a longer line drawn before, up to the edge.
    if (drawnWidth < qMin(m_drawnWidth, width))
        text += QString(qMin(m_drawnWidth, width) - drawnWidth, QLatin1Char(' '));
    m_drawnWidth = drawnWidth;
    m_drawnColumns = terminal;
    write(text);
}

void ProgressPrinter::endLine()
{
    m_tick.stop();
    // The blanks reach over the echo room too: a "^C" may be there.
    if (m_mode == Live && m_drawnWidth > 0)
        write(QLatin1Char('\r') + QString(qMin(m_drawnWidth + EchoRoom, terminalWidth() - 1), QLatin1Char(' '))
              + QLatin1Char('\r'));
    m_drawnWidth = 0;
    m_active = false;
}

QByteArray ProgressPrinter::clearingText() const
{
    if (m_mode != Live)
        return QByteArray();
    return '\r' + QByteArray(terminalWidth() - 1, ' ') + '\r';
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
              .arg(humanBytes(m_received / seconds), printable(destination)));
}
