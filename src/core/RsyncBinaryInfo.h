#pragma once

#include <QString>

#include <optional>
#include <stop_token>

namespace quillo {

// What a probe of one rsync program found, for the settings screen. A plain value.
struct RsyncBinaryInfo {
    QString version;                 // the dotted number as printed ("3.2.7"), no leading "v"
    std::optional<QString> checksum; // the first algorithm of the "Checksum list:" block

    // "rsync 3.2.7", followed by " · checksums xxh128" when a checksum is known.
    QString summary() const;

    // Reads the text a program printed for "--version"; nothing without a version line.
    static std::optional<RsyncBinaryInfo> parse(const QString &output);

    // Runs `path --version` and parses it. Nothing when the path is not an
    // executable file, the run fails or exits non-zero. Blocking; never throws.
    static std::optional<RsyncBinaryInfo> probe(const QString &path, std::stop_token stop = {});

    friend bool operator==(const RsyncBinaryInfo &, const RsyncBinaryInfo &) = default;
};

// The first non-empty line (untrimmed) of `path --version`, for the settings screen
// and the problem report. Nothing when the run fails or exits non-zero, or the
// output has no such line. Blocking; never throws.
std::optional<QString> rsyncVersionLine(const QString &path, std::stop_token stop = {});

} // namespace quillo
