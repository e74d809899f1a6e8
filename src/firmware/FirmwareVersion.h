#pragma once

#include <QHashFunctions>
#include <QString>

#include <array>
#include <compare>
#include <optional>

namespace quillo {

// A firmware version: three numbers and an optional upper-case release letter, written
// "1.2.3" or "1.2.3 B". A plain value, any thread.
struct FirmwareVersion {
    qint64 major = 0;
    qint64 minor = 0;
    qint64 patch = 0;
    std::optional<QChar> letter;

    // Three dot-separated runs of ASCII digits, no letter: the text a device reports.
    static std::optional<FirmwareVersion> fromDotted(const QString &text);
    // The coded form: the dotted version, optionally followed by spaces and one letter A-Z.
    static std::optional<FirmwareVersion> fromCoded(const QString &text);
    // One changelog entry line: "2024-05-01 - Version 4.1.0 B - Title"; a letter pair "A&B"
    // must be in order and gives its second letter.
    static std::optional<FirmwareVersion> fromChangelogLine(QString line);
    // The version of the changelog's first entry; nothing when that line is not an entry.
    static std::optional<FirmwareVersion> latestInChangelog(const QString &changelog);

    QString description() const;

    friend bool operator==(const FirmwareVersion &, const FirmwareVersion &) = default;
    // Numbers first; without a letter before with one; letters alphabetically.
    friend std::strong_ordering operator<=>(const FirmwareVersion &a, const FirmwareVersion &b);
};

size_t qHash(const FirmwareVersion &version, size_t seed = 0);

// The M8 models a release carries a file for, in the order they are walked.
enum class FirmwareModel { model01, model02 };

inline constexpr std::array<FirmwareModel, 2> kFirmwareModels{FirmwareModel::model01,
                                                              FirmwareModel::model02};

// "MODEL01" / "MODEL02": how file names and the records spell the model.
QString firmwareModelRawValue(FirmwareModel model);
std::optional<FirmwareModel> firmwareModelFromRawValue(const QString &raw);
// "Model01" / "Model02": the model's folder inside the release archive.
QString firmwareModelFolderName(FirmwareModel model);

// A firmware file name, "M8_V4_1_0B_MODEL02.bin", read back.
struct FirmwareBinName {
    FirmwareVersion version;
    FirmwareModel model = FirmwareModel::model01;

    static std::optional<FirmwareBinName> fromFileName(const QString &fileName);
    friend bool operator==(const FirmwareBinName &, const FirmwareBinName &) = default;
};

} // namespace quillo
