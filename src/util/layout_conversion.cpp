/*
 * Converts text typed in the wrong keyboard layout between US English and Russian, character by
 * character. Two parallel arrays give each key's US and Russian character. The forward table is
 * built from them once, and the reverse table by inverting it, both on first use.
 * ConvertWrongLayout picks the direction from the active layout alone.
 */
#include "util/layout_conversion.h"

#include <iterator>

namespace velmo {

namespace {

// Position by position: US character, Russian character. The backslash key's shifted
// characters ('|' and '/') are left out on purpose and so pass through unchanged.
constexpr char16_t kEnglishKeys[] = u"qwertyuiopasdfghjklzxcvbnm"
                                    u"QWERTYUIOPASDFGHJKLZXCVBNM"
                                    u"[]{};:'\",<.>/?`~@#$^&";
// Must stay in step with the array above, index for index; the static_assert checks only the
// lengths.
constexpr char16_t kRussianKeys[] = u"йцукенгшщзфывапролдячсмить"
                                    u"ЙЦУКЕНГШЩЗФЫВАПРОЛДЯЧСМИТЬ"
                                    u"хъХЪжЖэЭбБюЮ.,ёЁ\"№;:?";
static_assert(std::size(kEnglishKeys) == std::size(kRussianKeys));

QHash<QChar, QChar> BuildEnglishToRussian()
{
    QHash<QChar, QChar> table;
    // For example, index 0 pairs 'q' with 'й'.
    for (std::size_t i = 0; i + 1 < std::size(kEnglishKeys); ++i) // the last one is the NUL
        table.insert(QChar(kEnglishKeys[i]), QChar(kRussianKeys[i]));
    return table;
}

QString Convert(const QString &text, const QHash<QChar, QChar> &table)
{
    QString result = text;
    // Characters without an entry map to themselves, so the length and all other text stay the
    // same.
    for (QChar &ch : result)
        ch = table.value(ch, ch);
    return result;
}

} // namespace

const QHash<QChar, QChar> &EnglishToRussianTable()
{
    static const QHash<QChar, QChar> table = BuildEnglishToRussian();
    return table;
}

const QHash<QChar, QChar> &RussianToEnglishTable()
{
    static const QHash<QChar, QChar> table = [] {
        QHash<QChar, QChar> inverse;
        const QHash<QChar, QChar> &forward = EnglishToRussianTable();
        // The inverse is exact only while no Russian character appears twice in the arrays; a
        // duplicate would leave one of its English keys unreachable.
        for (auto it = forward.cbegin(); it != forward.cend(); ++it)
            inverse.insert(it.value(), it.key());
        return inverse;
    }();
    return table;
}

QString EnglishToRussian(const QString &text)
{
    return Convert(text, EnglishToRussianTable());
}

QString RussianToEnglish(const QString &text)
{
    return Convert(text, RussianToEnglishTable());
}

LayoutConversion ConvertWrongLayout(const QString &text, KeyboardLayout active)
{
    // With Russian active, the text is taken as Russian characters meant as English keys, so it
    // becomes English and the keyboard should switch to English; every other layout goes the
    // opposite way.
    if (active == KeyboardLayout::Russian)
        return {RussianToEnglish(text), KeyboardLayout::English};
    return {EnglishToRussian(text), KeyboardLayout::Russian};
}

} // namespace velmo
