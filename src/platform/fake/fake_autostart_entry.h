#pragma once

#include "platform/autostart_entry.h"

#include <optional>

namespace velmo {

// An autostart entry held in memory; writes and deletes can be made to fail.
class FakeAutostartEntry final : public AutostartEntry
{
public:
    void setWriteFails(bool fails) { writeFails_ = fails; }
    void setRemoveFails(bool fails) { removeFails_ = fails; }
    // The program path the entry starts, if there is an entry.
    std::optional<QString> installedPath() const { return installedPath_; }

    bool isInstalled(const QString &programPath) override { return installedPath_ == programPath; }
    bool install(const QString &programPath) override
    {
        if (writeFails_)
            return false;
        installedPath_ = programPath;
        return true;
    }
    bool remove() override
    {
        if (removeFails_)
            return false;
        installedPath_.reset();
        return true;
    }

private:
    bool writeFails_ = false;
    bool removeFails_ = false;
    std::optional<QString> installedPath_;
};

} // namespace velmo
