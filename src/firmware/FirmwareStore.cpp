#include "firmware/FirmwareStore.h"

#include "core/FileOps.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QThread>

#include <cerrno>
#include <system_error>

namespace quillo {

namespace {

const QString kFileName = QStringLiteral("firmware.json");
// Far above what the records of every release take.
constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

bool sameSerial(const std::optional<QString> &a, const std::optional<QString> &b)
{
    return a == b;
}

} // namespace

FirmwareStore::FirmwareStore(QString folder, QObject *parent)
    : QObject(parent), m_folder(std::move(folder))
{
    load();
}

QString FirmwareStore::defaultFolder()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(dataHome) + QStringLiteral("/Quillo");
}

FirmwareStore &FirmwareStore::shared()
{
    static FirmwareStore *const store = new FirmwareStore(defaultFolder());
    return *store;
}

void FirmwareStore::load()
{
    const FileOps::SmallFile file =
        FileOps::readSmallRegularFile(m_folder + u'/' + kFileName, kMaxFileBytes);
    // No records yet, also where the folder cannot exist.
    if (file.error == std::errc::no_such_file_or_directory ||
        file.error == std::errc::not_a_directory)
        return;
    if (!file) {
        m_loadError = kCouldNotRead;
        return;
    }
    const QByteArray &bytes = file.bytes;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    const QJsonValue version = document.object().value(QLatin1String("version"));
    if (parseError.error != QJsonParseError::NoError || !document.isObject() ||
        !version.isDouble() || version.toDouble() != static_cast<double>(version.toInteger())) {
        m_loadError = kCouldNotRead;
        return;
    }
    if (version.toInteger() > FirmwareContents::kCurrentVersion) {
        m_loadError = kFromNewer;
        return;
    }
    try {
        m_contents = FirmwareContents::fromJson(document.object());
    } catch (const FirmwareRecordsFormatError &) {
        m_loadError = kCouldNotRead;
    }
}

void FirmwareStore::save() const
{
    if (!QDir().mkpath(m_folder))
        throw std::system_error(errno ? errno : EIO, std::generic_category(), "mkdir");
    QSaveFile file(m_folder + u'/' + kFileName);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(file.errorString().toStdString());
    file.write(QJsonDocument(m_contents.toJson()).toJson(QJsonDocument::Indented));
    if (!file.commit())
        throw std::runtime_error(file.errorString().toStdString());
    // The new name on the drive too: the card writer relies on a saved journal entry.
    FileOps::syncToDisk(m_folder, FileOps::SyncScope::item);
}

void FirmwareStore::update(const std::function<void(FirmwareContents &)> &change)
{
    std::optional<bool> saved;
    {
        const std::lock_guard hold(m_lock);
        change(m_contents);
        if (!m_loadError) {
            try {
                save();
                saved = true;
            } catch (const std::exception &) {
                saved = false;
            }
        }
    }
    announce(saved);
}

void FirmwareStore::announce(std::optional<bool> saved)
{
    auto apply = [this, saved] {
        if (saved)
            m_saveError = *saved ? std::nullopt : std::optional(kCouldNotSave);
        Q_EMIT changed();
    };
    if (QThread::currentThread() == thread())
        apply();
    else
        QMetaObject::invokeMethod(this, apply, Qt::QueuedConnection);
}

void FirmwareStore::recordDevice(const M8Identity &identity, const QDateTime &date)
{
    update([&](FirmwareContents &contents) {
        auto found = std::find_if(contents.devices.begin(), contents.devices.end(),
                                  [&](const FirmwareDeviceRecord &device) {
                                      return sameSerial(device.serialNumber, identity.serialNumber);
                                  });
        if (found != contents.devices.end()) {
            found->hardwareID = identity.hardwareID;
            found->firmware = identity.firmware;
            found->lastSeen = date;
        } else {
            contents.devices.append(
                {identity.serialNumber, identity.hardwareID, identity.firmware, date, {}});
        }
    });
}

std::optional<FirmwareDeviceRecord> FirmwareStore::deviceRecord(const M8MountedCard &card) const
{
    if (card.serialNumber) {
        for (const FirmwareDeviceRecord &device : m_contents.devices) {
            if (device.serialNumber && *device.serialNumber == *card.serialNumber)
                return device;
        }
        return std::nullopt;
    }
    std::optional<FirmwareDeviceRecord> match;
    for (const FirmwareDeviceRecord &device : m_contents.devices) {
        if (!device.volumeUUIDs.contains(card.volumeUUID))
            continue;
        if (match)
            return std::nullopt;
        match = device;
    }
    return match;
}

void FirmwareStore::linkVolume(const QString &volumeUUID, const FirmwareDeviceRecord &device)
{
    update([&](FirmwareContents &contents) {
        for (FirmwareDeviceRecord &candidate : contents.devices) {
            if (sameSerial(candidate.serialNumber, device.serialNumber)) {
                if (!candidate.volumeUUIDs.contains(volumeUUID))
                    candidate.volumeUUIDs.append(volumeUUID);
                break;
            }
        }
    });
}

void FirmwareStore::recordCheck(const std::optional<FirmwareRelease> &release,
                                const std::optional<QString> &etag, const QDateTime &date)
{
    update([&](FirmwareContents &contents) {
        contents.lastCheck = date;
        contents.lastCheckFailed = !release.has_value();
        if (release) {
            contents.release = release;
            contents.etag = etag;
        }
    });
}

QList<FirmwareCardFile> FirmwareStore::cardFilesForVolume(const QString &volumeUUID) const
{
    return m_contents.cardFiles.value(volumeUUID);
}

bool FirmwareStore::keepCard(const QString &cardID, const QString &zipBlobSHA)
{
    const QString entry = cardID + u'|' + zipBlobSHA;
    if (m_contents.keptCards.contains(entry))
        return false;
    update([&](FirmwareContents &contents) { contents.keptCards.append(entry); });
    return true;
}

void FirmwareStore::dismissBlob(const QString &zipBlobSHA)
{
    update([&](FirmwareContents &contents) {
        if (!contents.dismissedBlobs.contains(zipBlobSHA))
            contents.dismissedBlobs.append(zipBlobSHA);
    });
}

void FirmwareStore::undismissBlob(const QString &zipBlobSHA)
{
    if (!m_contents.dismissedBlobs.contains(zipBlobSHA))
        return;
    update([&](FirmwareContents &contents) { contents.dismissedBlobs.removeAll(zipBlobSHA); });
}

void FirmwareStore::acceptEULA(const QString &sha256)
{
    update([&](FirmwareContents &contents) {
        if (!contents.acceptedEULASHA256.contains(sha256))
            contents.acceptedEULASHA256.append(sha256);
    });
}

void FirmwareStore::setStaged(const std::optional<StagedFirmware> &staged)
{
    update([&](FirmwareContents &contents) { contents.staged = staged; });
}

void FirmwareStore::recordCardFile(const FirmwareCardFile &file, const QString &volumeUUID)
{
    update([&](FirmwareContents &contents) {
        QList<FirmwareCardFile> &files = contents.cardFiles[volumeUUID];
        files.removeIf([&](const FirmwareCardFile &old) { return old.name == file.name; });
        files.append(file);
    });
}

void FirmwareStore::removeCardFile(const QString &name, const QString &volumeUUID)
{
    update([&](FirmwareContents &contents) {
        const auto files = contents.cardFiles.find(volumeUUID);
        if (files != contents.cardFiles.end()) {
            files->removeIf([&](const FirmwareCardFile &old) { return old.name == name; });
            if (files->isEmpty())
                contents.cardFiles.erase(files);
        }
    });
}

QStringList FirmwareStore::journalTempNames(const QString &volumeUUID) const
{
    QStringList names;
    const std::lock_guard hold(m_lock);
    for (const FirmwareJournalEntry &entry : m_contents.journal) {
        if (entry.volumeUUID == volumeUUID)
            names.append(entry.tempName);
    }
    return names;
}

void FirmwareStore::appendJournal(const QString &volumeUUID, const QString &tempName)
{
    if (m_loadError)
        throw std::system_error(EACCES, std::generic_category(), "firmware records are read-only");
    {
        const std::lock_guard hold(m_lock);
        m_contents.journal.append({volumeUUID, tempName});
        try {
            save();
        } catch (...) {
            // The writer creates no file under a name that is not durably journalled, so an
            // entry that could not be saved is not kept either.
            m_contents.journal.removeLast();
            throw;
        }
    }
    announce(std::nullopt);
}

void FirmwareStore::removeJournal(const QString &volumeUUID, const QString &tempName)
{
    update([&](FirmwareContents &contents) {
        contents.journal.removeIf([&](const FirmwareJournalEntry &entry) {
            return entry.volumeUUID == volumeUUID && entry.tempName == tempName;
        });
    });
}

} // namespace quillo
