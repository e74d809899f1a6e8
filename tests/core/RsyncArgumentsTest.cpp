/*
 * Pins the exact argument lists that the builders hand to rsync, and the two helpers that deal
 * with its filter patterns. The main test builds each list from shared pieces in a table and
 * compares it, order included, because rsync applies the first filter rule that matches. Smaller
 * tables then check how folder names are escaped and which paths the exclusions cover. The
 * builders only make lists, so no rsync runs here and the paths need not exist.
 */
#include "core/RsyncArguments.h"

#include <gtest/gtest.h>

namespace quillo {

using namespace RsyncArguments;

namespace {

// Follows the leading options of a copy. Modification times one second apart count as equal, which
// suits file systems that store times coarsely.
const QStringList kCard = {"--no-perms", "--no-owner", "--no-group", "--modify-window=1"};
// The restore and preview rows expect this shorter list, without the time window.
const QStringList kCardUpdate = {"--no-perms", "--no-owner", "--no-group"};
// Makes rsync print the itemized change, a TAB and then the name. The TAB marks where the path
// begins, even when the path has spaces in it.
const QString kOutFormat = QStringLiteral("--out-format=%i\t%n");
// A backup does not copy the source's permissions; directories get 775 and files 664 instead.
const QStringList kBackupModes = {"--no-perms", "--chmod=D775,F664"};

} // namespace

TEST(RsyncArgumentsTest, ExclusionsInOrder)
{
    // Eleven patterns; the sizes checked further down count on that number. The Icon entry ends in
    // a carriage return, which is part of the file name, so a plain "Icon" is not meant.
    EXPECT_EQ(rsyncExcludeArguments(),
              (QStringList{"--exclude=.DS_Store", "--exclude=._*", "--exclude=.Spotlight-V100",
                           "--exclude=.Trashes", "--exclude=.fseventsd", "--exclude=.m8backup-note",
                           "--exclude=.m8backup-sizes.json", "--exclude=.quillo-fw-*",
                           QStringLiteral("--exclude=Icon") + QChar(13), "--exclude=.Trash-*",
                           "--exclude=.quillo-tmp-*"}));
}

TEST(RsyncArgumentsTest, BuildersGiveTheirListsInOrder)
{
    const QStringList &ex = rsyncExcludeArguments();
    // The card, staging and latest paths have no trailing slash, so the rows show the builders
    // adding one. With it rsync copies what is in the source folder; without it, the folder
    // itself.
    const QString card = QStringLiteral("/media/u/M8");
    const QString staging = QStringLiteral("/b/M8_ABCD/.incomplete-X");
    const QString latest = QStringLiteral("/b/M8_ABCD/backup-2024-01-01-000000");
    const QString list = QStringLiteral("/run/user/0/quillo/m8-files-X");
    // The version decides which output options a restore may use. v31 and v32v33 get the --info
    // options; the system rsync and an unsupported one do not.
    const auto v32 = RsyncVersion::v32v33();
    const auto v31 = RsyncVersion::v31();
    const auto old = RsyncVersion::systemOrOpenrsync();
    const auto unsupported = RsyncVersion::unsupported(QStringLiteral("rsync version 4.0.0"));
    const QStringList restoreHead = {"-avh", "-u", "--progress", "--stats", "--checksum"};
    // With --files-from, rsync's -a no longer implies recursion, so --recursive has to be spelled
    // out. --from0 says the names in the list end in NUL, which lets a name contain a line break.
    const QStringList fileList = {"--recursive", "--from0", "--files-from=" + list};
    const QStringList trees = {"/media/u/M8/", staging + u'/'};

    const struct {
        const char *name;
        // Filled in while the table is built, before the loop starts. Some rows pass a path that
        // already ends in a slash, such as the second base snapshot, and expect one slash, not
        // two. A plain backup with no link and a false flag has no --checksum, while a folder
        // backup has it even when the flag is false. The preview for an unsupported version loses
        // --info=skip1 but keeps the out-format.
        QStringList actual;
        QStringList expected;
    } cases[] = {
        {"copy folder", rsyncCopyFolderArguments(card + "/Songs", "/b/x/"),
         QStringList{"-avh", "--checksum", "--safe-links", "--progress"} + kCard + ex +
             QStringList{"/media/u/M8/Songs/", "/b/x/"}},
        {"copy", rsyncCopyArguments("/b/v/Songs/a.m8s", card + "/Songs"),
         QStringList{"-avh", "--checksum", "--safe-links", "--progress"} + kCard + ex +
             QStringList{"/b/v/Songs/a.m8s", "/media/u/M8/Songs"}},
        {"copy with side folder", rsyncCopyArguments("/b/v/a", "/c/a", QStringLiteral("/c/.side")),
         QStringList{"-avh", "--checksum", "--safe-links", "--progress", "--backup",
                     "--backup-dir=/c/.side", "--suffix="} +
             kCard + ex + QStringList{"/b/v/a", "/c/a"}},
        {"copy folder with side folder",
         rsyncCopyFolderArguments("/b/v/Songs", "/c/Songs", QStringLiteral("/c/.side/Songs")),
         QStringList{"-avh", "--checksum", "--safe-links", "--progress", "--backup",
                     "--backup-dir=/c/.side/Songs", "--suffix="} +
             kCard + ex + QStringList{"/b/v/Songs/", "/c/Songs/"}},
        {"dry run", rsyncDryRunStatsArguments(card, staging),
         QStringList{"-an", "--stats", "--delete"} + kBackupModes + ex + trees},
        {"dry run, link", rsyncDryRunStatsArguments(card, staging, latest),
         QStringList{"-an", "--stats", "--delete"} + kBackupModes + ex +
             QStringList{"--link-dest=" + latest} + trees},
        {"base snapshot, links", rsyncBaseSnapshotArguments(latest, staging, true),
         QStringList{"-a", "--link-dest=" + latest} + kBackupModes + ex +
             QStringList{latest + u'/', staging + u'/'}},
        {"base snapshot, copies", rsyncBaseSnapshotArguments(latest + u'/', staging, false),
         QStringList{"-a", "--checksum"} + kBackupModes + ex +
             QStringList{latest + u'/', staging + u'/'}},
        {"backup", rsyncBackupArguments(card, staging, std::nullopt, false),
         QStringList{"-avh", "--delete"} + kBackupModes + ex + trees},
        {"backup, link, progress", rsyncBackupArguments(card, staging, latest, true),
         QStringList{"-avh", "--checksum", "--delete", "--info=progress2"} + kBackupModes + ex +
             QStringList{"--link-dest=" + latest} + trees},
        {"folder backup",
         rsyncFolderBackupArguments(card, staging, {"Songs", "Samples"}, true, latest),
         QStringList{"-avh", "--checksum", "--delete", "--info=progress2",
                     "--link-dest=" + latest} +
             kBackupModes + ex +
             QStringList{"--include=/Songs/", "--include=/Songs/**", "--include=/Samples/",
                         "--include=/Samples/**", "--exclude=*"} +
             trees},
        {"folder backup, escaped", rsyncFolderBackupArguments(card, staging, {"a*b[1]"}, false),
         QStringList{"-avh", "--checksum", "--delete"} + kBackupModes + ex +
             QStringList{"--include=/a\\*b\\[1]/", "--include=/a\\*b\\[1]/**", "--exclude=*"} +
             trees},
        {"folder backup, no folders", rsyncFolderBackupArguments(card, staging, {}, false),
         QStringList{"-avh", "--checksum", "--delete"} + kBackupModes + ex +
             QStringList{"--exclude=*"} + trees},
        {"verify", rsyncVerifyArguments(card, staging),
         QStringList{"-anic", "--itemize-changes", kOutFormat, "--no-perms", "--delete"} + ex +
             trees},
        {"verify, folders", rsyncVerifyArguments(card, staging, QStringList{"Songs"}),
         QStringList{"-anic", "--itemize-changes", kOutFormat, "--no-perms", "--delete"} + ex +
             QStringList{"--include=/Songs/", "--include=/Songs/**", "--exclude=*"} + trees},
        {"verify, no folders", rsyncVerifyArguments(card, staging, QStringList{}),
         QStringList{"-anic", "--itemize-changes", kOutFormat, "--no-perms", "--delete"} + ex +
             QStringList{"--exclude=*"} + trees},
        {"verify, file list", rsyncVerifyArguments(card, staging, std::nullopt, list),
         QStringList{"-anic", "--itemize-changes", kOutFormat, "--no-perms"} + ex + fileList +
             trees},
        {"restore, modern", rsyncRestoreArguments(staging, card, v32),
         restoreHead + QStringList{"--info=skip1", "--info=progress2", kOutFormat} + kCardUpdate +
             ex + QStringList{staging + u'/', "/media/u/M8/"}},
        {"restore, system", rsyncRestoreArguments(staging, card, old),
         restoreHead + kCardUpdate + ex + QStringList{staging + u'/', "/media/u/M8/"}},
        {"restore, unsupported", rsyncRestoreArguments(staging, card, unsupported),
         restoreHead + kCardUpdate + ex + QStringList{staging + u'/', "/media/u/M8/"}},
        {"restore file list", rsyncRestoreFileListArguments(staging, card, list, v31),
         restoreHead + QStringList{"--info=skip1", "--info=progress2", kOutFormat} + kCardUpdate +
             ex + fileList + QStringList{staging + u'/', "/media/u/M8/"}},
        {"restore file list, system", rsyncRestoreFileListArguments(staging, card, list, old),
         restoreHead + kCardUpdate + ex + fileList + QStringList{staging + u'/', "/media/u/M8/"}},
        {"restore preview", rsyncRestorePreviewArguments(staging, card, list, v31),
         QStringList{"-aniuc", "--itemize-changes", kOutFormat, "--info=skip1"} + kCardUpdate + ex +
             fileList + QStringList{staging + u'/', "/media/u/M8/"}},
        {"restore preview, unsupported",
         rsyncRestorePreviewArguments(staging, card, list, unsupported),
         QStringList{"-aniuc", "--itemize-changes", kOutFormat} + kCardUpdate + ex + fileList +
             QStringList{staging + u'/', "/media/u/M8/"}},
        {"compare", rsyncCompareArguments(latest, staging + u'/'),
         QStringList{"-anic", "--delete", "--itemize-changes", kOutFormat, "--no-perms"} + ex +
             QStringList{latest + u'/', staging + u'/'}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual, c.expected);
    }
    // Counts the parts without the shared constants: 4 leading options, 4 for the card, 11
    // exclusions and 2 paths make 21. A restore for v32v33 has 3 more output options than the
    // system one, 24 against 21.
    EXPECT_EQ(rsyncCopyArguments("/a", "/b").size(), 4 + 4 + 11 + 2);
    EXPECT_EQ(rsyncRestoreArguments(staging, card, v32).size(), 5 + 3 + 3 + 11 + 2);
    EXPECT_EQ(rsyncRestoreArguments(staging, card, old).size(), 5 + 3 + 11 + 2);
}

TEST(RsyncArgumentsTest, EscapedPattern)
{
    // The backslash, the star, the question mark and the opening bracket get a backslash in front,
    // so that a folder called a*b[1] matches itself and not a family of names. A closing bracket
    // has no meaning without an opening one and stays as it is, as does the slash.
    const std::pair<const char *, const char *> cases[] = {
        {"Songs", "Songs"},         {"a*b[1]", "a\\*b\\[1]"}, {"back\\slash", "back\\\\slash"},
        {"why?", "why\\?"},         {"x/y]", "x/y]"},         {"", ""},
        {"caf\u00e9", "caf\u00e9"},
    };
    for (const auto &[name, escaped] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(rsyncEscapedPattern(QString::fromUtf8(name)), QString::fromUtf8(escaped));
    }
}

TEST(RsyncArgumentsTest, ExcludedPaths)
{
    // A path is excluded when one of its components matches, so kick.wav inside .Trash-1000 is out
    // because of its parent. A star may match nothing: .Trash- is excluded, but .Trash lacks the
    // hyphen and is kept. Case counts, and the pattern must fit the whole component, so a._b is
    // kept. Empty components from doubled or leading slashes are passed over, which leaves "" and
    // "///" with nothing to match.
    const std::pair<QString, bool> cases[] = {
        {"Songs/._a.m8s", true},
        {"Samples/.DS_Store", true},
        {"/.quillo-fw-1234.bin", true},
        {".Trash-1000/files/kick.wav", true},
        {".Trash-", true},
        {".quillo-tmp-0F3A/.kick.wav.AbC123", true},
        {"Samples/.kick.wav.AbC123", false},
        {"//.Spotlight-V100//x", true},
        {".Trashes", true},
        {".fseventsd/", true},
        {".m8backup-note", true},
        {"Songs/.m8backup-sizes.json", true},
        {QStringLiteral("Samples/Icon") + QChar(13), true},
        {"Samples/Icon", false},
        {"Samples/kick.wav", false},
        {".ds_store", false},
        {".Trash", false},
        {"Songs/a._b", false},
        {"", false},
        {"///", false},
    };
    for (const auto &[path, excluded] : cases) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(isExcludedFromRsync(path), excluded);
    }
}

} // namespace quillo
