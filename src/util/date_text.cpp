#include "util/date_text.h"

#include <QRegularExpression>

namespace velmo {

namespace {

// Drops the zone token with its enclosing brackets and the blanks or comma before it.
QString WithoutZoneToken(const QString &unquoted)
{
    static const QRegularExpression zone(QStringLiteral("\\s*,?\\s*[(\\[]?t+[)\\]]?"));
    QString result = unquoted;
    return result.remove(zone);
}

} // namespace

QString LongTimeFormatWithoutZone(const QLocale &locale)
{
    const QString format = locale.timeFormat(QLocale::LongFormat);
    // Quoted parts are literal text and may contain a 't' of their own; a doubled quote
    // toggles twice and so stays inside or outside as it should.
    QString result;
    QString unquoted;
    bool inQuote = false;
    for (const QChar ch : format) {
        if (ch == u'\'') {
            if (!inQuote) {
                result += WithoutZoneToken(unquoted);
                unquoted.clear();
            }
            inQuote = !inQuote;
            result += ch;
        } else if (inQuote) {
            result += ch;
        } else {
            unquoted += ch;
        }
    }
    result += WithoutZoneToken(unquoted);
    return result.trimmed();
}

QString ShortDateFormat(const QLocale &locale)
{
    // Readers take everything after the first blank of a message date for its time of day,
    // so the date itself must hold none. The C locale's short date is "16 Dec 2026".
    if (locale.language() == QLocale::C)
        return QStringLiteral("yyyy-MM-dd");
    QString format = locale.dateFormat(QLocale::ShortFormat);
    format.removeIf([](QChar c) { return c.isSpace(); });
    return format;
}

QString DateTimeToText(const QDateTime &when, const QLocale &locale)
{
    const QString date = locale.toString(when.date(), ShortDateFormat(locale));
    if (when.time() == QTime(0, 0))
        return date;
    return date + u' ' + locale.toString(when.time(), LongTimeFormatWithoutZone(locale));
}

QString NowText()
{
    return DateTimeToText(QDateTime::currentDateTime());
}

} // namespace velmo
