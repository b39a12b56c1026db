/*
 * Keeps the black list as a set of upper-cased names behind a shared pointer. replace builds the
 * new set outside the lock and only swaps the pointer under it; contains copies the pointer under
 * the lock and searches without holding it.
 */
#include "messaging/black_list.h"

#include "util/locale_text.h"

#include <QMutexLocker>

namespace velmo {

BlackList::BlackList() : m_upperNames(std::make_shared<const QSet<QString>>()) {}

void BlackList::replace(const QStringList &entries)
{
    auto upperNames = std::make_shared<QSet<QString>>();
    for (const QString &entry : entries)
        upperNames->insert(UpperLocale(entry));
    const QMutexLocker lock(&m_mutex);
    m_upperNames = std::move(upperNames);
}

bool BlackList::contains(const QString &name) const
{
    std::shared_ptr<const QSet<QString>> upperNames;
    {
        const QMutexLocker lock(&m_mutex);
        upperNames = m_upperNames;
    }
    // An empty list matches nothing, and the name is not upper-cased in that case.
    return !upperNames->isEmpty() && upperNames->contains(UpperLocale(name));
}

BlackList &WorkingBlackList()
{
    static BlackList list;
    return list;
}

bool IsInBlackList(const QString &Name)
{
    return WorkingBlackList().contains(Name);
}

} // namespace velmo
