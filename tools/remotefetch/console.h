// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#ifndef CONSOLE_H
#define CONSOLE_H

#include <QtCore/QString>

// Standard error, shared by the threads of a parallel run: each write goes
// out whole, and a status line kept at the bottom of a terminal is cleared
// before it and drawn again after it.
namespace Console {

void write(const QString &text);

// Draws text as the status line, cut to width columns (text is ASCII);
// an empty text clears it for good.
void setStatus(const QString &text, int width);

} // namespace Console

#endif // CONSOLE_H
