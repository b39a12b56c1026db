/*
 * Registers global shortcuts by grabbing keys on the X root window through Qt's xcb connection,
 * and runs a binding's callback when its key press reaches the native event filter. Each shortcut
 * is grabbed four times, once per combination of Caps Lock and Num Lock, so the lock keys never
 * stop it; ungrab removes all four. grab first releases any binding with the same id. Bindings are
 * kept in a hash by id until release or destruction.
 */
#include "platform/linux/xcb_global_hotkeys.h"

#include <QGuiApplication>
#include <qguiapplication_platform.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <array>
#include <cstdlib>

namespace velmo {

namespace {

// The lock modifiers that must not stop a shortcut: Caps Lock and Num Lock (Mod2 on
// practically every keyboard map).
constexpr std::array<quint16, 4> kLockVariants = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                                  XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

// Alt maps to Mod1 and Meta to Mod4; other Qt modifiers, such as Keypad, are dropped.
quint16 XModifiers(Qt::KeyboardModifiers modifiers)
{
    quint16 mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::AltModifier)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & Qt::MetaModifier)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

// Letters map to lower-case keysyms: Qt::Key_C is 2 past Key_A and gives XK_a + 2, i.e. XK_c. Only
// the keycode is grabbed, so Shift is carried by the modifiers alone. Unlisted keys give NoSymbol,
// which grab reports as Unsupported.
KeySym XKeySym(Qt::Key key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return XK_a + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return XK_0 + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return XK_F1 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Space:
        return XK_space;
    case Qt::Key_Escape:
        return XK_Escape;
    case Qt::Key_Tab:
        return XK_Tab;
    case Qt::Key_Return:
        return XK_Return;
    case Qt::Key_Insert:
        return XK_Insert;
    case Qt::Key_Delete:
        return XK_Delete;
    case Qt::Key_Home:
        return XK_Home;
    case Qt::Key_End:
        return XK_End;
    case Qt::Key_PageUp:
        return XK_Prior;
    case Qt::Key_PageDown:
        return XK_Next;
    case Qt::Key_Left:
        return XK_Left;
    case Qt::Key_Right:
        return XK_Right;
    case Qt::Key_Up:
        return XK_Up;
    case Qt::Key_Down:
        return XK_Down;
    case Qt::Key_Pause:
        return XK_Pause;
    case Qt::Key_Print:
        return XK_Print;
    default:
        return NoSymbol;
    }
}

} // namespace

XcbGlobalHotkeys::XcbGlobalHotkeys()
{
    // Without a QGuiApplication, or on a platform other than xcb, the connection stays null; grab
    // then returns Unsupported and the destructor does nothing.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || !x11->display())
        return;
    m_connection = x11->connection();
    m_display = x11->display();
    // Only the first screen's root window is used.
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    qGuiApp->installNativeEventFilter(this);
}

XcbGlobalHotkeys::~XcbGlobalHotkeys()
{
    if (!m_connection)
        return;
    for (const Binding &binding : std::as_const(m_bindings))
        ungrab(binding);
    xcb_flush(m_connection);
    if (qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
}

GlobalHotkeys::Grab XcbGlobalHotkeys::grab(int id, QKeyCombination keys,
                                           std::function<void()> onPressed)
{
    // Releasing first means a second grab of an existing id replaces it, even when the new grab
    // fails.
    release(id);
    if (!m_connection)
        return Grab::Unsupported;
    const KeySym keysym = XKeySym(keys.key());
    // A keycode of 0 means no key of the current keymap produces the keysym.
    const KeyCode keycode =
        keysym == NoSymbol ? 0 : XKeysymToKeycode(static_cast<Display *>(m_display), keysym);
    if (keycode == 0)
        return Grab::Unsupported;

    const Binding binding{keycode, XModifiers(keys.keyboardModifiers()), std::move(onPressed)};
    bool taken = false;
    for (const quint16 locks : kLockVariants) {
        const xcb_void_cookie_t cookie =
            xcb_grab_key_checked(m_connection, 1, m_root, binding.modifiers | locks, keycode,
                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        // Each variant is checked with a round trip before the next request. Only an access error,
        // meaning another client holds the combination, counts as taken; other errors are ignored.
        if (xcb_generic_error_t *error = xcb_request_check(m_connection, cookie)) {
            taken = taken || error->error_code == XCB_ACCESS;
            std::free(error);
        }
    }
    if (taken) {
        // ungrab issues all four ungrab requests, undoing whichever variants did succeed.
        ungrab(binding);
        xcb_flush(m_connection);
        return Grab::Taken;
    }
    m_bindings.insert(id, binding);
    return Grab::Registered;
}

void XcbGlobalHotkeys::release(int id)
{
    const auto it = m_bindings.constFind(id);
    if (it == m_bindings.cend())
        return;
    ungrab(*it);
    // xcb_ungrab_key only queues its requests; the flush sends them at once.
    xcb_flush(m_connection);
    m_bindings.erase(it);
}

void XcbGlobalHotkeys::ungrab(const Binding &binding)
{
    for (const quint16 locks : kLockVariants)
        xcb_ungrab_key(m_connection, binding.keycode, m_root, binding.modifiers | locks);
}

bool XcbGlobalHotkeys::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The high bit of response_type marks events sent through SendEvent; masking it lets those
    // count as key presses too.
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    const auto *press = static_cast<const xcb_key_press_event_t *>(message);
    // Lock bits are stripped so the state compares with the bare modifiers stored in a binding;
    // every other bit must match exactly.
    const quint16 modifiers = press->state & ~(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2);
    for (const Binding &binding : std::as_const(m_bindings)) {
        if (binding.keycode == press->detail && binding.modifiers == modifiers) {
            // The handler may grab anew and so change the bindings: run a copy.
            const auto onPressed = binding.onPressed;
            onPressed();
            // Returning true consumes the event, so Qt does not handle it further.
            return true;
        }
    }
    return false;
}

} // namespace velmo
