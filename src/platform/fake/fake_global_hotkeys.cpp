/*
 * Fake global hotkeys kept in a table keyed by id. grab first drops any entry under the id, then
 * refuses when unsupported or when the keys are marked taken. Otherwise it stores the keys with
 * their handler. press runs the handler of the first matching entry.
 */
#include "platform/fake/fake_global_hotkeys.h"

namespace velmo {

std::optional<QKeyCombination> FakeGlobalHotkeys::grabbedKeys(int id) const
{
    if (const auto found = grabs_.constFind(id); found != grabs_.cend())
        return found->keys;
    return std::nullopt;
}

bool FakeGlobalHotkeys::press(QKeyCombination keys)
{
    for (const Entry &entry : std::as_const(grabs_)) {
        if (entry.keys == keys) {
            entry.onPressed();
            return true;
        }
    }
    return false;
}

GlobalHotkeys::Grab FakeGlobalHotkeys::grab(int id, QKeyCombination keys,
                                            std::function<void()> onPressed)
{
    // Removed before the checks, so a refused grab leaves the id with nothing registered.
    grabs_.remove(id);
    if (!supported_)
        return Grab::Unsupported;
    if (taken_.contains(keys))
        return Grab::Taken;
    grabs_.insert(id, {keys, std::move(onPressed)});
    return Grab::Registered;
}

} // namespace velmo
