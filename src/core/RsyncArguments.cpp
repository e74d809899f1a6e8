/*
 * Turns paths and choices into rsync argument lists for copying, backing up, verifying, comparing
 * and restoring; nothing is run here. Small shared lists (card, mode and exclude arguments) are
 * joined to the options of each job, and a finished list ends with the source and then the
 * destination. Order matters twice: a "--no-…" option must follow the "-a" it weakens, and of the
 * filter rules rsync obeys the first that matches. The exclude list and isExcludedFromRsync()
 * state the same rule in two forms and must change together.
 */
#include "core/RsyncArguments.h"

#include "core/CardScratchFolder.h"

namespace quillo::RsyncArguments {

namespace {

// One line per item: the change string, a tab, then the name. The change string holds no tab, so
// the first one ends it, even when the name has spaces.
const QString kOutFormat = QStringLiteral("--out-format=%i\t%n");

// The ending slash makes rsync take a folder's contents: "/a/Kit/" to "/b/" fills "/b", while
// "/a/Kit" would create "/b/Kit". An empty path becomes "/", the root, so callers must pass a real
// one.
QString tree(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

// FAT and exFAT keep no owners or modes (Linux refuses chmod there) and times only to 2 s.
const QStringList &cardArguments()
{
    static const QStringList arguments = {
        QStringLiteral("--no-perms"),
        QStringLiteral("--no-owner"),
        QStringLiteral("--no-group"),
        QStringLiteral("--modify-window=1"),
    };
    return arguments;
}

// The restore lines decide by checksum and skip with "-u"; rsync's "-u" counts a
// receiver's file as newer unless the sender's is newer by more than the modify
// window, so with a window every untouched file would be reported " is newer".
const QStringList &cardUpdateArguments()
{
    static const QStringList arguments = {
        QStringLiteral("--no-perms"),
        QStringLiteral("--no-owner"),
        QStringLiteral("--no-group"),
    };
    return arguments;
}

void appendFolderIncludes(QStringList &arguments, const QStringList &folderNames)
{
    for (const QString &name : folderNames) {
        const QString escaped = rsyncEscapedPattern(name);
        arguments << QStringLiteral("--include=/") + escaped + QLatin1Char('/')
                  << QStringLiteral("--include=/") + escaped + QStringLiteral("/**");
    }
    // Must come last, since it matches whatever no earlier rule took. With no folder names it
    // stands alone and nothing is transferred.
    arguments << QStringLiteral("--exclude=*");
}

} // namespace

// New folders get 775 and new files 664, less the umask; without "--perms", files already in the
// destination keep their modes.
const QStringList &rsyncBackupModeArguments()
{
    static const QStringList arguments = {
        QStringLiteral("--no-perms"),
        QStringLiteral("--chmod=D775,F664"),
    };
    return arguments;
}

// Patterns without a slash match a name at any depth, and an excluded folder is skipped with its
// contents.
const QStringList &rsyncExcludeArguments()
{
    static const QStringList arguments = {
        QStringLiteral("--exclude=.DS_Store"),
        QStringLiteral("--exclude=._*"),
        QStringLiteral("--exclude=.Spotlight-V100"),
        QStringLiteral("--exclude=.Trashes"),
        QStringLiteral("--exclude=.fseventsd"),
        QStringLiteral("--exclude=.m8backup-note"),
        QStringLiteral("--exclude=.m8backup-sizes.json"),
        QStringLiteral("--exclude=.quillo-fw-*"),
        QStringLiteral("--exclude=Icon\r"),
        QStringLiteral("--exclude=.Trash-*"),
        QStringLiteral("--exclude=") + CardScratchFolder::kPrefix + u'*',
    };
    return arguments;
}

namespace {

// The options every browse copy starts with; with `sideFolder`, replaced files go there.
QStringList copyOptions(const std::optional<QString> &sideFolder)
{
    QStringList arguments = {QStringLiteral("-avh"), QStringLiteral("--checksum"),
                             QStringLiteral("--safe-links"), QStringLiteral("--progress")};
    // Replaced files keep their relative path and, through the empty suffix, their name. rsync
    // takes a relative side folder from the destination.
    if (sideFolder) {
        arguments << QStringLiteral("--backup") << QStringLiteral("--backup-dir=") + *sideFolder
                  << QStringLiteral("--suffix=");
    }
    return arguments + cardArguments() + rsyncExcludeArguments();
}

} // namespace

QStringList rsyncCopyFolderArguments(const QString &source, const QString &destination,
                                     const std::optional<QString> &sideFolder)
{
    return copyOptions(sideFolder) + QStringList{tree(source), tree(destination)};
}

// The paths go through unchanged, so a folder given without an ending slash arrives as a folder
// inside the destination, unlike in rsyncCopyFolderArguments().
QStringList rsyncCopyArguments(const QString &source, const QString &destination,
                               const std::optional<QString> &sideFolder)
{
    return copyOptions(sideFolder) + QStringList{source, destination};
}

// "-n" keeps this from writing or deleting; "--delete" is there so that the statistics count
// deletions. Without "--checksum", a file of equal size and time counts as unchanged unread.
QStringList rsyncDryRunStatsArguments(const QString &source, const QString &destination,
                                      const std::optional<QString> &linkFolder)
{
    QStringList arguments =
        QStringList{QStringLiteral("-an"), QStringLiteral("--stats"), QStringLiteral("--delete")} +
        rsyncBackupModeArguments() + rsyncExcludeArguments();
    if (linkFolder)
        arguments << QStringLiteral("--link-dest=") + *linkFolder;
    return arguments << tree(source) << tree(destination);
}

QStringList rsyncBaseSnapshotArguments(const QString &previousVersion, const QString &stagingFolder,
                                       bool hardLinks)
{
    // With hard links, previousVersion is both source and link folder, so its files are linked
    // instead of copied. Both folders must then be on one file system.
    QStringList arguments = {QStringLiteral("-a"),
                             hardLinks ? QStringLiteral("--link-dest=") + previousVersion
                                       : QStringLiteral("--checksum")};
    return arguments + rsyncBackupModeArguments() + rsyncExcludeArguments() +
           QStringList{tree(previousVersion), tree(stagingFolder)};
}

QStringList rsyncBackupArguments(const QString &source, const QString &destination,
                                 const std::optional<QString> &linkFolder, bool progress)
{
    QStringList arguments = {QStringLiteral("-avh")};
    // Contents decide what counts as unchanged against the link folder, so an edit that kept size
    // and time is still noticed.
    if (linkFolder)
        arguments << QStringLiteral("--checksum");
    // Excluded names are also protected from deletion: a ".m8backup-note" in the destination
    // stays.
    arguments << QStringLiteral("--delete");
    if (progress)
        arguments << QStringLiteral("--info=progress2");
    arguments += rsyncBackupModeArguments();
    arguments += rsyncExcludeArguments();
    if (linkFolder)
        arguments << QStringLiteral("--link-dest=") + *linkFolder;
    return arguments << tree(source) << tree(destination);
}

QStringList rsyncFolderBackupArguments(const QString &source, const QString &destination,
                                       const QStringList &folderNames, bool progress,
                                       const std::optional<QString> &linkFolder)
{
    QStringList arguments = {QStringLiteral("-avh"), QStringLiteral("--checksum"),
                             QStringLiteral("--delete")};
    if (progress)
        arguments << QStringLiteral("--info=progress2");
    if (linkFolder)
        arguments << QStringLiteral("--link-dest=") + *linkFolder;
    arguments += rsyncBackupModeArguments();
    arguments += rsyncExcludeArguments();
    // Folders not named are excluded, so "--delete" leaves them alone in the destination.
    appendFolderIncludes(arguments, folderNames);
    return arguments << tree(source) << tree(destination);
}

QStringList rsyncVerifyArguments(const QString &source, const QString &destination,
                                 const std::optional<QStringList> &folderNames,
                                 const std::optional<QString> &fileListPath)
{
    QStringList arguments = {QStringLiteral("-anic"), QStringLiteral("--itemize-changes"),
                             kOutFormat, QStringLiteral("--no-perms")};
    // "--files-from" switches off the recursion in "-a", hence the explicit "--recursive"; the
    // list's names end with NUL. Without a list, "--delete" reports files found only in the
    // destination.
    if (fileListPath) {
        arguments += rsyncExcludeArguments();
        arguments << QStringLiteral("--recursive") << QStringLiteral("--from0")
                  << QStringLiteral("--files-from=") + *fileListPath;
    } else {
        arguments << QStringLiteral("--delete");
        arguments += rsyncExcludeArguments();
    }
    // Unset means the whole tree; set but empty excludes everything.
    if (folderNames)
        appendFolderIncludes(arguments, *folderNames);
    return arguments << tree(source) << tree(destination);
}

QStringList rsyncRestoreArguments(const QString &source, const QString &destination,
                                  const RsyncVersion &version)
{
    QStringList arguments = {QStringLiteral("-avh"), QStringLiteral("-u"),
                             QStringLiteral("--progress"), QStringLiteral("--stats"),
                             QStringLiteral("--checksum")};
    // An rsync that does not know "--info" would stop with a usage error.
    if (version.isModern())
        arguments << QStringLiteral("--info=skip1") << QStringLiteral("--info=progress2")
                  << kOutFormat;
    return arguments + cardUpdateArguments() + rsyncExcludeArguments() +
           QStringList{tree(source), tree(destination)};
}

QStringList rsyncFileListArguments(const QStringList &head, const QStringList &modernExtras,
                                   const RsyncVersion &version, const QString &source,
                                   const QString &destination, const QString &fileListPath)
{
    // The head goes first because its "-a" would undo the "--no-…" options added below.
    QStringList arguments = head;
    if (version.isModern())
        arguments += modernExtras;
    arguments += cardUpdateArguments();
    arguments += rsyncExcludeArguments();
    return arguments << QStringLiteral("--recursive") << QStringLiteral("--from0")
                     << QStringLiteral("--files-from=") + fileListPath << tree(source)
                     << tree(destination);
}

QStringList rsyncRestoreFileListArguments(const QString &source, const QString &destination,
                                          const QString &fileListPath, const RsyncVersion &version)
{
    return rsyncFileListArguments(
        {QStringLiteral("-avh"), QStringLiteral("-u"), QStringLiteral("--progress"),
         QStringLiteral("--stats"), QStringLiteral("--checksum")},
        {QStringLiteral("--info=skip1"), QStringLiteral("--info=progress2"), kOutFormat}, version,
        source, destination, fileListPath);
}

// Uses the restore's "-u" and checksum choice, so the dry run picks the same files.
QStringList rsyncRestorePreviewArguments(const QString &source, const QString &destination,
                                         const QString &fileListPath, const RsyncVersion &version)
{
    return rsyncFileListArguments(
        {QStringLiteral("-aniuc"), QStringLiteral("--itemize-changes"), kOutFormat},
        {QStringLiteral("--info=skip1")}, version, source, destination, fileListPath);
}

// Files only in treeA show as new, those only in treeB as deletions. The "n" in "-anic" is what
// keeps treeB untouched.
QStringList rsyncCompareArguments(const QString &treeA, const QString &treeB)
{
    return QStringList{QStringLiteral("-anic"), QStringLiteral("--delete"),
                       QStringLiteral("--itemize-changes"), kOutFormat,
                       QStringLiteral("--no-perms")} +
           rsyncExcludeArguments() + QStringList{tree(treeA), tree(treeB)};
}

// Makes wildcards literal: "Kit[1]" becomes "Kit\[1]", which no longer matches "Kit1". The closing
// bracket needs no escape once the opening one has it.
QString rsyncEscapedPattern(const QString &name)
{
    QString escaped;
    escaped.reserve(name.size());
    for (QChar c : name) {
        if (c == u'\\' || c == u'*' || c == u'?' || c == u'[')
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return escaped;
}

// Expects a path relative to the transferred tree, as folders above it would be tested too. In
// "Songs/.Trash-1000/a.wav" the second piece starts with ".Trash-", so the file is excluded. An
// empty path is not.
bool isExcludedFromRsync(const QString &path)
{
    static const QStringList excludedNames = {
        QStringLiteral(".DS_Store"),      QStringLiteral(".Spotlight-V100"),
        QStringLiteral(".Trashes"),       QStringLiteral(".fseventsd"),
        QStringLiteral(".m8backup-note"), QStringLiteral(".m8backup-sizes.json"),
        QStringLiteral("Icon\r"),
    };
    static const QStringList excludedPrefixes = {
        QStringLiteral("._"),
        QStringLiteral(".quillo-fw-"),
        QStringLiteral(".Trash-"),
        CardScratchFolder::kPrefix,
    };
    for (QStringView piece : QStringView(path).tokenize(u'/', Qt::SkipEmptyParts)) {
        if (excludedNames.contains(piece))
            return true;
        for (const QString &prefix : excludedPrefixes) {
            if (piece.startsWith(prefix))
                return true;
        }
    }
    return false;
}

} // namespace quillo::RsyncArguments
