#pragma once

#include "platform/SoundPlayer.h"
#include "platform/UserNotifier.h"

#include <QList>
#include <QStringList>

#include <mutex>
#include <utility>

namespace quillo::test {

// A notifier and a sound player for models under test: both say nothing and keep what they
// were asked for, from any thread.
class SilentNotifier : public UserNotifier
{
public:
    void post(const QString &title, const QString &body) override
    {
        const std::lock_guard guard(m_mutex);
        m_posted.append({title, body});
    }
    QList<std::pair<QString, QString>> all() const
    {
        const std::lock_guard guard(m_mutex);
        return m_posted;
    }

private:
    mutable std::mutex m_mutex;
    QList<std::pair<QString, QString>> m_posted;
};

class SilentSounds : public SoundPlayer
{
public:
    void play(const QString &name) override
    {
        const std::lock_guard guard(m_mutex);
        m_played.append(name);
    }
    QStringList all() const
    {
        const std::lock_guard guard(m_mutex);
        return m_played;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_played;
};

} // namespace quillo::test
