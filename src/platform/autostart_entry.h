#pragma once

#include <QString>

namespace velmo {

// The entry that starts the program, hidden, when the user logs on.
class AutostartEntry
{
public:
    virtual ~AutostartEntry() = default;

    // True when the entry exists and starts exactly this program hidden.
    virtual bool isInstalled(const QString &programPath) = 0;
    // Creates or overwrites the entry; false when it could not be written.
    virtual bool install(const QString &programPath) = 0;
    // False when the entry could not be deleted.
    virtual bool remove() = 0;
};

} // namespace velmo
