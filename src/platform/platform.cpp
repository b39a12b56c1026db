/*
 * Keeps the process-wide Platform set behind a mutex. The first access builds the registry with
 * this system's pinger and resolver, plus the absent network browser and Messenger service, as
 * static objects that live until program end. install replaces the whole set and current returns a
 * copy. PlatformOverride saves the set at construction and installs it again at destruction.
 */
#include "platform/platform.h"

#include "platform/linux/absent_messenger_service.h"
#include "platform/linux/absent_network_browser.h"
#include "platform/linux/linux_icmp_pinger.h"
#include "platform/linux/linux_name_resolver.h"

#include <QMutex>
#include <QMutexLocker>

namespace velmo {
namespace {

Platform systemDefaults()
{
    // These function-local statics are built once, on the first call, and outlive every set that
    // points at them.
    static LinuxIcmpPinger pinger;
    static LinuxNameResolver resolver;
    static AbsentNetworkBrowser browser;
    static AbsentMessengerService messenger;

    Platform services;
    services.icmpPinger = &pinger;
    services.nameResolver = &resolver;
    services.networkBrowser = &browser;
    services.messengerService = &messenger;
    return services;
}

// Workers read the set while tests may swap it, so every access takes the lock.
struct Registry
{
    QMutex mutex;
    Platform services = systemDefaults();
};

Registry &registry()
{
    // Built on first use, so the defaults exist before any install.
    static Registry instance;
    return instance;
}

} // namespace

Platform Platform::current()
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    // Returns a copy, so a later install does not change a set a caller already holds.
    return r.services;
}

void Platform::install(const Platform &services)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    r.services = services;
}

PlatformOverride::PlatformOverride(const Platform &services) : previous_(Platform::current())
{
    Platform::install(services);
}

PlatformOverride::~PlatformOverride()
{
    // Nested overrides destroyed in reverse order restore each other correctly; if they are
    // destroyed out of order, the set saved by the last one destroyed wins.
    Platform::install(previous_);
}

} // namespace velmo
