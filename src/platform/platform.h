#pragma once

namespace velmo {

class AutostartEntry;
class GlobalHotkeys;
class IcmpPinger;
class IdleMonitor;
class KeyboardLayouts;
class MessengerService;
class NameResolver;
class NetworkBrowser;
class SoundPlayer;

// The implementations of the outside facilities that the program reaches. Whoever installs
// a set keeps its objects alive while it is installed.
struct Platform
{
    IcmpPinger *icmpPinger = nullptr;
    NameResolver *nameResolver = nullptr;
    NetworkBrowser *networkBrowser = nullptr;
    MessengerService *messengerService = nullptr;
    GlobalHotkeys *globalHotkeys = nullptr;
    IdleMonitor *idleMonitor = nullptr;
    KeyboardLayouts *keyboardLayouts = nullptr;
    SoundPlayer *soundPlayer = nullptr;
    AutostartEntry *autostartEntry = nullptr;

    // The installed set. Until something else is installed, ICMP, name resolution, network
    // browsing and the Messenger service use this system's implementations; the desktop
    // facilities stay null until the program installs them at start-up.
    static Platform current();
    static void install(const Platform &services);
};

// Installs a set for the lifetime of this object and puts the previous one back afterwards.
class PlatformOverride
{
public:
    explicit PlatformOverride(const Platform &services);
    ~PlatformOverride();
    PlatformOverride(const PlatformOverride &) = delete;
    PlatformOverride &operator=(const PlatformOverride &) = delete;

private:
    Platform previous_;
};

} // namespace velmo
