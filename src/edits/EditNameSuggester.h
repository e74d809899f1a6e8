#pragma once

#include "core/UserFacingError.h"
#include "edits/EditEntry.h"

#include <QList>
#include <QSet>
#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace quillo {

namespace EditStagingService {

// A proposed target path for a new file that cannot be used; what() is the user's text.
class TargetError : public UserFacingError
{
public:
    enum class Kind { outsideSamples, sameAsSource, existsInBackup, pendingTarget };

    explicit TargetError(Kind kind);

    Kind kind() const { return m_kind; }

    friend bool operator==(const TargetError &a, const TargetError &b)
    {
        return a.m_kind == b.m_kind;
    }

private:
    Kind m_kind;
};

} // namespace EditStagingService

// Names for the files that save-as-new edits write.
namespace EditNameSuggester {

class Error : public std::exception
{
public:
    enum class Kind { tooManyVariants };

    Kind kind() const { return Kind::tooManyVariants; }
    const char *what() const noexcept override;

    friend bool operator==(const Error &, const Error &) { return true; }
};

// "<folder>/<stem><suffix>.wav", else "…<suffix>_2.wav" … "_99.wav", the first whose lower-cased
// text `taken` (lower-cased, not normalised) does not hold; in normal form. Throws Error after 99.
QString suggestVariantName(const QString &source, const QSet<QString> &taken,
                           const QString &suffix);

// Throws EditPathValidator::Error for an invalid path, then TargetError: not a .wav below
// /Samples/, the source itself, in the backup (the list, then `versionFolder` on disk when
// given, folders counting), another pending target.
void validateNewTarget(const QString &target, const QString &source,
                       const QList<QString> &backupPaths, const QList<QString> &pendingTargets,
                       const std::optional<QString> &versionFolder = std::nullopt);
void validateNewTarget(const QString &target, const QString &source,
                       const QSet<QString> &backupPaths, const QSet<QString> &pendingTargets,
                       const std::optional<QString> &versionFolder = std::nullopt);

} // namespace EditNameSuggester

// The live check of one edit against a card.
struct SongDelta {
    bool missingOnCard = false; // an overwrite's source is absent or a folder
    QStringList extraSongsOnCard;
    QStringList removedSongs;
    bool targetCollision = false; // something stands at a save-as-new target

    friend bool operator==(const SongDelta &, const SongDelta &) = default;
};

// Whether something stands at the card path below `root`, found as the card's file system
// finds it (any letter case, any Unicode composition); with `onlyFiles` a folder does not
// count. An invalid path is false. Never throws.
bool existsOnCard(const QString &path, const QString &root, bool onlyFiles);

// One SongDelta per edit id (a later edit with the same id wins). Throws std::system_error
// (ENOENT) when `root` is no folder.
QHash<QUuid, SongDelta> presenceOnCard(const QString &root, const QList<EditEntry> &edits);

} // namespace quillo
