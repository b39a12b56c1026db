#pragma once

#include <QChar>
#include <QHash>
#include <QString>

#include "platform/keyboard_layouts.h"

namespace velmo {

// Character produced by a key in the US layout -> the same key, same Shift state, in the
// Russian layout (73 entries), and its exact inverse.
const QHash<QChar, QChar> &EnglishToRussianTable();
const QHash<QChar, QChar> &RussianToEnglishTable();

// Character by character through the tables; other characters are copied, so the length
// never changes.
QString EnglishToRussian(const QString &text);
QString RussianToEnglish(const QString &text);

struct LayoutConversion
{
    QString text;
    KeyboardLayout switchTo;
};

// Rewrites text as if typed with the other layout. The direction depends only on the
// active layout, not on the text; the caller switches the keyboard to `switchTo`.
LayoutConversion ConvertWrongLayout(const QString &text, KeyboardLayout active);

} // namespace velmo
