/*
 * Starts the desktop program. It lets only one copy run per user, plugs the Linux autostart,
 * hotkey, sound and keyboard-layout backends into the platform, then runs the shell around the Qt
 * event loop.
 */
#include "app/control_channel.h"
#include "app/program_shell.h"
#include "app/velmo_application.h"
#include "platform/linux/qt_sound_player.h"
#include "platform/linux/xcb_global_hotkeys.h"
#include "platform/linux/xdg_autostart_entry.h"
#include "platform/linux/xkb_keyboard_layouts.h"
#include "platform/platform.h"

int main(int argc, char *argv[])
{
    velmo::VelmoApplication app(argc, argv);

    // One copy per user: a second one asks the first to restore itself and leaves quietly.
    const QString channel = velmo::ControlChannelPath();
    // The lock file sits next to the control channel, so both are derived from the same per-user
    // path.
    velmo::InstanceLock instance(channel + QStringLiteral(".lock"));
    if (!instance.tryAcquire()) {
        velmo::SendControlMessage(channel, {velmo::ControlMessage::Type::User, 1, {}});
        return 0;
    }

    velmo::XdgAutostartEntry autostart;
    velmo::XcbGlobalHotkeys hotkeys;
    velmo::QtSoundPlayer sound;
    velmo::XkbKeyboardLayouts keyboard;
    velmo::Platform platform = velmo::Platform::current();
    platform.autostartEntry = &autostart;
    platform.globalHotkeys = &hotkeys;
    platform.soundPlayer = &sound;
    platform.keyboardLayouts = &keyboard;
    // The backends are declared before `desktop` and `shell`, so they are destroyed after both and
    // outlive every use through the platform.
    velmo::PlatformOverride desktop(platform);
    velmo::ProgramShell shell(app, {&autostart, &hotkeys});
    // mid(1) drops the program name and passes only the real arguments.
    shell.start(app.arguments().mid(1));
    const int result = app.exec();
    // finish() runs after the event loop has ended.
    shell.finish();
    return result;
}
