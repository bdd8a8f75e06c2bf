// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#ifndef PRINTABLE_H
#define PRINTABLE_H

#include <QtCore/QString>

// What the tool may show of text it did not write itself: whatever came from
// a server, a URL, the environment or the file system.

// Returns text with every character a terminal would act on or not show as
// itself replaced by a visible escape: C0 controls and DEL as \xHH (a byte),
// C1 controls (U+0080-U+009F), format characters (bidi controls, zero-width
// characters, the soft hyphen...), line and paragraph separators and
// unpaired surrogates as \uHHHH (a code point; \UHHHHHHHH above U+FFFF). A
// backslash stays itself. With KeepLines, line feeds, tabs and a carriage
// return right before a line feed are kept, for text of several lines.
enum class Lines { OneLine, KeepLines };
QString printable(const QString &text, Lines lines = Lines::OneLine);

// A URL or proxy setting as given, less any password, by the rule that the
// tool's README gives: from the first ':' after a leading "scheme://" (or
// after the start, without one) to the last '@'. Every URL and proxy setting
// the tool prints goes through it.
QString withoutPassword(const QString &url);

#endif // PRINTABLE_H
