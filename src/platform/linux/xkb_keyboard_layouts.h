#pragma once

#include "platform/keyboard_layouts.h"

#include <QStringList>

namespace velmo {

// Keyboard layouts of an X session through XKB: the layout list of the session's rules
// ("us,ru") tells which group is US English and which Russian; the locked group is the
// active layout. Without an X connection the layout counts as English and nothing switches.
class XkbKeyboardLayouts : public KeyboardLayouts
{
public:
    XkbKeyboardLayouts();

    KeyboardLayout active() override;
    void activate(KeyboardLayout layout) override;

    // The session's layouts in group order, read anew each time (the user may change them).
    QStringList layouts() const;

private:
    void *m_display = nullptr;
};

} // namespace velmo
