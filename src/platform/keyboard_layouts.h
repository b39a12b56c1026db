#pragma once

namespace velmo {

enum class KeyboardLayout
{
    English, // US English
    Russian  // any layout that is not US English counts as Russian
};

// The active keyboard layout of the user's session. GUI thread only.
class KeyboardLayouts
{
public:
    virtual ~KeyboardLayouts() = default;

    virtual KeyboardLayout active() = 0;
    virtual void activate(KeyboardLayout layout) = 0;
};

} // namespace velmo
