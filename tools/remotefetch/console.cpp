// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "console.h"

#include "platform.h"

#include <QtCore/QMutex>

namespace {

// Writes to standard error with one mutex over the status text and its drawn length; put(),
// clearStatus() and drawStatus() take no lock themselves, so write() and setStatus() hold it
// around them.
QMutex s_mutex;
QString s_status;
int s_drawn = 0; // the columns of the status line on the terminal

void put(const QString &text)
{
    Platform::print(Platform::Stream::Error, text);
}

void clearStatus()
{
    // A carriage return erases nothing, so blanks overwrite the old text: with s_drawn at 12, 12
    // spaces go out between two returns.
    if (s_drawn > 0)
        put(QLatin1Char('\r') + QString(s_drawn, QLatin1Char(' ')) + QLatin1Char('\r'));
    s_drawn = 0;
}

void drawStatus()
{
    if (s_status.isEmpty())
        return;
    put(QLatin1Char('\r') + s_status);
    s_drawn = int(s_status.size());
}

} // namespace

namespace Console {

void write(const QString &text)
{
    const QMutexLocker lock(&s_mutex);
    clearStatus();
    put(text);
    drawStatus();
}

void setStatus(const QString &text, int width)
{
    const QMutexLocker lock(&s_mutex);
    const QString status = text.left(qMax(width, 0));
    if (status == s_status && s_drawn > 0)
        return;
    clearStatus();
    s_status = status;
    drawStatus();
}

} // namespace Console
