#pragma once

#include "cards/M8DeviceRecords.h"
#include "firmware/FirmwareRecords.h"

#include <QObject>

#include <functional>
#include <mutex>
#include <optional>

namespace quillo {

// The firmware records of the program: "firmware.json" in one folder, loaded once at creation
// and written through after every change (GUI thread). While the file could not be read, or was
// written by a newer program, nothing is saved and the records live in memory only.
// The journal is the exception: the card writer's worker keeps it, so its three calls may come
// from any thread and save there before they return; its entries are read through
// journalTempNames() only, and `changed()` always comes on the store's thread.
class FirmwareStore : public QObject
{
    Q_OBJECT

public:
    static inline const QString kCouldNotRead =
        QStringLiteral("FIRMWARE RECORDS COULD NOT BE READ");
    static inline const QString kFromNewer =
        QStringLiteral("FIRMWARE RECORDS ARE FROM A NEWER QUILLO");
    static inline const QString kCouldNotSave =
        QStringLiteral("FIRMWARE RECORDS COULD NOT BE SAVED");

    explicit FirmwareStore(QString folder, QObject *parent = nullptr);

    // The one store of the process, over $XDG_DATA_HOME/Quillo (default ~/.local/share/Quillo),
    // made on first use.
    static FirmwareStore &shared();
    static QString defaultFolder();

    const QString &folder() const { return m_folder; }
    const FirmwareContents &contents() const { return m_contents; }
    const std::optional<QString> &loadError() const { return m_loadError; }
    const std::optional<QString> &saveError() const { return m_saveError; }

    // Updates the device with the identity's serial number (two absent ones match), else adds one.
    void recordDevice(const M8Identity &identity, const QDateTime &date);
    // By serial number when the card has one; else the one device listing its volume.
    std::optional<FirmwareDeviceRecord> deviceRecord(const M8MountedCard &card) const;
    void linkVolume(const QString &volumeUUID, const FirmwareDeviceRecord &device);
    // A finished check; without a release it failed and the previous release and tag stay.
    void recordCheck(const std::optional<FirmwareRelease> &release,
                     const std::optional<QString> &etag, const QDateTime &date);
    QList<FirmwareCardFile> cardFilesForVolume(const QString &volumeUUID) const;
    // True when "<cardID>|<zipBlobSHA>" was not kept yet.
    bool keepCard(const QString &cardID, const QString &zipBlobSHA);
    void dismissBlob(const QString &zipBlobSHA);
    void undismissBlob(const QString &zipBlobSHA);
    void acceptEULA(const QString &sha256);
    void setStaged(const std::optional<StagedFirmware> &staged);
    void recordCardFile(const FirmwareCardFile &file, const QString &volumeUUID);
    void removeCardFile(const QString &name, const QString &volumeUUID);
    QStringList journalTempNames(const QString &volumeUUID) const;
    // Saves at once; throws std::system_error when it cannot (EACCES while read-only).
    void appendJournal(const QString &volumeUUID, const QString &tempName);
    void removeJournal(const QString &volumeUUID, const QString &tempName);

Q_SIGNALS:
    // After every change of the records or of the error texts.
    void changed();

private:
    void load();
    // Throws std::system_error or std::runtime_error. Under `m_lock`.
    void save() const;
    // Changes the records and saves them under `m_lock`, then announces it.
    void update(const std::function<void(FirmwareContents &)> &change);
    // On the store's thread: notes whether the save went through (when one was tried), then
    // emits `changed()`.
    void announce(std::optional<bool> saved);

    QString m_folder;
    // Held while the records change and while they are saved; the GUI thread reads all but the
    // journal without it, as only it changes them.
    mutable std::mutex m_lock;
    FirmwareContents m_contents;
    std::optional<QString> m_loadError;
    std::optional<QString> m_saveError;
};

} // namespace quillo
