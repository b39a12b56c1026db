#pragma once

#include <QLocale>
#include <QString>
#include <QtGlobal>

namespace velmo {

// A byte count as the transfer questions show it: "1,5 МБ", "2 ГБ", "512 байт". Gigabytes
// keep up to two decimals, megabytes and kilobytes one; the integer part is grouped with
// the locale's thousands separator and trailing zero decimals are dropped.
QString MySizeToText(qint64 bytes, const QLocale &locale = QLocale::system());

} // namespace velmo
