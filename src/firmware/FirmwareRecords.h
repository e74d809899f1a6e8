#pragma once

#include "firmware/FirmwareVersion.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <stdexcept>

namespace quillo {

// The records kept in "firmware.json", as plain values (any thread). Each converts to and from
// its JSON object; fromJson throws FirmwareRecordsFormatError for anything the format refuses.

// The newest release a check found.
struct FirmwareRelease {
    QString commit;
    FirmwareVersion version;
    QString zipBlobSHA;
    qint64 zipSize = 0;
    QString eulaText;
    QString eulaSHA256;

    QJsonObject toJson() const;
    static FirmwareRelease fromJson(const QJsonObject &object);
    friend bool operator==(const FirmwareRelease &, const FirmwareRelease &) = default;
};

// A downloaded, verified and unpacked release. `bins` is keyed by "MODEL01" / "MODEL02".
struct StagedFirmware {
    struct Bin {
        QString name;
        QString sha256;
        qint64 size = 0;
        friend bool operator==(const Bin &, const Bin &) = default;
    };

    QString commit;
    QString blobSHA;
    FirmwareVersion version;
    QString folderName;
    QMap<QString, Bin> bins;
    QString eulaText;
    QString eulaSHA256;

    // The file of that model, if the release has one.
    std::optional<Bin> bin(FirmwareModel model) const
    {
        const auto found = bins.constFind(firmwareModelRawValue(model));
        return found == bins.cend() ? std::nullopt : std::optional(*found);
    }

    QJsonObject toJson() const;
    static StagedFirmware fromJson(const QJsonObject &object);
    friend bool operator==(const StagedFirmware &, const StagedFirmware &) = default;
};

struct FirmwareDeviceRecord {
    std::optional<QString> serialNumber;
    int hardwareID = 0; // 0 to 255
    QString firmware;   // as the device reported it
    QDateTime lastSeen;
    QStringList volumeUUIDs;

    QJsonObject toJson() const;
    static FirmwareDeviceRecord fromJson(const QJsonObject &object);
    friend bool operator==(const FirmwareDeviceRecord &, const FirmwareDeviceRecord &) = default;
};

// A firmware file this program copied to a card.
struct FirmwareCardFile {
    QString name;
    QString sha256;
    FirmwareVersion version;
    std::optional<QString> reportedAtCopy;

    QJsonObject toJson() const;
    static FirmwareCardFile fromJson(const QJsonObject &object);
    friend bool operator==(const FirmwareCardFile &, const FirmwareCardFile &) = default;
};

// A temporary file the card writer made, or may have left, on a card.
struct FirmwareJournalEntry {
    QString volumeUUID;
    QString tempName;

    QJsonObject toJson() const;
    static FirmwareJournalEntry fromJson(const QJsonObject &object);
    friend bool operator==(const FirmwareJournalEntry &, const FirmwareJournalEntry &) = default;
};

// Everything in "firmware.json". Absent optionals are left out of the file; dates are written
// as UTC "2025-03-01T12:00:00Z" and read only in RFC 3339 form without fractional seconds.
struct FirmwareContents {
    static constexpr int kCurrentVersion = 1;

    int version = kCurrentVersion;
    QList<FirmwareDeviceRecord> devices;
    QStringList acceptedEULASHA256;
    std::optional<QDateTime> lastCheck;
    bool lastCheckFailed = false;
    std::optional<QString> etag;
    std::optional<FirmwareRelease> release;
    std::optional<StagedFirmware> staged;
    QStringList dismissedBlobs;
    QStringList keptCards;
    QMap<QString, QList<FirmwareCardFile>> cardFiles;
    QList<FirmwareJournalEntry> journal;

    QJsonObject toJson() const;
    static FirmwareContents fromJson(const QJsonObject &object);
    friend bool operator==(const FirmwareContents &, const FirmwareContents &) = default;
};

class FirmwareRecordsFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The date forms of the records.
QString firmwareDateText(const QDateTime &date);
std::optional<QDateTime> firmwareDateFromText(const QString &text);

} // namespace quillo
