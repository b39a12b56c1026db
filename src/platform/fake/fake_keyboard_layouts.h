/*
 * Keeps the session layout in a field that starts as English; setActive changes it without a
 * trace, while activate switches it and logs the layout, so a test can tell the code's switches
 * from its own.
 */
#pragma once

#include "platform/keyboard_layouts.h"

#include <QList>

namespace velmo {

// A session layout held in memory; records every switch.
class FakeKeyboardLayouts final : public KeyboardLayouts
{
public:
    void setActive(KeyboardLayout layout) { active_ = layout; }
    QList<KeyboardLayout> activations() const { return activations_; }

    KeyboardLayout active() override { return active_; }
    void activate(KeyboardLayout layout) override
    {
        activations_.append(layout);
        active_ = layout;
    }

private:
    KeyboardLayout active_ = KeyboardLayout::English;
    QList<KeyboardLayout> activations_;
};

} // namespace velmo
