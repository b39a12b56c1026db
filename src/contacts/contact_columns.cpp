#include "contacts/contact_columns.h"

#include "contacts/contact_file.h"
#include "util/locale_text.h"

#include <algorithm>

namespace velmo {

namespace {

int Find(const QHash<QString, int> &hash, const QString &key)
{
    return hash.value(key, -1);
}

} // namespace

ContactColumns::ContactColumns(const ContactMasterTree &tree)
{
    const int count = tree.size();
    for (QStringList *column : {&m_netNames, &m_nicks, &m_ips, &m_refIps, &m_viewTexts})
        column->reserve(count);
    m_depths.reserve(count);
    for (QHash<QString, int> *hash : {&m_firstByNick, &m_firstByNetName, &m_firstByIp})
        hash->reserve(count);

    for (int i = 0; i < count; ++i) {
        const ContactEntry &entry = tree.at(i);
        ContactFields fields = SplitContactLine(entry.text);
        const QString view =
            IsTextGroup(fields.nick) ? fields.nick.sliced(1, fields.nick.size() - 2) : fields.nick;

        m_netNames.append(std::move(fields.netName));
        m_nicks.append(std::move(fields.nick));
        m_ips.append(std::move(fields.ip));
        m_refIps.append(std::move(fields.refIp));
        m_viewTexts.append(view);
        m_depths.append(entry.depth);
    }

    // Filled from the last entry to the first, so each key ends up with its first entry.
    for (int i = count - 1; i >= 0; --i) {
        m_firstByNick.insert(UpperLocale(m_nicks.at(i)), i);
        m_firstByNetName.insert(UpperLocale(m_netNames.at(i)), i);
        // An entry without a stored IP must not answer for a sender without a name.
        if (!m_ips.at(i).isEmpty())
            m_firstByIp.insert(m_ips.at(i), i);
    }
}

bool ContactColumns::isGroup(int index) const
{
    return IsTextGroup(m_nicks.at(index));
}

QString ContactColumns::MyGetComp(const QString &sNickName) const
{
    const int index = Find(m_firstByNick, UpperLocale(sNickName));
    return index < 0 ? sNickName : m_netNames.at(index);
}

QString ContactColumns::MyGetNick(const QString &sCompName) const
{
    const int byName = Find(m_firstByNetName, UpperLocale(sCompName));
    const int byIp = Find(m_firstByIp, sCompName);
    if (byName < 0 && byIp < 0)
        return sCompName;
    const int index = byName < 0 ? byIp : byIp < 0 ? byName : std::min(byName, byIp);
    return m_nicks.at(index);
}

int ContactColumns::MyGetIndex(const QString &sNickName) const
{
    return Find(m_firstByNick, UpperLocale(sNickName));
}

QString ContactColumns::GetIPFromList(int index, const SendAddressOptions &options) const
{
    if (index < 0 || index >= size())
        return QString();
    if (options.isWinNT && options.sendByIp && !m_ips.at(index).isEmpty())
        return m_ips.at(index);
    return m_netNames.at(index);
}

int ContactColumns::indexOfNameOrViewText(const QString &upperText) const
{
    for (int i = 0; i < size(); ++i) {
        if (UpperLocale(m_netNames.at(i)) == upperText ||
            UpperLocale(m_viewTexts.at(i)) == upperText)
            return i;
    }
    return -1;
}

int ContactColumns::lastIndexOfNick(const QString &upperNick) const
{
    for (int i = size() - 1; i >= 0; --i) {
        if (UpperLocale(m_nicks.at(i)) == upperNick)
            return i;
    }
    return -1;
}

} // namespace velmo
