#pragma once

#include "contacts/contact_icons.h"
#include "contacts/contact_master_tree.h"
#include "util/locale_text.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace velmo {

// What decides the address traffic for an entry goes to.
struct SendAddressOptions
{
    bool isWinNT = true;   // IsWinNT
    bool sendByIp = false; // dxCheckbox_IP "Отправлять по IP-адресу"
};

// Finds entries by a key taken from each entry (an upper-cased nick, a stored IP). It
// holds no copies of the keys, only their hashes and entry indexes: the entries whose key
// hashes to the same bucket are chained in increasing index order, and a lookup walks the
// chain of its key's bucket, leaving the comparison of the real keys to the caller. It is
// built in one pass, several times faster than a hash table that stores the keys.
class EntryKeyIndex
{
public:
    // Entries are added from the last to the first, at most count of them.
    explicit EntryKeyIndex(int count = 0);

    void addBefore(int index, const QString &key);

    // Calls isMatch with the index of each entry whose key may equal key, in index order,
    // until it returns true; gives that index or -1.
    template<typename Predicate>
    int first(const QString &key, Predicate isMatch) const
    {
        if (m_heads.empty())
            return -1;
        const size_t hash = qHash(key, m_seed);
        for (int i = m_heads[hash & m_mask]; i >= 0; i = m_next[size_t(i)]) {
            if (m_hashes[size_t(i)] == hash && isMatch(i))
                return i;
        }
        return -1;
    }

private:
    size_t m_seed;
    size_t m_mask = 0;
    std::vector<int> m_heads;     // per bucket: the first entry of its chain, or -1
    std::vector<int> m_next;      // per entry: the next entry of its chain, or -1
    std::vector<size_t> m_hashes; // per entry
};

// The columns of the contact list, one element per entry, addressed by entry index, and
// the lookups over them. An object is never changed after it is built, so any thread may
// read one it holds. Equal ignoring case means equal after upper-casing both sides by the
// rules of the system locale as it was when the object was built. The lookups that every
// incoming command makes (by nick, network name and IP) go through key indexes built once
// per rebuild and take the first matching entry, so they give what a scan in index order
// gives; the rarer searches of adding and deleting scan the list.
class ContactColumns
{
public:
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
    int firstNick(const QString &upperNick) const;
    int firstNetName(const QString &upperName) const;
    int firstIp(const QString &ip) const;

    QStringList m_netNames;
    QStringList m_nicks;
    QStringList m_ips;
    QStringList m_refIps;
    QStringList m_viewTexts;
    QList<int> m_depths;

    LocaleUpperCase m_upperCase;
    EntryKeyIndex m_byNick;
    EntryKeyIndex m_byNetName;
    EntryKeyIndex m_byIp;
};

} // namespace velmo
