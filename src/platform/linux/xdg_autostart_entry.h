#pragma once

#include "platform/autostart_entry.h"

namespace velmo {

// The autostart entry of the freedesktop desktops: a desktop file in the user's autostart
// folder whose command is the program path in double quotes, a blank and "m".
class XdgAutostartEntry : public AutostartEntry
{
public:
    bool isInstalled(const QString &programPath) override;
    bool install(const QString &programPath) override;
    bool remove() override;

    static QString filePath();
    static QString execLine(const QString &programPath);
};

} // namespace velmo
