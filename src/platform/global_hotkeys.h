#pragma once

#include <QKeyCombination>

#include <functional>

namespace velmo {

// System-wide keyboard shortcuts, seen whichever window has the focus. GUI thread only.
class GlobalHotkeys
{
public:
    enum class Grab
    {
        Registered,
        Taken,      // another program holds the shortcut
        Unsupported // no display connection that offers global shortcuts
    };

    virtual ~GlobalHotkeys() = default;

    // Registers keys under id (replacing what id held); onPressed runs on the GUI thread.
    virtual Grab grab(int id, QKeyCombination keys, std::function<void()> onPressed) = 0;
    virtual void release(int id) = 0;
};

} // namespace velmo
