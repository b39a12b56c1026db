#pragma once

#include <QList>
#include <QMutex>
#include <QMutexLocker>

#include <optional>

namespace velmo {

// A list shared between threads: producers append under its lock, the GUI thread takes the
// newest entry. Each call holds the lock for just its own step.
template<typename T>
class HandOverList
{
public:
    void append(T value)
    {
        QMutexLocker locker(&m_mutex);
        m_items.append(std::move(value));
    }

    std::optional<T> takeLast()
    {
        QMutexLocker locker(&m_mutex);
        if (m_items.isEmpty())
            return std::nullopt;
        return m_items.takeLast();
    }

    std::optional<T> last() const
    {
        QMutexLocker locker(&m_mutex);
        if (m_items.isEmpty())
            return std::nullopt;
        return m_items.last();
    }

    template<typename Predicate>
    void removeIf(Predicate predicate)
    {
        QMutexLocker locker(&m_mutex);
        m_items.removeIf(predicate);
    }

    bool contains(const T &value) const
    {
        QMutexLocker locker(&m_mutex);
        return m_items.contains(value);
    }

    qsizetype size() const
    {
        QMutexLocker locker(&m_mutex);
        return m_items.size();
    }

    bool isEmpty() const { return size() == 0; }

    void clear()
    {
        QMutexLocker locker(&m_mutex);
        m_items.clear();
    }

private:
    mutable QMutex m_mutex;
    QList<T> m_items;
};

} // namespace velmo
