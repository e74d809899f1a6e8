#pragma once

#include "cards/CardRegistry.h"
#include "core/Clock.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <map>
#include <optional>
#include <utility>

namespace quillo {

// Stops the task and its delayed call on `clock`, if any, and empties the handle. GUI thread.
inline void stopCardTask(CardTaskHandle &task, Clock &clock)
{
    if (const CardTaskHandle stopped = std::exchange(task, nullptr)) {
        stopped->stop.request_stop();
        if (stopped->call)
            clock.cancel(stopped->call);
    }
}

// Sets or clears `field`; true when it changed.
template <typename Value>
bool assignChanged(std::optional<Value> &field, const std::optional<Value> &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

inline bool assignChanged(bool &field, bool on)
{
    if (field == on)
        return false;
    field = on;
    return true;
}

// One record per card ID (SDCard::diskUtilUUID), and the per-card hashes built from them (or
// from the registry's sessions) on demand. A write access, or markChanged, marks every view for
// a rebuild at its next read; a view's reference stays valid for the owner's life. Each part of
// the backup model keeps its own; GUI thread only.
template <typename Record> class CardRecords
{
public:
    const Record &at(const QString &cardID) const
    {
        static const Record none;
        const auto it = m_records.find(cardID);
        return it == m_records.end() ? none : it->second;
    }
    Record &edit(const QString &cardID)
    {
        ++m_revision;
        return m_records[cardID];
    }
    // Every record, for writing.
    std::map<QString, Record> &editAll()
    {
        ++m_revision;
        return m_records;
    }
    const std::map<QString, Record> &all() const { return m_records; }
    // A session in the registry changed.
    void markChanged() { ++m_revision; }

    template <typename T> struct HashView {
        QHash<QString, T> data;
        quint64 builtAt = ~quint64(0);
    };
    struct SetView {
        QSet<QString> data;
        quint64 builtAt = ~quint64(0);
    };

    template <typename T>
    const QHash<QString, T> &view(HashView<T> &view, std::optional<T> Record::*field) const
    {
        if (view.builtAt != m_revision) {
            QHash<QString, T> data;
            for (const auto &[id, record] : m_records) {
                if (const std::optional<T> &value = record.*field)
                    data.insert(id, *value);
            }
            view.data = std::move(data);
            view.builtAt = m_revision;
        }
        return view.data;
    }
    // A view over the registry's sessions: `read` gives a session's value, if any.
    template <typename T, typename Read>
    const QHash<QString, T> &view(HashView<T> &view, const CardRegistry &cards, Read read) const
    {
        if (view.builtAt != m_revision) {
            QHash<QString, T> data;
            for (const auto &[id, session] : cards.sessions()) {
                if (const std::optional<T> &value = read(*session))
                    data.insert(id, *value);
            }
            view.data = std::move(data);
            view.builtAt = m_revision;
        }
        return view.data;
    }
    const QSet<QString> &view(SetView &view, bool Record::*flag) const
    {
        if (view.builtAt != m_revision) {
            QSet<QString> data;
            for (const auto &[id, record] : m_records) {
                if (record.*flag)
                    data.insert(id);
            }
            view.data = std::move(data);
            view.builtAt = m_revision;
        }
        return view.data;
    }

private:
    std::map<QString, Record> m_records;
    quint64 m_revision = 0;
};

} // namespace quillo
