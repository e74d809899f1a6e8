/*
 * Proposes a free name for a trimmed variant of a sample, checks a target path the user chose, and
 * looks up edits' paths on a card or backup folder. Target checks run from the path's form to its
 * conflicts, and the first failure is thrown as a TargetError whose kind selects the message. Disk
 * lookups share one route: the path is validated, resolved below the root by CardPathResolver,
 * then inspected with stat. No state is kept between calls, so an answer holds only for the moment
 * it was taken.
 */
#include "edits/EditNameSuggester.h"

#include "core/CardPathResolver.h"
#include "core/PathRules.h"
#include "edits/EditPathValidator.h"

#include <QFile>

#include <sys/stat.h>

#include <system_error>

namespace quillo {

namespace EditStagingService {

namespace {

const char *textFor(TargetError::Kind kind)
{
    switch (kind) {
    case TargetError::Kind::outsideSamples:
        return "Choose a .wav filename inside /Samples/.";
    case TargetError::Kind::sameAsSource:
        return "Target filename must differ from source.";
    case TargetError::Kind::existsInBackup:
        return "A file with this path already exists in the backup.";
    case TargetError::Kind::pendingTarget:
        return "A pending edit already targets this path.";
    }
    return "";
}

} // namespace

TargetError::TargetError(Kind kind)
    : UserFacingError(QString::fromUtf8(textFor(kind))), m_kind(kind)
{}

} // namespace EditStagingService

namespace EditNameSuggester {

using EditStagingService::TargetError;

const char *Error::what() const noexcept
{
    return "Too many trim variants \u2014 pick a custom name.";
}

QString suggestVariantName(const QString &source, const QSet<QString> &taken, const QString &suffix)
{
    // Lowercased once so that each candidate costs one hash lookup, and a taken
    // "/Samples/KICK_TRIM.WAV" blocks "/Samples/Kick_trim.wav".
    QSet<QString> lowered;
    for (const QString &path : taken)
        lowered.insert(path.toLower());
    const QString path = PathRules::normalCardPath(source);
    const qsizetype slash = path.lastIndexOf(u'/');
    // Empty for a file at the root or a path without a slash; the slash added when joining below
    // restores the root.
    const QString folder = slash <= 0 ? QString() : path.left(slash);
    QString stem = path.mid(slash + 1);
    // A leading dot is part of the name, not the start of an extension, so the stem never becomes
    // empty here.
    if (const qsizetype dot = stem.lastIndexOf(u'.'); dot > 0)
        stem.truncate(dot);
    // The first try carries no number: "Kick.wav" with suffix "_trim" gives "Kick_trim.wav", then
    // "Kick_trim_2.wav", up to "Kick_trim_99.wav".
    for (int number = 1; number <= 99; ++number) {
        const QString numbered = number == 1 ? QString() : u'_' + QString::number(number);
        const QString candidate = PathRules::normalCardPath(folder + u'/' + stem + suffix +
                                                            numbered + QStringLiteral(".wav"));
        if (!lowered.contains(candidate.toLower()))
            return candidate;
    }
    throw Error();
}

namespace {

// Scans linearly even for a set, because a hash lookup would match exact strings instead of
// applying sameCardPath.
template <typename Collection> bool holdsPath(const Collection &paths, const QString &target)
{
    for (const QString &path : paths) {
        if (PathRules::sameCardPath(path, target))
            return true;
    }
    return false;
}

template <typename Collection>
void validate(const QString &target, const QString &source, const Collection &backupPaths,
              const Collection &pendingTargets, const std::optional<QString> &versionFolder)
{
    EditPathValidator::validate(target);
    const QString lower = target.toLower();
    // The closing slash matters: "/SamplesOld/kick.wav" must not pass.
    if (!lower.startsWith(QLatin1String("/samples/")))
        throw TargetError(TargetError::Kind::outsideSamples);
    // Looks for the extension in the last component only, so "/Samples/a.wav/kick" is refused.
    const QString name = lower.mid(lower.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0 || name.mid(dot + 1) != u"wav")
        throw TargetError(TargetError::Kind::outsideSamples);
    if (PathRules::sameCardPath(target, source))
        throw TargetError(TargetError::Kind::sameAsSource);
    // The disk is consulted only when a version folder is given and the list has no match; a
    // folder of that name also counts as a collision.
    if (holdsPath(backupPaths, target) ||
        (versionFolder && existsOnCard(target, *versionFolder, false)))
        throw TargetError(TargetError::Kind::existsInBackup);
    if (holdsPath(pendingTargets, target))
        throw TargetError(TargetError::Kind::pendingTarget);
}

} // namespace

void validateNewTarget(const QString &target, const QString &source,
                       const QList<QString> &backupPaths, const QList<QString> &pendingTargets,
                       const std::optional<QString> &versionFolder)
{
    validate(target, source, backupPaths, pendingTargets, versionFolder);
}

void validateNewTarget(const QString &target, const QString &source,
                       const QSet<QString> &backupPaths, const QSet<QString> &pendingTargets,
                       const std::optional<QString> &versionFolder)
{
    validate(target, source, backupPaths, pendingTargets, versionFolder);
}

} // namespace EditNameSuggester

namespace {

// Whether something stands at `path` (links followed), and whether it is a folder.
std::optional<bool> folderAt(const QString &path)
{
    struct stat info {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return S_ISDIR(info.st_mode);
}

bool isFolder(const QString &root)
{
    return folderAt(root).value_or(false);
}

// The item a card path names below `root`, as the card finds it; absent when none.
std::optional<bool> folderOnCard(const QString &path, const QString &root)
{
    // A path the validator rejects counts as absent, so one malformed edit does not abort a whole
    // presence check.
    try {
        EditPathValidator::validate(path);
    } catch (const EditPathValidator::Error &) {
        return std::nullopt;
    }
    CardPathResolver resolver(root);
    const std::optional<QString> found = resolver.resolve(QStringView(path));
    if (!found)
        return std::nullopt;
    return folderAt(root + u'/' + *found);
}

} // namespace

bool existsOnCard(const QString &path, const QString &root, bool onlyFiles)
{
    const std::optional<bool> folder = folderOnCard(path, root);
    // The optional tells whether something is there, its value whether that is a folder.
    return folder && !(onlyFiles && *folder);
}

QHash<QUuid, SongDelta> presenceOnCard(const QString &root, const QList<EditEntry> &edits)
{
    // Without this check an absent root would make every source look missing and every target look
    // free.
    if (!isFolder(root))
        throw std::system_error(ENOENT, std::generic_category(), root.toStdString());
    QHash<QUuid, SongDelta> result;
    for (const EditEntry &edit : edits) {
        SongDelta delta;
        if (edit.mode == EditMode::saveAsNew) {
            delta.targetCollision = existsOnCard(edit.targetRelativePath, root, false);
        } else {
            const std::optional<bool> folder = folderOnCard(edit.sourceRelativePath, root);
            // A folder standing where the source file belongs counts as missing too.
            delta.missingOnCard = !folder || *folder;
        }
        result.insert(edit.id, delta);
    }
    return result;
}

} // namespace quillo
