#pragma once

#include "cards/CardIdentityCheck.h"
#include "cards/M8DeviceRecords.h"
#include "core/Clock.h"
#include "core/ModelWorkers.h"
#include "core/SDCard.h"
#include "firmware/FirmwareCardWriter.h"
#include "firmware/FirmwareCatalog.h"
#include "firmware/FirmwareStore.h"

#include <QDateTime>
#include <QHash>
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
        QString binName;                        // ready, copied, alreadyOnCard, conflict, removeOld
        QString message;                        // failed
        bool highlightSave = false;             // copied: the device reported 6.6.0 or 6.6.1

        friend bool operator==(const Offer &, const Offer &) = default;
    };

    // The outcome of the last copy or removal on one card.
    struct CardStatus {
        enum class Kind { copied, alreadyOnCard, conflict, failed, copying, insufficientSpace };
        Kind kind = Kind::copying;
        QString text; // the file name, or the failure's message

        friend bool operator==(const CardStatus &, const CardStatus &) = default;
    };

    // The firmware line of a card's details.
    struct Row {
        QString reported;
        std::optional<FirmwareVersion> latest;
        bool checkFailed = false;
        bool letterUpdate = false;
        bool canGet = false;
        QStringList removable;

        friend bool operator==(const Row &, const Row &) = default;
    };

    // A licence to accept before the pending action runs.
    struct EULARequest {
        QString text;
        QString sha256;

        friend bool operator==(const EULARequest &, const EULARequest &) = default;
    };

    static inline const QString kCardBusy =
        QStringLiteral("CARD IS BUSY \u2014 TRY AGAIN WHEN IT IS FREE");
    static inline const QString kReadbackMismatch =
        QStringLiteral("THE CARD DID NOT READ BACK THE SAME \u2014 NOTHING WAS LEFT ON IT");
    static inline const QString kStagedFileDamaged =
        QStringLiteral("THE DOWNLOADED FIRMWARE IS DAMAGED \u2014 GET IT AGAIN");
    static inline const QString kTempLeftBehind =
        QStringLiteral("THE CARD WENT AWAY DURING THE COPY \u2014 A TEMPORARY FILE MAY BE LEFT "
                       "ON IT; QUILLO REMOVES IT THE NEXT TIME");
    static inline const QString kCardWentAway =
        QStringLiteral("THE CARD WENT AWAY OR CHANGED \u2014 NOTHING WAS LEFT ON IT");
    static inline const QString kDownloadFailed =
        QStringLiteral("DOWNLOAD FAILED \u2014 TRY LATER");

    struct Services {
        Clock *clock = nullptr; // Clock::steady(): the hourly schedule
        Now now;                // the current date
    };

    FirmwareViewModel(FirmwareStore &store, CardRegistry &cards, AppSettings &settings,
                      std::shared_ptr<FirmwareCatalog> catalog,
                      std::shared_ptr<FirmwareCardWriter> writer, Services services,
                      QObject *parent = nullptr);
    ~FirmwareViewModel() override;

    FirmwareStore &store() const { return m_store; }
    CardRegistry &cards() const { return m_cards; }
    AppSettings &settings() const { return m_settings; }
    const std::optional<M8MountedCard> &mountedCard() const { return m_mountedCard; }
    const std::optional<double> &downloadProgress() const { return m_downloadProgress; }
    bool isChecking() const { return m_isChecking; }
    const QSet<QString> &keptAfterBackup() const { return m_keptAfterBackup; }
    const QHash<QString, CardStatus> &cardStatus() const { return m_cardStatus; }
    const std::optional<EULARequest> &eulaRequest() const { return m_eulaRequest; }
    bool hasPendingAfterEULA() const { return bool(m_pendingAfterEULA); }
    // Where downloads are staged: "Firmware" in the records' folder.
    QString stagingFolder() const;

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
    // The firmware line of `card`; nothing shows no line.
    std::optional<Row> row(const SDCard &card) const;
    // The backup model's hook: true keeps `card` mounted after its backup, once per release.
    bool keepCardForFirmware(const SDCard &card);

    // ---- actions (each returns at once; work runs on workers) ------------------------------
    // Gets the known release: asks for its licence first unless accepted before.
    void getFirmware();
    // One download at a time for the whole application.
    void startDownload(const FirmwareRelease &release);
    void cancelDownload();
    bool isDownloading() const { return m_downloadProgress.has_value(); }
    // Turns the known release down and forgets the kept cards.
    void dismissRelease();
    // Copies the ready firmware file to the root of `card`, under its lease.
    void copyToCard(const SDCard &card);
    // Removes a file that was copied to `card` earlier, when it is still the same file.
    void removeFile(const QString &name, const SDCard &card);
    // The card has changes since its last backup, or none.
    bool needsBackupFirst(const SDCard &card) const;
    // The licence is accepted: recorded, then the pending action runs once.
    void acceptEULA();
    // The licence is declined (or its sheet closed): the pending action is dropped.
    void declineEULA();
    // The banner is done with the card's outcome.
    void clearCardStatus(const QString &cardID);
    void forgetKeptCard(const QString &cardID);

Q_SIGNALS:
    void changed();
    void mountedCardChanged();
    void isCheckingChanged();
    void eulaRequestChanged();

private:
    struct CopyPlan {
        SDCard card;
        M8MountedCard mounted;
        StagedFirmware staged;
        StagedFirmware::Bin bin;
    };
    using CardWork = std::function<std::optional<CardStatus>(std::stop_token)>;
    // Gets what the work returned, when it returned (did not throw); on the GUI thread.
    using CardReturned = std::function<void(const std::optional<CardStatus> &)>;

    bool checkConditionsHold() const;
    void requestEULA(const QString &text, const QString &sha256, std::function<void()> action);
    void beginCopy(const CopyPlan &plan);
    // Runs `work` on a worker as the card's firmware task under its lease; every failure
    // becomes a status, which replaces the card's entry (nothing removes it). `returned` comes
    // first.
    void runCardTask(const SDCard &card, CardWork work, CardReturned returned);
    FirmwareJournalHooks journalHooks(const QString &volumeUUID) const;
    static FirmwareCardCheck cardCheck(const ConfirmIdentity &validate, const SDCard &card);
    void setCardStatus(const QString &cardID, const std::optional<CardStatus> &status);
    void scheduleNextCheck();
    void runCheck();

    FirmwareStore &m_store;
    CardRegistry &m_cards;
    AppSettings &m_settings;
    std::shared_ptr<FirmwareCatalog> m_catalog;
    std::shared_ptr<FirmwareCardWriter> m_writer;
    Clock &m_clock;
    Now m_now;
    ConfirmIdentity m_validate;
    std::optional<M8MountedCard> m_mountedCard;
    std::optional<double> m_downloadProgress;
    QSet<QString> m_keptAfterBackup;
    QHash<QString, CardStatus> m_cardStatus;
    std::optional<EULARequest> m_eulaRequest;
    std::function<void()> m_pendingAfterEULA;
    std::stop_source m_downloadStop{std::nostopstate};
    bool m_isChecking = false;
    bool m_started = false;
    Clock::CallId m_checkTimer = 0;
    ModelWorkers m_workers{this};
};

} // namespace quillo
