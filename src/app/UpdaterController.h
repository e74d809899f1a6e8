#pragma once

#include <QObject>

namespace quillo {

class AppSettings;

// The update front-end: checks a feed for a newer version and offers it as a link. Installs
// nothing.
class UpdaterController : public QObject
{
    Q_OBJECT

public:
    explicit UpdaterController(AppSettings &settings, QObject *parent = nullptr);

    bool canCheckForUpdates() const { return m_canCheck; }
    bool automaticallyChecksForUpdates() const { return m_automatic; }
    void setAutomaticChecks(bool on);
    // Starts a check for a new version and tells the user the outcome.
    void checkAction();

Q_SIGNALS:
    void canCheckForUpdatesChanged(bool canCheck);
    void automaticallyChecksForUpdatesChanged(bool on);

private:
    AppSettings &m_settings;
    bool m_canCheck = false;
    bool m_automatic = false;
};

} // namespace quillo
