#pragma once

#include "edits/EditEntry.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

namespace quillo::EditJson {

// A document, record or value that does not read; what() describes where.
class DecodingError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A value that JSON cannot hold (a NaN or infinite number).
class EncodingError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// "2025-01-02T03:04:05Z": UTC, whole seconds (a fraction is dropped).
QString dateText(const QDateTime &date);
// Only the form dateText() writes; throws DecodingError otherwise.
QDateTime parseDate(const QJsonValue &value, const char *key);
// Upper-case, hyphenated, 36 characters.
QString uuidText(const QUuid &id);

// A fingerprint: "size", "sha256" and "modified" when known.
QJsonObject encode(const FileFingerprint &value);
FileFingerprint decodeFingerprint(const QJsonObject &object);

QJsonObject encode(const EditEntry &entry);
EditEntry decodeEntry(const QJsonValue &value);

// Indented, keys sorted, every "/" written as "\/". Throws EncodingError for a non-finite
// number.
QByteArray encodeManifest(const EditManifest &manifest);
// The whole document or DecodingError; the version is returned as read.
EditManifest decodeManifest(const QByteArray &bytes);

// One line, "/" escaped as above.
QByteArray compactBytes(const QJsonObject &object);
// The object of a document, or DecodingError with the parser's text.
QJsonObject parseObject(const QByteArray &bytes);

// Readers of one required or optional (null counts as absent) member, by JSON type.
QString requiredString(const QJsonObject &object, const char *key);
qint64 requiredInteger(const QJsonObject &object, const char *key);

} // namespace quillo::EditJson
