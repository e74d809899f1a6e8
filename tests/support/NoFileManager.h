#pragma once

#include "support/PrivateDBus.h"
#include "support/ScopedEnv.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace quillo::test {

// While this lives, nothing can open a folder: the session bus is one of its own with no file
// manager on it, and PATH holds no program the desktop opens folders with. Without a message
// bus, available() is false and whyNot() says why (the test skips). GUI thread.
class NoFileManager
{
public:
    NoFileManager() : m_bus(PrivateDBus::start(&m_whyNot))
    {
        if (!m_bus)
            return;
        m_session.emplace("DBUS_SESSION_BUS_ADDRESS", m_bus->address().toUtf8());
        // The desktop's openers are looked for on PATH: an empty folder holds none.
        m_path.emplace("PATH", QFile::encodeName(m_noPrograms.path()));
        m_desktop.emplace("XDG_CURRENT_DESKTOP", std::nullopt);
    }

    bool available() const { return m_bus != nullptr; }
    const QString &whyNot() const { return m_whyNot; }

private:
    QString m_whyNot;
    std::unique_ptr<PrivateDBus> m_bus;
    QTemporaryDir m_noPrograms;
    std::optional<ScopedEnv> m_session;
    std::optional<ScopedEnv> m_path;
    std::optional<ScopedEnv> m_desktop;
};

} // namespace quillo::test
