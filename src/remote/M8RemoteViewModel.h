#pragma once

#include "remote/M8AudioMonitor.h"
#include "remote/M8RemoteRecords.h"

#include <QObject>

#include <optional>

namespace quillo {

class AppSettings;
class BackupViewModel;

// REMOTE mode as the application sees it (GUI thread). Idle until the remote link is built: no
// M8, nothing to connect.
class M8RemoteViewModel : public QObject
{
    Q_OBJECT

public:
    M8RemoteViewModel(BackupViewModel &backup, AppSettings &settings, QObject *parent = nullptr);

    AppSettings &settings() const { return m_settings; }
    M8AudioMonitor &audioMonitor() { return m_audioMonitor; }

    const M8RemoteState &state() const { return m_state; }
    const std::optional<M8Identity> &identity() const { return m_identity; }
    const std::optional<M8MountedCard> &mountedCard() const { return m_mountedCard; }
    const M8AudioStatus &audio() const { return m_audio; }
    // Whether "Connect to M8" may be chosen (the menu state).
    bool canConnect() const { return m_canConnect; }

    // Only the first call in a run has an effect.
    void startWatching();
    void connect();
    void releaseAllKeys();
    void stop();

Q_SIGNALS:
    void stateChanged();
    void identityChanged(const std::optional<quillo::M8Identity> &identity);
    void mountedCardChanged(const std::optional<quillo::M8MountedCard> &card);
    void audioChanged();
    void canConnectChanged(bool canConnect);

private:
    BackupViewModel &m_backup;
    AppSettings &m_settings;
    M8AudioMonitor m_audioMonitor;
    M8RemoteState m_state;
    std::optional<M8Identity> m_identity;
    std::optional<M8MountedCard> m_mountedCard;
    M8AudioStatus m_audio;
    bool m_canConnect = false;
    bool m_watching = false;
};

} // namespace quillo
