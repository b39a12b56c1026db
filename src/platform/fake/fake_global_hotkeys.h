#pragma once

#include "platform/global_hotkeys.h"

#include <QHash>
#include <QList>

#include <optional>

namespace velmo {

// Global shortcuts held in a table; the test presses them and marks some as taken.
class FakeGlobalHotkeys final : public GlobalHotkeys
{
public:
    void setSupported(bool supported) { supported_ = supported; }
    // Shortcuts that another program holds.
    void markTaken(QKeyCombination keys) { taken_.append(keys); }
    // The keys registered under id, if any.
    std::optional<QKeyCombination> grabbedKeys(int id) const;
    // Runs the handler registered for keys; false when none is.
    bool press(QKeyCombination keys);

    Grab grab(int id, QKeyCombination keys, std::function<void()> onPressed) override;
    void release(int id) override { grabs_.remove(id); }

private:
    struct Entry
    {
        QKeyCombination keys;
        std::function<void()> onPressed;
    };

    bool supported_ = true;
    QList<QKeyCombination> taken_;
    QHash<int, Entry> grabs_;
};

} // namespace velmo
