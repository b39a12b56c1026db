#pragma once

#include <QLocale>
#include <QString>

namespace velmo {

// Upper case by the rules of one locale, Cyrillic letters included. Names on a LAN are
// mostly ASCII and Russian; their letters upper-case by a fixed offset in every locale
// but Turkish and Azerbaijani (dotted and dotless i), Lithuanian and Greek (rules that
// depend on the letters around), so for such text elsewhere the offsets are applied
// directly and the locale's own conversion, several times slower, is kept for the rest.
class LocaleUpperCase
{
public:
    explicit LocaleUpperCase(const QLocale &locale = QLocale::system());

    QString upper(const QString &s) const;

private:
    QLocale m_locale;
    bool m_defaultRules;
};

// Upper case by the rules of the user's locale.
QString UpperLocale(const QString &s);

// Equal ignoring case the way the user's locale sees it: both sides upper-cased.
bool SameTextLocale(const QString &a, const QString &b);

} // namespace velmo
