#include "conversation/font_picker.h"

#include <QFontDialog>

namespace velmo {

namespace {
FontPicker::Hook &TestHook()
{
    static FontPicker::Hook hook;
    return hook;
}
} // namespace

std::optional<QFont> FontPicker::ask(QWidget *owner, const QFont &initial)
{
    if (TestHook())
        return TestHook()(initial);
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, initial, owner);
    if (!ok)
        return std::nullopt;
    return font;
}

void FontPicker::setTestHook(Hook hook)
{
    TestHook() = std::move(hook);
}

} // namespace velmo
