#include "util/locale_text.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace velmo {

namespace {

bool HasDefaultCaseRules(QLocale::Language language)
{
    switch (language) {
    case QLocale::Turkish:
    case QLocale::Azerbaijani:
    case QLocale::Lithuanian:
    case QLocale::Greek:
        return false;
    default:
        return true;
    }
}

// ASCII and the basic Cyrillic block (Ѐ-џ) hold the letters whose upper case is a fixed
// offset away in every locale with the default rules.
enum class OffsetCase
{
    Other, // outside both ranges
    Upper, // an upper-case letter, or no letter at all
    Lower,
};

OffsetCase OffsetCaseOf(char16_t c)
{
    if (c < 0x80)
        return c >= u'a' && c <= u'z' ? OffsetCase::Lower : OffsetCase::Upper;
    if (c >= u'Ѐ' && c <= u'џ')
        return c >= u'а' ? OffsetCase::Lower : OffsetCase::Upper;
    return OffsetCase::Other;
}

char16_t UpperByOffset(char16_t c)
{
    if (OffsetCaseOf(c) != OffsetCase::Lower)
        return c;
    return c >= u'ѐ' ? char16_t(c - 0x50) : char16_t(c - 0x20);
}

// Nothing when the text holds a character outside those ranges; the text itself, shared,
// when no letter changes.
std::optional<QString> UpperAsciiCyrillic(const QString &s)
{
    const std::u16string_view text(QStringView(s).utf16(), size_t(s.size()));
    bool changes = false;
    for (const char16_t c : text) {
        const OffsetCase kind = OffsetCaseOf(c);
        if (kind == OffsetCase::Other)
            return std::nullopt;
        changes = changes || kind == OffsetCase::Lower;
    }
    if (!changes)
        return s;
    QString upper(s.size(), Qt::Uninitialized);
    std::transform(text.begin(), text.end(), reinterpret_cast<char16_t *>(upper.data()),
                   UpperByOffset);
    return upper;
}

} // namespace

LocaleUpperCase::LocaleUpperCase(const QLocale &locale)
    : m_locale(locale), m_defaultRules(HasDefaultCaseRules(locale.language()))
{}

QString LocaleUpperCase::upper(const QString &s) const
{
    if (m_defaultRules) {
        if (std::optional<QString> upper = UpperAsciiCyrillic(s))
            return *std::move(upper);
    }
    return m_locale.toUpper(s);
}

QString UpperLocale(const QString &s)
{
    return LocaleUpperCase().upper(s);
}

bool SameTextLocale(const QString &a, const QString &b)
{
    const LocaleUpperCase upperCase;
    return upperCase.upper(a) == upperCase.upper(b);
}

} // namespace velmo
