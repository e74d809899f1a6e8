#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <stop_token>
#include <variant>

namespace quillo {

enum class EditKind { sampleTrim, sampleProcess };
enum class EditMode { saveAsNew, overwrite };

// The identity of a file's content at one moment.
struct FileFingerprint {
    qint64 size = 0;
    std::optional<QDateTime> modified; // absent when the file system gave none
    QString sha256;                    // 64 lower-case hex digits

    // Reads the whole file 1 MiB at a time; `size` counts the bytes read. Throws
    // std::system_error when the file cannot be inspected, opened or read, Cancelled when
    // `stop` fired (checked before every read). Blocking; any thread.
    static FileFingerprint compute(const QString &path, std::stop_token stop = {});

    friend bool operator==(const FileFingerprint &, const FileFingerprint &) = default;
};

struct GeneratorInfo {
    enum class Kind { moduleRender, moduleSample, sidRender, archiveFile, tfmxRender };
    Kind kind = Kind::moduleRender;
    QString sourcePath; // the file it was produced from
    QString detail;     // what was taken from it

    friend bool operator==(const GeneratorInfo &, const GeneratorInfo &) = default;
};

// Where a staged file came from when it did not come from the backup.
struct SourceOrigin {
    QString macPath;
    FileFingerprint fingerprint;
    bool isPlainAdd = false; // added as it was, without editing
    std::optional<GeneratorInfo> generator;

    friend bool operator==(const SourceOrigin &, const SourceOrigin &) = default;
};

// Seconds, measured from the start of the source file.
struct TrimParameters {
    double start = 0;
    double end = 0;
    double originalDuration = 0;

    friend bool operator==(const TrimParameters &, const TrimParameters &) = default;
};

// The editing recipe is kept as the JSON object its own reader takes; recipes are equal when
// their objects are.
struct ProcessParameters {
    QJsonObject processing;
    double originalDuration = 0;

    friend bool operator==(const ProcessParameters &, const ProcessParameters &) = default;
};

// Exactly one case; its index is the case's hash tag (0 trim, 1 process).
using EditParameters = std::variant<TrimParameters, ProcessParameters>;

// The user's answer for an overwrite whose card file changed since the backup; never stored.
enum class OverwriteDecision { keepCopyAndReplace };

// One staged or applied edit of a backup set.
struct EditEntry {
    QUuid id;
    EditKind kind = EditKind::sampleTrim;
    EditMode mode = EditMode::saveAsNew;
    QDateTime createdAt;
    std::optional<QDateTime> appliedAt; // absent while the edit is pending
    std::optional<QString> applyError;  // the last failed attempt's message
    QString sourceVersionFolder;        // a version folder, or "mac-folder"
    QString sourceRelativePath;
    QString targetRelativePath;
    QString stagedFileName;
    QStringList affectedSongs;
    EditParameters parameters;
    std::optional<FileFingerprint> sourceFingerprint;
    std::optional<SourceOrigin> sourceOrigin;

    bool isPending() const { return !appliedAt.has_value(); }
    bool hasSourceOrigin() const { return sourceOrigin.has_value(); }

    friend bool operator==(const EditEntry &, const EditEntry &) = default;
};

size_t qHash(const FileFingerprint &value, size_t seed = 0);
size_t qHash(const GeneratorInfo &value, size_t seed = 0);
size_t qHash(const SourceOrigin &value, size_t seed = 0);
size_t qHash(const EditParameters &value, size_t seed = 0);
size_t qHash(const EditEntry &value, size_t seed = 0);

QString rawValue(EditKind kind);
QString rawValue(EditMode mode);
QString rawValue(GeneratorInfo::Kind kind);

// The edits of one backup set.
struct EditManifest {
    static constexpr int kCurrentSchemaVersion = 2;

    int schemaVersion = kCurrentSchemaVersion;
    QString backupRootName; // the set folder's name
    QList<EditEntry> edits;
};

} // namespace quillo
