// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "printable.h"

namespace {

bool isHidden(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control: // C0, DEL, C1
    case QChar::Other_Format: // bidi controls, zero-width characters, the soft hyphen
    case QChar::Other_Surrogate: // only when unpaired
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

QString escape(char32_t c)
{
    if (c < 0x80)
        return QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
    if (c <= 0xFFFF)
        return QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
    return QStringLiteral("\\U%1").arg(uint(c), 8, 16, QLatin1Char('0'));
}

} // namespace

QString printable(const QString &text, Lines lines)
{
    QString result;
    result.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        const bool pair = unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(unit, text.at(i + 1)) : unit.unicode();
        const bool kept = lines == Lines::KeepLines
                          && (c == '\n' || c == '\t' || (c == '\r' && i + 1 < text.size() && text.at(i + 1) == u'\n'));
        if (isHidden(c) && !kept)
            result += escape(c);
        else if (pair)
            result += text.mid(i, 2);
        else
            result += unit;
        if (pair)
            ++i;
    }
    return result;
}

QString withoutPassword(const QString &url)
{
    const int schemeEnd = url.indexOf(QLatin1String("://"));
    const int start = schemeEnd < 0 ? 0 : schemeEnd + 3;
    const int at = url.lastIndexOf(QLatin1Char('@'));
    if (at < start)
        return url;
    // An IPv6 address in brackets holds colons of its own.
    int from = start;
    if (start < url.size() && url.at(start) == QLatin1Char('[')) {
        const int bracket = url.indexOf(QLatin1Char(']'), start);
        from = bracket < 0 ? at : bracket;
    }
    const int colon = url.indexOf(QLatin1Char(':'), from);
    if (colon < 0 || colon > at)
        return url;
    return url.left(colon) + url.mid(at);
}
