/*
 * Converts edit manifests between their structs and JSON text. Decoding parses the text, then goes
 * down from manifest to entry to nested record through small helpers that throw DecodingError at
 * the first field that is missing or has the wrong type, so a caller gets a complete value or
 * none. Encoding builds the objects from the inside out, throws EncodingError for numbers JSON
 * cannot hold, and escapes slashes only in the finished text. Optional fields without a value are
 * left out when writing and may be missing or null when reading.
 */
#include "edits/EditJson.h"

#include <QJsonArray>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QVariant>

#include <cmath>

namespace quillo::EditJson {
namespace {

// The record encoders below overload the public ones.
using EditJson::encode;

// Being noreturn, it lets a function that returns a value end in a call to it, as requiredRaw
// does.
[[noreturn]] void fail(const QString &text)
{
    throw DecodingError(text.toStdString());
}

QString keyText(const char *key)
{
    return QLatin1String(key);
}

// Undefined for a missing key and for null: both read as absent.
QJsonValue member(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isNull() ? QJsonValue(QJsonValue::Undefined) : value;
}

// The result is neither undefined nor null, so callers only have to check the type. A key holding
// null is therefore reported as having no value, not as a type mismatch.
QJsonValue required(const QJsonObject &object, const char *key)
{
    const QJsonValue value = member(object, key);
    if (value.isUndefined())
        fail(QStringLiteral("No value associated with key \"%1\".").arg(keyText(key)));
    return value;
}

[[noreturn]] void typeMismatch(const char *key, const char *expected)
{
    fail(QStringLiteral("Expected to decode %1 for key \"%2\" but found another type.")
             .arg(QLatin1String(expected), keyText(key)));
}

QJsonObject requiredObject(const QJsonObject &object, const char *key)
{
    const QJsonValue value = required(object, key);
    if (!value.isObject())
        typeMismatch(key, "an object");
    return value.toObject();
}

double requiredNumber(const QJsonObject &object, const char *key)
{
    const QJsonValue value = required(object, key);
    // Integers pass too, as isDouble is true for every JSON number.
    if (!value.isDouble())
        typeMismatch(key, "a number");
    return value.toDouble();
}

bool requiredBool(const QJsonObject &object, const char *key)
{
    const QJsonValue value = required(object, key);
    if (!value.isBool())
        typeMismatch(key, "a Boolean");
    return value.toBool();
}

QUuid requiredUuid(const QJsonObject &object, const char *key)
{
    // QUuid::fromString accepts other spellings, such as one in braces, and answers bad text with
    // a null id instead of an error. The pattern is checked first so that such text is refused.
    // Hex digits may be in either case.
    static const QRegularExpression form(QStringLiteral(
        "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    const QString text = requiredString(object, key);
    if (!form.match(text).hasMatch())
        fail(QStringLiteral("Attempted to decode UUID from invalid UUID string for key \"%1\".")
                 .arg(keyText(key)));
    return QUuid::fromString(text);
}

// Compares the text with rawValue of each listed case, so reading and writing share one set of
// names. The match is case-sensitive, and a case missing from the caller's list can be written but
// not read back.
template <typename Enum, size_t N>
Enum requiredRaw(const QJsonObject &object, const char *key, const Enum (&cases)[N])
{
    const QString text = requiredString(object, key);
    for (const Enum value : cases) {
        if (rawValue(value) == text)
            return value;
    }
    fail(QStringLiteral("Cannot initialize %1 from invalid String value %2")
             .arg(keyText(key), text));
}

// JSON has no NaN or infinity. QJsonDocument would write null in their place, which the decoder
// reads as a missing key, so the number is refused before it reaches the text.
void requireFinite(double value, const char *key)
{
    if (!std::isfinite(value))
        throw EncodingError(QStringLiteral("Unable to encode the non-finite number in \"%1\".")
                                .arg(keyText(key))
                                .toStdString());
}

// Walks nested arrays and objects, so in {"a": [1, {"b": NaN}]} the inner number is found as well.
// The error names "processing" whatever the depth, since the path down is not tracked.
void requireFinite(const QJsonValue &value)
{
    if (value.isDouble())
        requireFinite(value.toDouble(), "processing");
    else if (value.isArray())
        for (const QJsonValue item : value.toArray())
            requireFinite(item);
    else if (value.isObject())
        for (const QJsonValue item : value.toObject())
            requireFinite(item);
}

QJsonObject encode(const SourceOrigin &value)
{
    QJsonObject object{{"macPath", value.macPath},
                       {"fingerprint", encode(value.fingerprint)},
                       {"isPlainAdd", value.isPlainAdd}};
    if (value.generator)
        object.insert(QLatin1String("generator"),
                      QJsonObject{{"kind", rawValue(value.generator->kind)},
                                  {"sourcePath", value.generator->sourcePath},
                                  {"detail", value.generator->detail}});
    return object;
}

SourceOrigin decodeOrigin(const QJsonObject &object)
{
    SourceOrigin value;
    value.macPath = requiredString(object, "macPath");
    value.fingerprint = decodeFingerprint(requiredObject(object, "fingerprint"));
    value.isPlainAdd = requiredBool(object, "isPlainAdd");
    // A missing generator is fine, but one that is present must have its three fields.
    if (!member(object, "generator").isUndefined()) {
        const QJsonObject generator = requiredObject(object, "generator");
        using K = GeneratorInfo::Kind;
        // A new generator kind has to be added here as well as to rawValue, or origins that use it
        // will fail to decode.
        static constexpr K kinds[] = {K::moduleRender, K::moduleSample, K::sidRender,
                                      K::archiveFile, K::tfmxRender};
        value.generator = GeneratorInfo{requiredRaw(generator, "kind", kinds),
                                        requiredString(generator, "sourcePath"),
                                        requiredString(generator, "detail")};
    }
    return value;
}

// Wraps the values in an object with a single key that names the case; decodeParameters picks the
// case by that key.
QJsonObject encode(const EditParameters &parameters)
{
    if (const auto *trim = std::get_if<TrimParameters>(&parameters)) {
        requireFinite(trim->start, "start");
        requireFinite(trim->end, "end");
        requireFinite(trim->originalDuration, "originalDuration");
        return {{"sampleTrim", QJsonObject{{"start", trim->start},
                                           {"end", trim->end},
                                           {"originalDuration", trim->originalDuration}}}};
    }
    const auto &process = std::get<ProcessParameters>(parameters);
    requireFinite(process.originalDuration, "originalDuration");
    requireFinite(QJsonValue(process.processing));
    return {{"sampleProcess", QJsonObject{{"processing", process.processing},
                                          {"originalDuration", process.originalDuration}}}};
}

EditParameters decodeParameters(const QJsonObject &object)
{
    const bool trim = object.contains(QLatin1String("sampleTrim"));
    const bool process = object.contains(QLatin1String("sampleProcess"));
    // Equal flags mean that both keys are there or neither is. The test uses contains, so a key
    // holding null still counts: {"sampleTrim": null} gets past this line and then fails in
    // requiredObject for want of a value.
    if (trim == process)
        fail(QStringLiteral("Invalid number of keys found, expected one."));
    if (trim) {
        const QJsonObject payload = requiredObject(object, "sampleTrim");
        // Braced initializers are evaluated from left to right, so with several bad fields the
        // first one in this order is reported.
        return TrimParameters{requiredNumber(payload, "start"), requiredNumber(payload, "end"),
                              requiredNumber(payload, "originalDuration")};
    }
    const QJsonObject payload = requiredObject(object, "sampleProcess");
    return ProcessParameters{requiredObject(payload, "processing"),
                             requiredNumber(payload, "originalDuration")};
}

// QJsonDocument leaves "/" as it is; inside JSON text a "/" can only stand in a string.
QByteArray escapeSlashes(QByteArray bytes)
{
    return bytes.replace("/", "\\/");
}

} // namespace

QJsonObject encode(const FileFingerprint &value)
{
    QJsonObject object{{"sha256", value.sha256}, {"size", value.size}};
    if (value.modified)
        object.insert(QLatin1String("modified"), dateText(*value.modified));
    return object;
}

FileFingerprint decodeFingerprint(const QJsonObject &object)
{
    FileFingerprint value;
    value.size = requiredInteger(object, "size");
    if (!member(object, "modified").isUndefined())
        value.modified = parseDate(object.value(QLatin1String("modified")), "modified");
    value.sha256 = requiredString(object, "sha256");
    return value;
}

QString dateText(const QDateTime &date)
{
    // The Z is literal text, so the date must be in UTC before it is formatted: 14:00:05.987 at
    // two hours ahead becomes 12:00:05Z. Fractions of a second are not written.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QDateTime parseDate(const QJsonValue &value, const char *key)
{
    static const QRegularExpression form(
        QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z$"));
    if (!value.isString())
        typeMismatch(key, "a date string");
    const QString text = value.toString();
    // Date and time apart: a UTC time must not pass through the local zone's gaps.
    QDateTime date;
    // The pattern fixes the positions: characters 0 to 9 are the date, 10 is the T, and 11 to 18
    // are the time. It checks digits only, so a February 30 matches, but leaves the date invalid.
    // Text that does not match leaves it invalid too, and both end in the error below.
    if (form.match(text).hasMatch())
        date = QDateTime(QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd")),
                         QTime::fromString(text.mid(11, 8), QStringLiteral("HH:mm:ss")), Qt::UTC);
    if (!date.isValid())
        fail(QStringLiteral("Expected date string to be ISO8601-formatted for key \"%1\".")
                 .arg(keyText(key)));
    return date;
}

QString uuidText(const QUuid &id)
{
    // Qt writes the digits in lower case; the stored form is upper case. Reading takes either.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString requiredString(const QJsonObject &object, const char *key)
{
    const QJsonValue value = required(object, key);
    if (!value.isString())
        typeMismatch(key, "a string");
    return value.toString();
}

// 3 is accepted, while 3.5 and 9223372036854775808, one above the 64-bit maximum, are refused with
// the same message. Without the check, toInteger would quietly return 0 for 3.5.
qint64 requiredInteger(const QJsonObject &object, const char *key)
{
    const QJsonValue value = required(object, key);
    // The parser keeps an integer that fits 64 bits as one; anything else arrives as double.
    if (!value.isDouble() || value.toVariant().typeId() != QMetaType::LongLong)
        fail(QStringLiteral("Parsed JSON number for key \"%1\" does not fit in a 64-bit integer.")
                 .arg(keyText(key)));
    return value.toInteger();
}

QJsonObject encode(const EditEntry &entry)
{
    QJsonObject object{
        {"id", uuidText(entry.id)},
        {"kind", rawValue(entry.kind)},
        {"mode", rawValue(entry.mode)},
        {"createdAt", dateText(entry.createdAt)},
        {"sourceVersionFolder", entry.sourceVersionFolder},
        {"sourceRelativePath", entry.sourceRelativePath},
        {"targetRelativePath", entry.targetRelativePath},
        {"stagedFileName", entry.stagedFileName},
        {"affectedSongs", QJsonArray::fromStringList(entry.affectedSongs)},
        {"parameters", encode(entry.parameters)},
    };
    // A pending edit has no appliedAt key at all, and its absence is what makes the entry pending
    // again when it is read.
    if (entry.appliedAt)
        object.insert(QLatin1String("appliedAt"), dateText(*entry.appliedAt));
    if (entry.applyError)
        object.insert(QLatin1String("applyError"), *entry.applyError);
    if (entry.sourceFingerprint)
        object.insert(QLatin1String("sourceFingerprint"), encode(*entry.sourceFingerprint));
    if (entry.sourceOrigin)
        object.insert(QLatin1String("sourceOrigin"), encode(*entry.sourceOrigin));
    return object;
}

EditEntry decodeEntry(const QJsonValue &value)
{
    // Takes any JSON value because the elements of the edits array are passed in unchecked.
    if (!value.isObject())
        fail(QStringLiteral("Expected to decode an edit object but found another type."));
    const QJsonObject object = value.toObject();
    static constexpr EditKind kinds[] = {EditKind::sampleTrim, EditKind::sampleProcess};
    static constexpr EditMode modes[] = {EditMode::saveAsNew, EditMode::overwrite};
    EditEntry entry;
    entry.id = requiredUuid(object, "id");
    entry.kind = requiredRaw(object, "kind", kinds);
    entry.mode = requiredRaw(object, "mode", modes);
    entry.createdAt = parseDate(required(object, "createdAt"), "createdAt");
    if (!member(object, "appliedAt").isUndefined())
        entry.appliedAt = parseDate(object.value(QLatin1String("appliedAt")), "appliedAt");
    if (!member(object, "applyError").isUndefined())
        entry.applyError = requiredString(object, "applyError");
    entry.sourceVersionFolder = requiredString(object, "sourceVersionFolder");
    entry.sourceRelativePath = requiredString(object, "sourceRelativePath");
    entry.targetRelativePath = requiredString(object, "targetRelativePath");
    entry.stagedFileName = requiredString(object, "stagedFileName");
    const QJsonValue songs = required(object, "affectedSongs");
    if (!songs.isArray())
        typeMismatch("affectedSongs", "an array");
    for (const QJsonValue song : songs.toArray()) {
        // One element that is not a string rejects the whole entry; toString alone would turn it
        // into an empty name.
        if (!song.isString())
            typeMismatch("affectedSongs", "a string");
        entry.affectedSongs.append(song.toString());
    }
    entry.parameters = decodeParameters(requiredObject(object, "parameters"));
    if (!member(object, "sourceFingerprint").isUndefined())
        entry.sourceFingerprint = decodeFingerprint(requiredObject(object, "sourceFingerprint"));
    if (!member(object, "sourceOrigin").isUndefined())
        entry.sourceOrigin = decodeOrigin(requiredObject(object, "sourceOrigin"));
    return entry;
}

QByteArray encodeManifest(const EditManifest &manifest)
{
    QJsonArray edits;
    for (const EditEntry &entry : manifest.edits)
        edits.append(encode(entry));
    // QJsonObject keeps its keys sorted, so the text has backupRootName, edits, schemaVersion,
    // whatever the order here.
    const QJsonObject root{{"schemaVersion", manifest.schemaVersion},
                           {"backupRootName", manifest.backupRootName},
                           {"edits", edits}};
    // Escaping must follow serialising: a/b becomes a\/b, which a parser reads as a/b. Done on the
    // strings beforehand, the added backslash would itself be escaped and become part of the
    // value.
    return escapeSlashes(QJsonDocument(root).toJson(QJsonDocument::Indented));
}

EditManifest decodeManifest(const QByteArray &bytes)
{
    const QJsonObject root = parseObject(bytes);
    EditManifest manifest;
    const qint64 version = requiredInteger(root, "schemaVersion");
    // The version is read as 64 bits and checked before narrowing, so 2147483648 is an error and
    // does not wrap to a negative number. Any version that fits is passed on to the caller,
    // without comparing it with kCurrentSchemaVersion.
    if (version < INT_MIN || version > INT_MAX)
        fail(QStringLiteral("Parsed JSON number for key \"schemaVersion\" does not fit in Int."));
    manifest.schemaVersion = int(version);
    manifest.backupRootName = requiredString(root, "backupRootName");
    const QJsonValue edits = required(root, "edits");
    if (!edits.isArray())
        typeMismatch("edits", "an array");
    // One entry that fails to decode throws out of the loop, so the whole manifest is refused
    // rather than returned without that edit.
    for (const QJsonValue value : edits.toArray())
        manifest.edits.append(decodeEntry(value));
    return manifest;
}

QByteArray compactBytes(const QJsonObject &object)
{
    return escapeSlashes(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QJsonObject parseObject(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        fail(QStringLiteral("The given data was not valid JSON: %1 at offset %2.")
                 .arg(error.errorString())
                 .arg(error.offset));
    // Valid JSON may also have an array at the top, for which object() would return an empty
    // object and hide the mistake.
    if (!document.isObject())
        fail(QStringLiteral("Expected to decode a JSON object but found another type."));
    return document.object();
}

} // namespace quillo::EditJson
