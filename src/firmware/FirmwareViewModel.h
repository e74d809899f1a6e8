#pragma once

#include "backup/BackupOperation.h"
#include "cards/M8DeviceRecords.h"
#include "core/Clock.h"
#include "core/ModelWorkers.h"
#include "core/SDCard.h"
#include "firmware/FirmwareCardWriter.h"
#include "firmware/FirmwareCatalog.h"
#include "firmware/FirmwareStore.h"

#include <QDateTime>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace quillo {

class AppSettings;
class CardRegistry;

// The firmware side as the rest of the application sees it: what it knows of the connected M8
// and its card, the daily release check, and what a card is offered (GUI thread). The records
// store is its memory, the catalogue its only contact with the repository.
class FirmwareViewModel : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kCheckInterval{3600};
    static constexpr qint64 kCheckAgeSeconds = 86400;

    using Now = std::function<QDateTime()>;

    // What the banner offers for one card.
    struct Offer {
        enum class Kind {
            updateViaUSBFirst,
            available,
            downloading,
            ready,
            copied,
            alreadyOnCard,
            conflict,
            failed,
            removeOld,
            modelNotVerified,
            copying,
            insufficientSpace,
        };
        Kind kind = Kind::available;
        std::optional<FirmwareVersion> version; // latest / available / ready
        QString model;                          // "MODEL01" / "MODEL02": available, ready
        double fraction = 0;                    // downloading
        QString binName;                        // ready, removeOld

        friend bool operator==(const Offer &, const Offer &) = default;
    };

    struct Services {
        Clock *clock = nullptr; // Clock::steady(): the hourly schedule
        Now now;                // the current date
        BackupOperation::ConfirmIdentity validate;
    };

    FirmwareViewModel(FirmwareStore &store, CardRegistry &cards, AppSettings &settings,
                      std::shared_ptr<FirmwareCatalog> catalog,
                      std::shared_ptr<FirmwareCardWriter> writer, Services services,
                      QObject *parent = nullptr);
    ~FirmwareViewModel() override;

    FirmwareStore &store() const { return m_store; }
    const std::optional<M8MountedCard> &mountedCard() const { return m_mountedCard; }
    const std::optional<double> &downloadProgress() const { return m_downloadProgress; }
    bool isChecking() const { return m_isChecking; }
    const QSet<QString> &keptAfterBackup() const { return m_keptAfterBackup; }

    // Runs once per process: checks whether a release check is due, then again every hour.
    void start();
    bool isStarted() const { return m_started; }
    // Starts a release check when the setting is on, an M8 was ever recorded, none runs and the
    // last one is absent or at least a day old; returns at once.
    void checkIfDue();

    void recordIdentifiedDevice(const M8Identity &identity);
    void noteMountedCard(const std::optional<M8MountedCard> &card);
    // The records changed: so did the model.
    void forwardObjectWillChange();

    // What the banner offers `card`; nothing shows no banner.
    std::optional<Offer> offer(const SDCard &card) const;
    // The staged release, when all its files are still in place.
    std::optional<StagedFirmware> stagedIfComplete() const;
    bool isReleaseDismissed() const;
    // The recorded files on the volume that the device has outgrown.
    QList<FirmwareCardFile> removableFiles(const QString &volumeUUID,
                                           const FirmwareDeviceRecord &device) const;
    // The backup model's hook: true keeps `card` mounted after its backup, once per release.
    bool keepCardForFirmware(const SDCard &card);

Q_SIGNALS:
    void changed();
    void mountedCardChanged();
    void isCheckingChanged();

private:
    bool checkConditionsHold() const;
    void scheduleNextCheck();
    void runCheck();

    FirmwareStore &m_store;
    CardRegistry &m_cards;
    AppSettings &m_settings;
    std::shared_ptr<FirmwareCatalog> m_catalog;
    std::shared_ptr<FirmwareCardWriter> m_writer;
    Clock &m_clock;
    Now m_now;
    BackupOperation::ConfirmIdentity m_validate;
    std::optional<M8MountedCard> m_mountedCard;
    std::optional<double> m_downloadProgress;
    QSet<QString> m_keptAfterBackup;
    bool m_isChecking = false;
    bool m_started = false;
    Clock::CallId m_checkTimer = 0;
    ModelWorkers m_workers{this};
};

} // namespace quillo
