#include "firmware/FirmwareRecords.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace quillo {

namespace {

[[noreturn]] void refuse(const QString &what)
{
    throw FirmwareRecordsFormatError(what.toStdString());
}

// Reads the members of one object by the format's rules: a missing member or a null may be
// absent only where the caller allows it; a member of the wrong type refuses the whole file.
class Reader
{
public:
    explicit Reader(const QJsonObject &object) : m_object(object) {}

    QJsonValue present(QLatin1String key) const
    {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined() || value.isNull())
            refuse(QStringLiteral("missing \"%1\"").arg(key));
        return value;
    }

    std::optional<QJsonValue> optional(QLatin1String key) const
    {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        return value;
    }

    static QString string(const QJsonValue &value, QLatin1String key)
    {
        if (!value.isString())
            refuse(QStringLiteral("\"%1\" is not text").arg(key));
        return value.toString();
    }

    static qint64 integer(const QJsonValue &value, QLatin1String key)
    {
        const double number = value.toDouble();
        if (!value.isDouble() || std::trunc(number) != number || std::abs(number) > 9.0e15)
            refuse(QStringLiteral("\"%1\" is not an integer").arg(key));
        return static_cast<qint64>(number);
    }

    static bool boolean(const QJsonValue &value, QLatin1String key)
    {
        if (!value.isBool())
            refuse(QStringLiteral("\"%1\" is not a boolean").arg(key));
        return value.toBool();
    }

    static QJsonObject object(const QJsonValue &value, QLatin1String key)
    {
        if (!value.isObject())
            refuse(QStringLiteral("\"%1\" is not an object").arg(key));
        return value.toObject();
    }

    static QJsonArray array(const QJsonValue &value, QLatin1String key)
    {
        if (!value.isArray())
            refuse(QStringLiteral("\"%1\" is not a list").arg(key));
        return value.toArray();
    }

    static QStringList strings(const QJsonValue &value, QLatin1String key)
    {
        QStringList list;
        for (const QJsonValue item : array(value, key))
            list.append(string(item, key));
        return list;
    }

    static QDateTime date(const QJsonValue &value, QLatin1String key)
    {
        const std::optional<QDateTime> date = firmwareDateFromText(string(value, key));
        if (!date)
            refuse(QStringLiteral("\"%1\" is not a date").arg(key));
        return *date;
    }

    static FirmwareVersion version(const QJsonValue &value, QLatin1String key)
    {
        const QString text = string(value, key);
        const std::optional<FirmwareVersion> version = FirmwareVersion::fromCoded(text);
        if (!version)
            refuse(text);
        return *version;
    }

    QString string(QLatin1String key) const { return string(present(key), key); }
    qint64 integer(QLatin1String key) const { return integer(present(key), key); }
    FirmwareVersion version(QLatin1String key) const { return version(present(key), key); }

    std::optional<QString> optionalString(QLatin1String key) const
    {
        const std::optional<QJsonValue> value = optional(key);
        if (!value)
            return std::nullopt;
        return string(*value, key);
    }

private:
    QJsonObject m_object;
};

template <typename T> QList<T> records(const QJsonValue &value, QLatin1String key)
{
    QList<T> list;
    for (const QJsonValue item : Reader::array(value, key))
        list.append(T::fromJson(Reader::object(item, key)));
    return list;
}

template <typename T> QJsonArray recordsJson(const QList<T> &list)
{
    QJsonArray array;
    for (const T &item : list)
        array.append(item.toJson());
    return array;
}

constexpr QLatin1String operator""_k(const char *text, std::size_t size)
{
    return QLatin1String(text, static_cast<qsizetype>(size));
}

} // namespace

QString firmwareDateText(const QDateTime &date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + u'Z';
}

std::optional<QDateTime> firmwareDateFromText(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(Z|[+-]\d{2}:\d{2})$)"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}

QJsonObject FirmwareRelease::toJson() const
{
    return {{"commit"_k, commit},         {"version"_k, version.description()},
            {"zipBlobSHA"_k, zipBlobSHA}, {"zipSize"_k, zipSize},
            {"eulaText"_k, eulaText},     {"eulaSHA256"_k, eulaSHA256}};
}

FirmwareRelease FirmwareRelease::fromJson(const QJsonObject &object)
{
    const Reader r(object);
    return {r.string("commit"_k),   r.version("version"_k), r.string("zipBlobSHA"_k),
            r.integer("zipSize"_k), r.string("eulaText"_k), r.string("eulaSHA256"_k)};
}

QJsonObject StagedFirmware::toJson() const
{
    QJsonObject binsJson;
    for (auto bin = bins.cbegin(); bin != bins.cend(); ++bin)
        binsJson.insert(
            bin.key(),
            QJsonObject{{"name"_k, bin->name}, {"sha256"_k, bin->sha256}, {"size"_k, bin->size}});
    return {
        {"commit"_k, commit},         {"blobSHA"_k, blobSHA}, {"version"_k, version.description()},
        {"folderName"_k, folderName}, {"bins"_k, binsJson},   {"eulaText"_k, eulaText},
        {"eulaSHA256"_k, eulaSHA256}};
}

StagedFirmware StagedFirmware::fromJson(const QJsonObject &object)
{
    const Reader r(object);
    StagedFirmware staged;
    staged.commit = r.string("commit"_k);
    staged.blobSHA = r.string("blobSHA"_k);
    staged.version = r.version("version"_k);
    staged.folderName = r.string("folderName"_k);
    const QJsonObject bins = Reader::object(r.present("bins"_k), "bins"_k);
    for (auto bin = bins.constBegin(); bin != bins.constEnd(); ++bin) {
        if (bin.key() != QLatin1String("MODEL01") && bin.key() != QLatin1String("MODEL02"))
            refuse(QStringLiteral("unknown model %1").arg(bin.key()));
        const Reader b(Reader::object(bin.value(), "bins"_k));
        staged.bins.insert(bin.key(),
                           {b.string("name"_k), b.string("sha256"_k), b.integer("size"_k)});
    }
    staged.eulaText = r.string("eulaText"_k);
    staged.eulaSHA256 = r.string("eulaSHA256"_k);
    return staged;
}

QJsonObject FirmwareDeviceRecord::toJson() const
{
    QJsonObject object{{"hardwareID"_k, hardwareID},
                       {"firmware"_k, firmware},
                       {"lastSeen"_k, firmwareDateText(lastSeen)},
                       {"volumeUUIDs"_k, QJsonArray::fromStringList(volumeUUIDs)}};
    if (serialNumber)
        object.insert("serialNumber"_k, *serialNumber);
    return object;
}

FirmwareDeviceRecord FirmwareDeviceRecord::fromJson(const QJsonObject &object)
{
    const Reader r(object);
    FirmwareDeviceRecord device;
    device.serialNumber = r.optionalString("serialNumber"_k);
    const qint64 hardwareID = r.integer("hardwareID"_k);
    if (hardwareID < 0 || hardwareID > 255)
        refuse(QStringLiteral("hardware id out of range"));
    device.hardwareID = static_cast<int>(hardwareID);
    device.firmware = r.string("firmware"_k);
    device.lastSeen = Reader::date(r.present("lastSeen"_k), "lastSeen"_k);
    device.volumeUUIDs = Reader::strings(r.present("volumeUUIDs"_k), "volumeUUIDs"_k);
    return device;
}

QJsonObject FirmwareCardFile::toJson() const
{
    QJsonObject object{
        {"name"_k, name}, {"sha256"_k, sha256}, {"version"_k, version.description()}};
    if (reportedAtCopy)
        object.insert("reportedAtCopy"_k, *reportedAtCopy);
    return object;
}

FirmwareCardFile FirmwareCardFile::fromJson(const QJsonObject &object)
{
    const Reader r(object);
    return {r.string("name"_k), r.string("sha256"_k), r.version("version"_k),
            r.optionalString("reportedAtCopy"_k)};
}

QJsonObject FirmwareJournalEntry::toJson() const
{
    return {{"volumeUUID"_k, volumeUUID}, {"tempName"_k, tempName}};
}

FirmwareJournalEntry FirmwareJournalEntry::fromJson(const QJsonObject &object)
{
    const Reader r(object);
    return {r.string("volumeUUID"_k), r.string("tempName"_k)};
}

QJsonObject FirmwareContents::toJson() const
{
    QJsonObject cardFilesJson;
    for (auto files = cardFiles.cbegin(); files != cardFiles.cend(); ++files)
        cardFilesJson.insert(files.key(), recordsJson(*files));
    QJsonObject object{{"version"_k, version},
                       {"devices"_k, recordsJson(devices)},
                       {"acceptedEULASHA256"_k, QJsonArray::fromStringList(acceptedEULASHA256)},
                       {"lastCheckFailed"_k, lastCheckFailed},
                       {"dismissedBlobs"_k, QJsonArray::fromStringList(dismissedBlobs)},
                       {"keptCards"_k, QJsonArray::fromStringList(keptCards)},
                       {"cardFiles"_k, cardFilesJson},
                       {"journal"_k, recordsJson(journal)}};
    if (lastCheck)
        object.insert("lastCheck"_k, firmwareDateText(*lastCheck));
    if (etag)
        object.insert("etag"_k, *etag);
    if (release)
        object.insert("release"_k, release->toJson());
    if (staged)
        object.insert("staged"_k, staged->toJson());
    return object;
}

FirmwareContents FirmwareContents::fromJson(const QJsonObject &object)
{
    const Reader r(object);
    FirmwareContents contents;
    const qint64 version = r.integer("version"_k);
    if (version < std::numeric_limits<int>::min() || version > std::numeric_limits<int>::max())
        refuse(QStringLiteral("version out of range"));
    contents.version = static_cast<int>(version);
    if (const auto value = r.optional("devices"_k))
        contents.devices = records<FirmwareDeviceRecord>(*value, "devices"_k);
    if (const auto value = r.optional("acceptedEULASHA256"_k))
        contents.acceptedEULASHA256 = Reader::strings(*value, "acceptedEULASHA256"_k);
    if (const auto value = r.optional("lastCheck"_k))
        contents.lastCheck = Reader::date(*value, "lastCheck"_k);
    if (const auto value = r.optional("lastCheckFailed"_k))
        contents.lastCheckFailed = Reader::boolean(*value, "lastCheckFailed"_k);
    contents.etag = r.optionalString("etag"_k);
    if (const auto value = r.optional("release"_k))
        contents.release = FirmwareRelease::fromJson(Reader::object(*value, "release"_k));
    if (const auto value = r.optional("staged"_k))
        contents.staged = StagedFirmware::fromJson(Reader::object(*value, "staged"_k));
    if (const auto value = r.optional("dismissedBlobs"_k))
        contents.dismissedBlobs = Reader::strings(*value, "dismissedBlobs"_k);
    if (const auto value = r.optional("keptCards"_k))
        contents.keptCards = Reader::strings(*value, "keptCards"_k);
    if (const auto value = r.optional("cardFiles"_k)) {
        const QJsonObject map = Reader::object(*value, "cardFiles"_k);
        for (auto files = map.constBegin(); files != map.constEnd(); ++files)
            contents.cardFiles.insert(files.key(),
                                      records<FirmwareCardFile>(files.value(), "cardFiles"_k));
    }
    if (const auto value = r.optional("journal"_k))
        contents.journal = records<FirmwareJournalEntry>(*value, "journal"_k);
    return contents;
}

} // namespace quillo
