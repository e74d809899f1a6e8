#include "firmware/FirmwareStore.h"

#include "core/FileOps.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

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

void FirmwareStore::persist()
{
    if (!m_loadError) {
        try {
            save();
            m_saveError.reset();
        } catch (const std::exception &) {
            m_saveError = kCouldNotSave;
        }
    }
    Q_EMIT changed();
}

void FirmwareStore::recordDevice(const M8Identity &identity, const QDateTime &date)
{
    auto found = std::find_if(m_contents.devices.begin(), m_contents.devices.end(),
                              [&](const FirmwareDeviceRecord &device) {
                                  return sameSerial(device.serialNumber, identity.serialNumber);
                              });
    if (found != m_contents.devices.end()) {
        found->hardwareID = identity.hardwareID;
        found->firmware = identity.firmware;
        found->lastSeen = date;
    } else {
        m_contents.devices.append(
            {identity.serialNumber, identity.hardwareID, identity.firmware, date, {}});
    }
    persist();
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
    for (FirmwareDeviceRecord &candidate : m_contents.devices) {
        if (sameSerial(candidate.serialNumber, device.serialNumber)) {
            if (!candidate.volumeUUIDs.contains(volumeUUID))
                candidate.volumeUUIDs.append(volumeUUID);
            break;
        }
    }
    persist();
}

void FirmwareStore::recordCheck(const std::optional<FirmwareRelease> &release,
                                const std::optional<QString> &etag, const QDateTime &date)
{
    m_contents.lastCheck = date;
    m_contents.lastCheckFailed = !release.has_value();
    if (release) {
        m_contents.release = release;
        m_contents.etag = etag;
    }
    persist();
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
    m_contents.keptCards.append(entry);
    persist();
    return true;
}

void FirmwareStore::dismissBlob(const QString &zipBlobSHA)
{
    if (!m_contents.dismissedBlobs.contains(zipBlobSHA))
        m_contents.dismissedBlobs.append(zipBlobSHA);
    persist();
}

void FirmwareStore::undismissBlob(const QString &zipBlobSHA)
{
    if (!m_contents.dismissedBlobs.contains(zipBlobSHA))
        return;
    m_contents.dismissedBlobs.removeAll(zipBlobSHA);
    persist();
}

void FirmwareStore::acceptEULA(const QString &sha256)
{
    if (!m_contents.acceptedEULASHA256.contains(sha256))
        m_contents.acceptedEULASHA256.append(sha256);
    persist();
}

void FirmwareStore::setStaged(const std::optional<StagedFirmware> &staged)
{
    m_contents.staged = staged;
    persist();
}

void FirmwareStore::recordCardFile(const FirmwareCardFile &file, const QString &volumeUUID)
{
    QList<FirmwareCardFile> &files = m_contents.cardFiles[volumeUUID];
    files.removeIf([&](const FirmwareCardFile &old) { return old.name == file.name; });
    files.append(file);
    persist();
}

void FirmwareStore::removeCardFile(const QString &name, const QString &volumeUUID)
{
    const auto files = m_contents.cardFiles.find(volumeUUID);
    if (files != m_contents.cardFiles.end()) {
        files->removeIf([&](const FirmwareCardFile &old) { return old.name == name; });
        if (files->isEmpty())
            m_contents.cardFiles.erase(files);
    }
    persist();
}

QStringList FirmwareStore::journalTempNames(const QString &volumeUUID) const
{
    QStringList names;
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
    m_contents.journal.append({volumeUUID, tempName});
    try {
        save();
    } catch (...) {
        // The writer creates no file under a name that is not durably journalled, so an entry
        // that could not be saved is not kept either.
        m_contents.journal.removeLast();
        throw;
    }
    Q_EMIT changed();
}

void FirmwareStore::removeJournal(const QString &volumeUUID, const QString &tempName)
{
    m_contents.journal.removeIf([&](const FirmwareJournalEntry &entry) {
        return entry.volumeUUID == volumeUUID && entry.tempName == tempName;
    });
    persist();
}

} // namespace quillo
