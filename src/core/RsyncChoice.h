#pragma once

#include <QString>

#include <optional>

namespace quillo {

// Which rsync the stored "rsyncPath" names, as the settings screen shows it: the
// built-in program (the system's /usr/bin/rsync on Linux), the locally built one
// ("Homebrew": /usr/local/bin or Linuxbrew) or a custom path. A plain value.
struct RsyncChoice {
    enum class Source { builtIn, homebrew, custom };

    Source selected = Source::custom;
    std::optional<QString> builtInPath;
    std::optional<QString> homebrewPath;

    // builtIn when the built-in path exists and equals `storedPath` exactly, else
    // homebrew on the same terms, else custom.
    static RsyncChoice describe(const QString &storedPath,
                                const std::optional<QString> &builtInPath,
                                const std::optional<QString> &homebrewPath);
    // describe() with the programs found on this machine now.
    static RsyncChoice current(const QString &storedPath);

    friend bool operator==(const RsyncChoice &, const RsyncChoice &) = default;
};

} // namespace quillo
