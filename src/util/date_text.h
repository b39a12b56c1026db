#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace velmo {

// The locale's long time format with its time-zone token (and the brackets or comma that
// only set it apart) removed, so times read like 13:37:05 rather than 13:37:05 MSK.
QString LongTimeFormatWithoutZone(const QLocale &locale);

// The locale's short date format without blanks (a date text never holds one); for the C
// locale, which has no real one, the ISO date.
QString ShortDateFormat(const QLocale &locale);

// The date-time text used in every file and message: the locale's short date, a blank and
// its long time without zone; exactly at midnight the date alone.
QString DateTimeToText(const QDateTime &when, const QLocale &locale = QLocale::system());

// DateTimeToText for the current local moment.
QString NowText();

} // namespace velmo
