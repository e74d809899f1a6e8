#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <stdexcept>
#include <stop_token>

namespace quillo {

// A file's contents identified: its size, content modification date and SHA-256. A plain
// value; any thread.
struct FileFingerprint {
    qint64 size = 0;
    std::optional<QDateTime> modified;
    QString sha256; // 64 lower-case hexadecimal digits

    // Reads `path`'s modification date, then hashes its bytes 1 MiB at a time, checking `stop`
    // before each block. Throws std::system_error when the file cannot be examined, opened or
    // read, Cancelled when stopped.
    static FileFingerprint compute(const QString &path, std::stop_token stop = {});

    friend bool operator==(const FileFingerprint &, const FileFingerprint &) = default;
};

// A fingerprint that does not decode.
class FileFingerprintJsonError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Dates in the ISO 8601 internet form in UTC with whole seconds ("2026-03-01T12:00:05Z").
QString isoDateText(const QDateTime &date);
// Nothing when `text` is not such a date (a fraction and any offset are accepted).
std::optional<QDateTime> isoDateFromText(const QString &text);

// "size", "modified" (left out when absent) and "sha256".
QJsonObject toJson(const FileFingerprint &fingerprint);
// Throws FileFingerprintJsonError when a key is missing or of the wrong kind.
FileFingerprint fileFingerprintFromJson(const QJsonValue &value);

} // namespace quillo
