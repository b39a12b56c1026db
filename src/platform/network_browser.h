#pragma once

#include <QString>
#include <QStringList>

namespace velmo {

// Workgroups and computers of the local Windows-style network. Blocking; thread-safe.
class NetworkBrowser
{
public:
    virtual ~NetworkBrowser() = default;

    // Appends the names of the network's domains and workgroups to names;
    // returns 0 or the backend's error code.
    virtual int appendWorkgroups(QStringList &names) = 0;
    // Computer names announced in one workgroup.
    virtual QStringList computersIn(const QString &workgroup) = 0;
};

} // namespace velmo
