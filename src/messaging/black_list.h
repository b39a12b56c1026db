#pragma once

#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace velmo {

// The working copy of the black list: computer names whose commands and messages are refused.
// Names are compared whole, without regard to case by the locale's rules; no wildcards.
// Read from any thread while the settings dialog replaces it.
class BlackList
{
public:
    BlackList();

    // Takes the entries of the setting as they stand now, in one step.
    void replace(const QStringList &entries);
    bool contains(const QString &name) const;

private:
    mutable QMutex m_mutex; // guards the pointer only
    std::shared_ptr<const QSet<QString>> m_upperNames;
};

// The program's working copy.
BlackList &WorkingBlackList();

// True when the program's working copy holds Name.
bool IsInBlackList(const QString &Name);

} // namespace velmo
