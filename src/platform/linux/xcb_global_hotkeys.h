#pragma once

#include "platform/global_hotkeys.h"

#include <QAbstractNativeEventFilter>
#include <QHash>

#include <memory>

struct xcb_connection_t;

namespace velmo {

// Global shortcuts by grabbing keys on the X root window. Works only when the application
// runs on the xcb platform with a live connection; elsewhere every grab is Unsupported.
class XcbGlobalHotkeys : public GlobalHotkeys, private QAbstractNativeEventFilter
{
public:
    XcbGlobalHotkeys();
    ~XcbGlobalHotkeys() override;

    Grab grab(int id, QKeyCombination keys, std::function<void()> onPressed) override;
    void release(int id) override;

private:
    struct Binding
    {
        quint8 keycode = 0;
        quint16 modifiers = 0;
        std::function<void()> onPressed;
    };

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override;
    void ungrab(const Binding &binding);

    xcb_connection_t *m_connection = nullptr;
    void *m_display = nullptr;
    quint32 m_root = 0;
    QHash<int, Binding> m_bindings;
};

} // namespace velmo
