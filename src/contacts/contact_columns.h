#pragma once

#include "contacts/contact_master_tree.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace velmo {

// What decides the address traffic for an entry goes to.
struct SendAddressOptions
{
    bool isWinNT = true;   // IsWinNT
    bool sendByIp = false; // dxCheckbox_IP "Отправлять по IP-адресу"
};

// The columns of the contact list, one element per entry, addressed by entry index, and
// the lookups over them. An object is never changed after it is built, so any thread may
// read one it holds. Equal ignoring case means equal after UpperLocale on both sides. The
// lookups that every incoming command makes (by nick, network name and IP) go through
// hashes built once per rebuild that keep each key's first entry index, so they give what
// a scan in index order gives; the rarer searches of adding and deleting scan the list.
class ContactColumns
{
public:
    static constexpr int kIconContact = 0;
    static constexpr int kIconGroup = 4;

    ContactColumns() = default;
    explicit ContactColumns(const ContactMasterTree &tree);

    int size() const { return int(m_netNames.size()); }
    const QStringList &NetName_List() const { return m_netNames; }
    // The nicks, a group as "[NAME]": also the item list of the address box.
    const QStringList &nicks() const { return m_nicks; }
    const QStringList &IP_List() const { return m_ips; }
    const QStringList &RefIP_List() const { return m_refIps; }

    // What the trees show for an entry: the nick, or a group's name without brackets.
    int depth(int index) const { return m_depths.at(index); }
    bool isGroup(int index) const;
    QString viewText(int index) const { return m_viewTexts.at(index); }
    int viewIcon(int index) const { return isGroup(index) ? kIconGroup : kIconContact; }

    // Nick to network name; the nick itself when not listed.
    QString MyGetComp(const QString &sNickName) const;
    // Network name (ignoring case) or stored IP (exactly) to nick; the name itself when
    // not listed.
    QString MyGetNick(const QString &sCompName) const;
    // Nick to entry index, -1 when not listed.
    int MyGetIndex(const QString &sNickName) const;
    // The stored IP when sending by IP on NT and one is stored, else the network name;
    // empty for an index outside the list.
    QString GetIPFromList(int index, const SendAddressOptions &options) const;

    // First entry whose network name or view text equals upperText, or -1.
    int indexOfNameOrViewText(const QString &upperText) const;
    // Last entry whose nick equals upperNick, or -1.
    int lastIndexOfNick(const QString &upperNick) const;

private:
    QStringList m_netNames;
    QStringList m_nicks;
    QStringList m_ips;
    QStringList m_refIps;
    QStringList m_viewTexts;
    QList<int> m_depths;

    QHash<QString, int> m_firstByNick;
    QHash<QString, int> m_firstByNetName;
    QHash<QString, int> m_firstByIp;
};

} // namespace velmo
