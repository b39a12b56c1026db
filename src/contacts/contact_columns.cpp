/*
 * Splits each contact-tree entry into parallel columns (net name, nick, IP, reference IP, shown
 * text, depth), indexed by entry position. Three hash indexes let lookups by nick, net name or IP
 * avoid a full scan. Name lookups upper-case both sides through m_upperCase, which makes them
 * case-insensitive; IP lookups compare exactly. The less frequent lookups scan the columns
 * directly.
 */
#include "contacts/contact_columns.h"

#include "contacts/contact_file.h"

#include <algorithm>
#include <bit>

namespace velmo {

EntryKeyIndex::EntryKeyIndex(int count) : m_seed(QHashSeed::globalSeed())
{
    // An empty tree leaves every array empty.
    if (count == 0)
        return;
    // At least twice as many buckets as entries keeps the chains short.
    const size_t buckets = std::bit_ceil(2 * size_t(count));
    m_mask = buckets - 1;
    m_heads.assign(buckets, -1);
    m_next.assign(size_t(count), -1);
    m_hashes.assign(size_t(count), 0);
}

void EntryKeyIndex::addBefore(int index, const QString &key)
{
    const size_t hash = qHash(key, m_seed);
    int &head = m_heads[hash & m_mask];
    m_hashes[size_t(index)] = hash;
    // Each key is pushed onto the front of its bucket's chain, which is linked through m_next by
    // entry index.
    m_next[size_t(index)] = head;
    head = index;
}

ContactColumns::ContactColumns(const ContactMasterTree &tree)
    : m_byNick(tree.size()), m_byNetName(tree.size()), m_byIp(tree.size())
{
    const int count = tree.size();
    for (QStringList *column : {&m_netNames, &m_nicks, &m_ips, &m_refIps, &m_viewTexts})
        column->reserve(count);
    m_depths.reserve(count);

    for (const ContactEntry &entry : tree.entries()) {
        ContactFields fields = SplitContactLine(entry.text);
        // A group's shown text drops the first and last character of its nick: a 7-character group
        // nick shows its middle 5 characters.
        m_viewTexts.append(IsTextGroup(fields.nick) ? fields.nick.sliced(1, fields.nick.size() - 2)
                                                    : fields.nick);
        m_netNames.append(std::move(fields.netName));
        m_nicks.append(std::move(fields.nick));
        m_ips.append(std::move(fields.ip));
        m_refIps.append(std::move(fields.refIp));
        m_depths.append(entry.depth);
    }

    // Inserting from the last entry back to the first leaves each chain in ascending entry order.
    for (int i = count - 1; i >= 0; --i) {
        m_byNick.addBefore(i, m_upperCase.upper(m_nicks.at(i)));
        m_byNetName.addBefore(i, m_upperCase.upper(m_netNames.at(i)));
        // An entry without a stored IP must not answer for a sender without a name.
        if (!m_ips.at(i).isEmpty())
            m_byIp.addBefore(i, m_ips.at(i));
    }
}

bool ContactColumns::isGroup(int index) const
{
    return IsTextGroup(m_nicks.at(index));
}

QString ContactColumns::MyGetComp(const QString &sNickName) const
{
    const int index = firstNick(m_upperCase.upper(sNickName));
    // A nick that is not in the list is returned unchanged.
    return index < 0 ? sNickName : m_netNames.at(index);
}

QString ContactColumns::MyGetNick(const QString &sCompName) const
{
    const int byName = firstNetName(m_upperCase.upper(sCompName));
    const int byIp = firstIp(sCompName);
    if (byName < 0 && byIp < 0)
        return sCompName;
    // When both match, the earlier entry wins: a name match at 7 and an IP match at 3 give entry
    // 3's nick.
    const int index = byName < 0 ? byIp : byIp < 0 ? byName : std::min(byName, byIp);
    return m_nicks.at(index);
}

int ContactColumns::MyGetIndex(const QString &sNickName) const
{
    return firstNick(m_upperCase.upper(sNickName));
}

QString ContactColumns::GetIPFromList(int index, const SendAddressOptions &options) const
{
    if (index < 0 || index >= size())
        return QString();
    // The IP is used only when both options are on and the entry has one stored; otherwise the net
    // name is used.
    if (options.isWinNT && options.sendByIp && !m_ips.at(index).isEmpty())
        return m_ips.at(index);
    return m_netNames.at(index);
}

// Expects upper-cased text, and returns the first entry in list order whose net name or shown text
// matches.
int ContactColumns::indexOfNameOrViewText(const QString &upperText) const
{
    for (int i = 0; i < size(); ++i) {
        if (m_upperCase.upper(m_netNames.at(i)) == upperText ||
            m_upperCase.upper(m_viewTexts.at(i)) == upperText)
            return i;
    }
    return -1;
}

int ContactColumns::lastIndexOfNick(const QString &upperNick) const
{
    // Scans from the end, so a nick that appears more than once yields its last entry.
    for (int i = size() - 1; i >= 0; --i) {
        if (m_upperCase.upper(m_nicks.at(i)) == upperNick)
            return i;
    }
    return -1;
}

int ContactColumns::firstNick(const QString &upperNick) const
{
    return m_byNick.first(upperNick,
                          [&](int i) { return m_upperCase.upper(m_nicks.at(i)) == upperNick; });
}

int ContactColumns::firstNetName(const QString &upperName) const
{
    return m_byNetName.first(
        upperName, [&](int i) { return m_upperCase.upper(m_netNames.at(i)) == upperName; });
}

int ContactColumns::firstIp(const QString &ip) const
{
    // IPs are compared as stored, without upper-casing.
    return m_byIp.first(ip, [&](int i) { return m_ips.at(i) == ip; });
}

} // namespace velmo
