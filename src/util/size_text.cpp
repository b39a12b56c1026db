/*
 * Formats byte counts as sizes with Russian unit labels: binary units from kilobytes up to
 * gigabytes with a locale-grouped number, and plain bytes below 1024.
 */
#include "util/size_text.h"

namespace velmo {

namespace {

constexpr qint64 kKilo = Q_INT64_C(1) << 10;
constexpr qint64 kMega = Q_INT64_C(1) << 20;
constexpr qint64 kGiga = Q_INT64_C(1) << 30;

// Formats like the pattern "#,##0.##": always grouped, at most `decimals` decimals, no
// trailing zeros and no decimal separator without decimals.
QString GroupedNumber(double value, int decimals, QLocale locale)
{
    // Clearing OmitGroupSeparator forces grouping even when the passed locale has that option set.
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    QString text = locale.toString(value, 'f', decimals);
    const QString point = locale.decimalPoint();
    if (!text.contains(point))
        return text;
    const QString zero = locale.zeroDigit();
    // For example, 1.50 becomes 1.5 and 2.00 becomes 2. Zeros are chopped only when a decimal
    // point is present, so 100 keeps its zeros.
    while (text.endsWith(zero))
        text.chop(zero.size());
    if (text.endsWith(point))
        text.chop(point.size());
    return text;
}

} // namespace

QString MySizeToText(qint64 bytes, const QLocale &locale)
{
    if (bytes >= kGiga)
        return GroupedNumber(double(bytes) / double(kGiga), 2, locale) + QStringLiteral(" ГБ");
    if (bytes >= kMega)
        return GroupedNumber(double(bytes) / double(kMega), 1, locale) + QStringLiteral(" МБ");
    if (bytes >= kKilo)
        return GroupedNumber(double(bytes) / double(kKilo), 1, locale) + QStringLiteral(" КБ");
    // Byte counts are neither grouped nor localised, e.g. "1023 байт"; negative values also end up
    // here.
    return QString::number(bytes) + QStringLiteral(" байт");
}

} // namespace velmo
