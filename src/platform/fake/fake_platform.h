#pragma once

#include "platform/fake/fake_autostart_entry.h"
#include "platform/fake/fake_global_hotkeys.h"
#include "platform/fake/fake_icmp_pinger.h"
#include "platform/fake/fake_idle_monitor.h"
#include "platform/fake/fake_keyboard_layouts.h"
#include "platform/fake/fake_messenger_service.h"
#include "platform/fake/fake_name_resolver.h"
#include "platform/fake/fake_network_browser.h"
#include "platform/fake/fake_sound_player.h"
#include "platform/platform.h"

namespace velmo {

// A complete set of fakes, installed while this object lives.
class FakePlatform
{
public:
    FakePlatform();

    FakeIcmpPinger icmpPinger;
    FakeNameResolver nameResolver;
    FakeNetworkBrowser networkBrowser;
    FakeMessengerService messengerService;
    FakeGlobalHotkeys globalHotkeys;
    FakeIdleMonitor idleMonitor;
    FakeKeyboardLayouts keyboardLayouts;
    FakeSoundPlayer soundPlayer;
    FakeAutostartEntry autostartEntry;

private:
    Platform services();

    PlatformOverride override_; // declared last: installs the fakes above once they exist
};

} // namespace velmo
