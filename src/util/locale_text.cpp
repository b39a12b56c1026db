#include "util/locale_text.h"

#include <QLocale>

namespace velmo {

QString UpperLocale(const QString &s)
{
    return QLocale::system().toUpper(s);
}

bool SameTextLocale(const QString &a, const QString &b)
{
    return UpperLocale(a) == UpperLocale(b);
}

} // namespace velmo
