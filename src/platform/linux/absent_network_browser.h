#pragma once

#include "platform/network_browser.h"

namespace velmo {

// Network browsing on a system without a Samba backend: there is nothing to browse.
class AbsentNetworkBrowser final : public NetworkBrowser
{
public:
    int appendWorkgroups(QStringList &) override { return 0; }
    QStringList computersIn(const QString &) override { return {}; }
};

} // namespace velmo
