/*
 * Asks for a font through the standard Qt dialog unless a test hook is set, whose answer is then
 * returned without any dialog.
 */
#include "conversation/font_picker.h"

#include <QFontDialog>

namespace velmo {

std::optional<QFont> FontPicker::ask(QWidget *owner, const QFont &initial)
{
    if (s_testHook)
        return s_testHook(initial);
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, initial, owner);
    if (!ok)
        return std::nullopt;
    return font;
}

void FontPicker::setTestHook(Hook hook)
{
    s_testHook = std::move(hook);
}

} // namespace velmo
