/*
 * Reads and switches the X keyboard layout through XKB on Qt's X11 display. layouts() parses the
 * layout list from the root window's _XKB_RULES_NAMES property on every call. active() looks up
 * the locked group's name in that list, and activate() locks the group named "us" or "ru". Without
 * a display, active() reports English and activate() does nothing.
 */
#include "platform/linux/xkb_keyboard_layouts.h"

#include <QGuiApplication>
#include <qguiapplication_platform.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace velmo {

namespace {

const QString kEnglish = QStringLiteral("us");
const QString kRussian = QStringLiteral("ru");

// _XKB_RULES_NAMES holds rules, model, layouts, variants and options, each ended by a NUL.
constexpr int kLayoutField = 2;

} // namespace

XkbKeyboardLayouts::XkbKeyboardLayouts()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11)
        m_display = x11->display();
}

QStringList XkbKeyboardLayouts::layouts() const
{
    auto *display = static_cast<Display *>(m_display);
    if (!display)
        return {};
    // With only_if_exists set, a missing atom yields None, and the list comes back empty.
    const Atom names = XInternAtom(display, "_XKB_RULES_NAMES", True);
    if (names == None)
        return {};
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char *data = nullptr;
    // Reads at most 1024 four-byte units of the property; anything beyond is ignored.
    if (XGetWindowProperty(display, DefaultRootWindow(display), names, 0, 1024, False, XA_STRING,
                           &type, &format, &count, &remaining, &data) != Success ||
        !data)
        return {};
    const QList<QByteArray> fields =
        QByteArray(reinterpret_cast<const char *>(data), qsizetype(count)).split('\0');
    XFree(data);
    if (fields.size() <= kLayoutField)
        return {};
    return QString::fromLatin1(fields.at(kLayoutField)).split(u',');
}

KeyboardLayout XkbKeyboardLayouts::active()
{
    auto *display = static_cast<Display *>(m_display);
    XkbStateRec state{};
    if (!display || XkbGetState(display, XkbUseCoreKbd, &state) != Success)
        return KeyboardLayout::English;
    // Only US English counts as English; every other layout counts as Russian.
    return layouts().value(state.locked_group) == kEnglish ? KeyboardLayout::English
                                                           : KeyboardLayout::Russian;
}

void XkbKeyboardLayouts::activate(KeyboardLayout layout)
{
    auto *display = static_cast<Display *>(m_display);
    if (!display)
        return;
    const int group =
        int(layouts().indexOf(layout == KeyboardLayout::English ? kEnglish : kRussian));
    // When the wanted layout is not in the list, indexOf gives -1 and nothing is switched.
    if (group < 0)
        return;
    XkbLockGroup(display, XkbUseCoreKbd, unsigned(group));
    // Xlib buffers the lock request; XFlush sends it now.
    XFlush(display);
}

} // namespace velmo
