/*
 * Serves workgroup and computer lists set by the test, each call under one mutex so a test and the
 * code under test may run on different threads.
 */
#pragma once

#include "platform/network_browser.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace velmo {

// Browses a network described by the test. Thread-safe.
class FakeNetworkBrowser final : public NetworkBrowser
{
public:
    void setWorkgroups(const QStringList &names, int errorCode = 0)
    {
        QMutexLocker lock(&mutex_);
        workgroups_ = names;
        errorCode_ = errorCode;
    }
    void setComputers(const QString &workgroup, const QStringList &computers)
    {
        QMutexLocker lock(&mutex_);
        // Replaces any list set earlier for the same workgroup.
        computers_.insert(workgroup, computers);
    }

    int appendWorkgroups(QStringList &names) override
    {
        QMutexLocker lock(&mutex_);
        // Appends rather than replaces, and returns the stored error code even though names were
        // added, so a partial failure can be staged.
        names += workgroups_;
        return errorCode_;
    }
    QStringList computersIn(const QString &workgroup) override
    {
        QMutexLocker lock(&mutex_);
        // An unknown workgroup gives an empty list.
        return computers_.value(workgroup);
    }

private:
    QMutex mutex_;
    QStringList workgroups_;
    int errorCode_ = 0;
    QHash<QString, QStringList> computers_;
};

} // namespace velmo
