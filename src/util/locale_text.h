#pragma once

#include <QString>

namespace velmo {

// Upper case by the rules of the user's locale; Cyrillic letters are converted as well.
QString UpperLocale(const QString &s);

// Equal ignoring case the way the user's locale sees it: both sides upper-cased.
bool SameTextLocale(const QString &a, const QString &b);

} // namespace velmo
