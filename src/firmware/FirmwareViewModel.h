#pragma once

#include "core/SDCard.h"
#include "remote/M8RemoteRecords.h"

#include <QObject>

#include <optional>

namespace quillo {

class AppSettings;
class BackupViewModel;

// The firmware side as the application shell sees it (GUI thread).
class FirmwareViewModel : public QObject
{
    Q_OBJECT

public:
    FirmwareViewModel(BackupViewModel &backup, AppSettings &settings, QObject *parent = nullptr);

    // Runs once per process: checks whether a firmware check is due, then again every hour.
    void start();
    bool isStarted() const { return m_started; }
    // Whether the backup model should keep `card` mounted after a backup for a firmware copy.
    bool keepCardForFirmware(const SDCard &card) const;
    void recordIdentifiedDevice(const M8Identity &identity);
    void noteMountedCard(const std::optional<M8MountedCard> &card);
    const std::optional<M8MountedCard> &mountedCard() const { return m_mountedCard; }

Q_SIGNALS:
    void changed();

private:
    BackupViewModel &m_backup;
    AppSettings &m_settings;
    std::optional<M8MountedCard> m_mountedCard;
    bool m_started = false;
};

} // namespace quillo
