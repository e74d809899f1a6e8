#pragma once

#include "core/RsyncVersion.h"

#include <QString>
#include <QStringList>

#include <optional>

// The argument lists of every rsync run. Each builder is a pure function: it
// reads nothing and runs nothing. Tree arguments get one "/" appended unless they
// already end in one, so rsync works on a folder's contents. Lines that write to
// (or preview writing to) a card carry "--no-perms --no-owner --no-group", the
// copies also "--modify-window=1": FAT and exFAT keep no owners or modes and
// times only to 2 s. Lines that write into a backup carry rsyncBackupModeArguments(),
// and the checks that compare a backup with the card or another version "--no-perms".
namespace quillo::RsyncArguments {

// The modes of what a backup writes on the user's disk. The card's modes mean nothing (FAT and
// exFAT keep none; a FUSE mount reports rwxrwxrwx): files get rw and folders rwx for the owner
// and group, r and rx for others, less the user's umask. Never writable by others.
const QStringList &rsyncBackupModeArguments();

// The exclusions every list carries, in order ("Icon\r" ends in a carriage return).
const QStringList &rsyncExcludeArguments();

// Copies the contents of `source` into `destination` (browse copies onto a card); with
// `sideFolder`, files it replaces are moved there at their paths below `destination`.
QStringList rsyncCopyFolderArguments(const QString &source, const QString &destination,
                                     const std::optional<QString> &sideFolder = std::nullopt);

// Copies `source` to `destination`, both passed unchanged; with `sideFolder`, files
// it replaces are moved there under their own names.
QStringList rsyncCopyArguments(const QString &source, const QString &destination,
                               const std::optional<QString> &sideFolder = std::nullopt);

// The dry run whose statistics estimate a backup's size.
QStringList rsyncDryRunStatsArguments(const QString &source, const QString &destination,
                                      const std::optional<QString> &linkFolder = std::nullopt);

// Seeds the staging folder from the previous version: hard links, or independent
// copies when `hardLinks` is false.
QStringList rsyncBaseSnapshotArguments(const QString &previousVersion, const QString &stagingFolder,
                                       bool hardLinks);

// The main backup transfer of a whole card.
QStringList rsyncBackupArguments(const QString &source, const QString &destination,
                                 const std::optional<QString> &linkFolder, bool progress);

// The backup transfer of the named top-level folders only; an empty list transfers nothing.
QStringList rsyncFolderBackupArguments(const QString &source, const QString &destination,
                                       const QStringList &folderNames, bool progress,
                                       const std::optional<QString> &linkFolder = std::nullopt);

// The checksum comparison after a backup; its itemized lines are the mismatches.
// Given folder names (even none) limit it to those folders.
QStringList rsyncVerifyArguments(const QString &source, const QString &destination,
                                 const std::optional<QStringList> &folderNames = std::nullopt,
                                 const std::optional<QString> &fileListPath = std::nullopt);

// A full restore of a version onto a card; with a modern version rsync also reports its overall
// progress ("--info=progress2"), as the file-list restore does.
QStringList rsyncRestoreArguments(const QString &source, const QString &destination,
                                  const RsyncVersion &version);

// A restore of the paths listed (NUL-separated, relative to `source`) in `fileListPath`.
QStringList rsyncRestoreFileListArguments(const QString &source, const QString &destination,
                                          const QString &fileListPath, const RsyncVersion &version);

// The dry run that previews rsyncRestoreFileListArguments as itemized lines.
QStringList rsyncRestorePreviewArguments(const QString &source, const QString &destination,
                                         const QString &fileListPath, const RsyncVersion &version);

// The itemized dry run listing what differs from `treeA` in `treeB`.
QStringList rsyncCompareArguments(const QString &treeA, const QString &treeB);

// The shared form of the restore file-list lines: `head`, `modernExtras` for a modern
// version, "--no-perms --no-owner --no-group", the exclusions, the file list,
// source/, destination/.
QStringList rsyncFileListArguments(const QStringList &head, const QStringList &modernExtras,
                                   const RsyncVersion &version, const QString &source,
                                   const QString &destination, const QString &fileListPath);

// `name` for an include rule: a backslash before each "\", "*", "?" and "[".
QString rsyncEscapedPattern(const QString &name);

// True when any component of the card-relative `path` is a name the exclusions
// skip. Exact, case-sensitive; empty components are ignored.
bool isExcludedFromRsync(const QString &path);

} // namespace quillo::RsyncArguments
