#pragma once

#include <QFont>

#include <functional>
#include <optional>

class QWidget;

namespace velmo {

// The font dialog, with a test hook that answers instead of the user.
class FontPicker
{
public:
    // The chosen font; nothing when the user cancelled.
    static std::optional<QFont> ask(QWidget *owner, const QFont &initial);

    using Hook = std::function<std::optional<QFont>(const QFont &initial)>;
    static void setTestHook(Hook hook);

private:
    inline static Hook s_testHook;
};

} // namespace velmo
