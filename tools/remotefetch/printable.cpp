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

// The length of a leading "scheme://" (a letter, then letters, digits, '+',
// '-' or '.'), or 0 for a text that does not start with one.
int schemeLength(const QString &url)
{
    int i = 0;
    for (; i < url.size(); ++i) {
        const char16_t c = url.at(i).unicode();
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!letter && (i == 0 || !other))
            break;
    }
    return i > 0 && url.mid(i, 3) == QLatin1String("://") ? i + 3 : 0;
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
    // The user information starts after "scheme://", or at the start of a
    // text without one (a proxy setting). A '[' there is the user's too
    // whenever an '@' follows: an IPv6 address comes after the user
    // information, never before it, so brackets tell nothing here.
    const int at = url.lastIndexOf(QLatin1Char('@'));
    const int start = schemeLength(url);
    if (at < start)
        return url;
    const int colon = url.indexOf(QLatin1Char(':'), start);
    if (colon < 0 || colon > at)
        return url;
    return url.left(colon) + url.mid(at);
}
