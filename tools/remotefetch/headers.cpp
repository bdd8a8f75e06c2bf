// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "headers.h"

#include "printable.h"

#include <QtCore/QUrl>

namespace Headers {

// Parses header values into names and times, and formats both sides of an exchange as text; no
// state is kept between calls. Response::value() looks a header up, and its result suits
// contentDispositionName() and httpDate(). The first walks the parameters with parameterValue(),
// which moves the shared position along, and decodes them with extendedValue() or plainValue().
// The second splits a date into fields, where number() and month() mark a bad part with -1 or 0
// for the closing checks to turn into an invalid result.
QByteArray Response::value(const QByteArray &name) const
{
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return QByteArray();
}

QString requestLines(const QString &url)
{
    const QUrl parsed(url, QUrl::TolerantMode);
    QByteArray target = parsed.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    // A URL without a path but with the query a=1 leaves ?a=1 here, while a request target has to
    // start with a slash: /?a=1.
    if (!target.startsWith('/'))
        target.prepend('/');
    const QString host = parsed.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded);
    // One arg() call fills the three places at once. In chained calls, the %2 of an escaped %2F in
    // the URL would itself be taken for a place.
    return QStringLiteral("* %1\n> GET %2 HTTP/1.1\n> Host: %3\n")
        .arg(printable(withoutPassword(url)), printable(QString::fromLatin1(target)), printable(host));
}

QString responseLines(const Response &response)
{
    QString lines = QStringLiteral("< HTTP/1.1 %1 %2\n")
                        .arg(QString::number(response.status), printable(QString::fromLatin1(response.reason)));
    for (const auto &header : response.headers)
        lines += QStringLiteral("< %1: %2\n")
                     .arg(printable(QString::fromLatin1(header.first)), printable(QString::fromLatin1(header.second)));
    return lines;
}

// The value at position i of a parameter list, a token or a quoted string,
// and i moved past it.
static QByteArray parameterValue(const QByteArray &list, int &i)
{
    QByteArray value;
    if (i < list.size() && list.at(i) == '"') {
        // A semicolon inside the quotes belongs to the value. The loop leaves i on the closing
        // quote, or at the end if there is none, so the caller's search for the next semicolon
        // starts behind the text.
        for (++i; i < list.size() && list.at(i) != '"'; ++i) {
            // The escaped character is taken as it is, so \" does not end the string; a backslash
            // that ends the list stands for itself.
            if (list.at(i) == '\\' && i + 1 < list.size())
                ++i;
            value += list.at(i);
        }
        return value;
    }
    while (i < list.size() && list.at(i) != ';')
        value += list.at(i++);
    return value.trimmed();
}

// filename*'s charset'language'percent-encoded text; null for a charset
// that is neither UTF-8 nor ISO-8859-1.
static QString extendedValue(const QByteArray &value)
{
    // UTF-8''na%C3%AFve.txt splits into UTF-8, an empty language, which is ignored, and the text,
    // whose bytes C3 AF become one letter.
    const QList<QByteArray> parts = value.split('\'');
    if (parts.size() != 3)
        return QString();
    const QByteArray charset = parts.at(0).trimmed().toLower();
    const QByteArray text = QByteArray::fromPercentEncoding(parts.at(2));
    if (charset == "utf-8")
        return QString::fromUtf8(text);
    if (charset == "iso-8859-1")
        return QString::fromLatin1(text);
    return QString();
}

// A plain filename is ISO-8859-1 by the rules, and raw UTF-8 in practice:
// UTF-8 where the bytes are valid UTF-8.
static QString plainValue(const QByteArray &value)
{
    const QString utf8 = QString::fromUtf8(value);
    // Decoding puts a replacement character where bytes are invalid, so finding one means Latin-1,
    // unless the value itself holds that character's encoding, EF BF BD.
    const bool valid = !utf8.contains(QChar::ReplacementCharacter) || value.contains("\xef\xbf\xbd");
    return valid ? utf8 : QString::fromLatin1(value);
}

QString contentDispositionName(const QByteArray &value)
{
    QString plain;
    QString extended;
    for (int i = value.indexOf(';'); i >= 0 && i < value.size();) {
        const int equals = value.indexOf('=', i + 1);
        if (equals < 0)
            break;
        const QByteArray name = value.mid(i + 1, equals - i - 1).trimmed().toLower();
        i = equals + 1;
        while (i < value.size() && (value.at(i) == ' ' || value.at(i) == '\t'))
            ++i;
        const QByteArray raw = parameterValue(value, i);
        i = value.indexOf(';', i);
        if (name == "filename*" && extended.isEmpty())
            extended = extendedValue(raw);
        else if (name == "filename" && plain.isEmpty())
            plain = plainValue(raw);
    }
    // An unsupported charset leaves extended empty, so the plain name still serves.
    QString name = extended.isEmpty() ? plain : extended;
    // Cut after decoding, so that an encoded %2F counts as a separator too. With neither separator
    // both searches give -1, and mid(0) keeps the whole name.
    name = name.mid(qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1);
    return name == QLatin1String(".") || name == QLatin1String("..") ? QString() : name;
}

// 1 to 12 for an English month's abbreviation, else 0.
static int month(const QByteArray &name)
{
    static const char names[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    for (int i = 0; i < 12; ++i) {
        // Each name takes three characters: Mar starts at 6, so i is 2 and the result 3. Case
        // matters.
        if (name == QByteArray(names + 3 * i, 3))
            return i + 1;
    }
    return 0;
}

// A whole number of exactly digits digits, or -1.
static int number(const QByteArray &text, int digits)
{
    if (text.size() != digits)
        return -1;
    int n = 0;
    for (const char c : text) {
        // Signs and spaces are refused here, which toInt() would let through.
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

QDateTime httpDate(const QByteArray &value)
{
    // The number of fields tells the three forms apart: six, four with a dashed date, or five for
    // asctime. The weekday is not compared with the date.
    QList<QByteArray> fields = value.trimmed().split(' ');
    fields.removeAll(QByteArray()); // the asctime form pads a day below 10
    int day = -1;
    int monthNumber = 0;
    int year = -1;
    QByteArray clock;
    if (fields.size() == 6 && fields.at(0).endsWith(',') && fields.at(5) == "GMT") {
        day = number(fields.at(1), 2);
        monthNumber = month(fields.at(2));
        year = number(fields.at(3), 4);
        clock = fields.at(4);
    } else if (fields.size() == 4 && fields.at(0).endsWith(',') && fields.at(3) == "GMT") {
        const QList<QByteArray> date = fields.at(1).split('-');
        if (date.size() != 3)
            return QDateTime();
        day = number(date.at(0), 2);
        monthNumber = month(date.at(1));
        year = number(date.at(2), 2);
        // A two-digit year more than 50 years ahead is in the past century.
        if (year >= 0)
            year += year < 70 ? 2000 : 1900;
        clock = fields.at(2);
    } else if (fields.size() == 5) {
        monthNumber = month(fields.at(1));
        day = number(fields.at(2), fields.at(2).size() == 1 ? 1 : 2);
        clock = fields.at(3);
        year = number(fields.at(4), 4);
    }
    // Where no form matched, clock is still empty and splits into a single part, so the size check
    // below refuses it.
    const QList<QByteArray> hms = clock.split(':');
    if (hms.size() != 3)
        return QDateTime();
    // A leap second is shown as the second before it.
    const QTime time(number(hms.at(0), 2), number(hms.at(1), 2), qMin(number(hms.at(2), 2), 59));
    const QDate date(year, monthNumber, day);
    // QDate takes negative years, so the -1 of an unreadable year could pass as a valid date
    // without its own test.
    if (!date.isValid() || !time.isValid() || year < 0 || number(hms.at(2), 2) < 0)
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

} // namespace Headers
