/*
 * Classifies a stored rsync path by comparing it as text with the programs found on disk.
 * current() does the lookups, and describe() decides from its arguments alone.
 */
#include "core/RsyncChoice.h"

#include "core/RsyncLocations.h"

namespace quillo {

RsyncChoice RsyncChoice::describe(const QString &storedPath,
                                  const std::optional<QString> &builtInPath,
                                  const std::optional<QString> &homebrewPath)
{
    Source selected = Source::custom;
    if (builtInPath && *builtInPath == storedPath)
        selected = Source::builtIn;
    else if (homebrewPath && *homebrewPath == storedPath)
        selected = Source::homebrew;
    return {selected, builtInPath, homebrewPath};
}

RsyncChoice RsyncChoice::current(const QString &storedPath)
{
    // The lookups report a missing program as an empty string. Left as it is, that would equal an
    // empty `storedPath` and be chosen as a real program.
    const auto present = [](const QString &path) {
        return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
    };
    // No rsync ships with Quillo: the distribution's takes the built-in place.
    QString builtIn = rsyncBuiltInURL();
    if (builtIn.isEmpty() && isExecutableFile(QString::fromLatin1(kSystemRsyncPath)))
        builtIn = QString::fromLatin1(kSystemRsyncPath);
    return describe(storedPath, present(builtIn), present(rsyncHomebrewURL()));
}

} // namespace quillo
