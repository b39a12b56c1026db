/*
 * Builds the Platform table pointing at each fake member; the constructor hands it to override_,
 * and the pointers stay valid only while this object lives.
 */
#include "platform/fake/fake_platform.h"

namespace velmo {

FakePlatform::FakePlatform() : override_(services()) {}

Platform FakePlatform::services()
{
    Platform set;
    set.icmpPinger = &icmpPinger;
    set.nameResolver = &nameResolver;
    set.networkBrowser = &networkBrowser;
    set.messengerService = &messengerService;
    set.globalHotkeys = &globalHotkeys;
    set.idleMonitor = &idleMonitor;
    set.keyboardLayouts = &keyboardLayouts;
    set.soundPlayer = &soundPlayer;
    set.autostartEntry = &autostartEntry;
    return set;
}

} // namespace velmo
