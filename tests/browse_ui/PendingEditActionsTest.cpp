/*
 * Checks the menu of actions offered for a pending edit and the helpers that feed it. The list is
 * computed from plain inputs: the edit, whether its Mac file is gone, where its backup source was
 * found and whether an editor can open. A second test covers how that backup source is looked up
 * inside a version folder on disk, and the last covers the inputs for changing a target and the
 * wording of the discard message.
 */
#include "browse/ui/PendingEditActions.h"

#include "edits/EditFixtures.h"
#include "support/TestTree.h"

#include <gtest/gtest.h>

namespace quillo::pending_edit_actions {
namespace {

using Kind = PendingEditAction::Kind;

// The source origin is what makes this an edit of a Mac file: it names the file outside the
// backups, while the first path is the staged copy's place under "/.quillo-mac".
EditEntry macEdit()
{
    EditEntry entry = test::trimEdit(test::kFirst, QStringLiteral("/.quillo-mac/A/kick.wav"),
                                     QStringLiteral("/Samples/kick.wav"));
    entry.sourceOrigin = SourceOrigin{QStringLiteral("/home/u/kick.wav"), {}, false, std::nullopt};
    return entry;
}

// Reduces the items to their kinds, so that order can be compared without repeating titles and
// enabled states.
QList<Kind> kinds(const QList<PendingEditAction> &items)
{
    QList<Kind> made;
    for (const PendingEditAction &item : items)
        made.append(item.kind);
    return made;
}

TEST(PendingEditActionsTest, OffersTheSourceItemByWhereTheSourceLies)
{
    const EditEntry backup = test::trimEdit(test::kFirst, QStringLiteral("/Samples/kick.wav"),
                                            QStringLiteral("/Samples/kick_2.wav"));
    const std::optional<QString> there = QStringLiteral("/b/v/Samples/kick.wav");
    // The inputs are independent, which allows combinations such as a backup-sourced edit whose
    // Mac file is marked as gone. In that case the backup source alone decides.
    struct Case {
        const char *name;
        EditEntry entry;
        bool macGone;
        std::optional<QString> backupSource;
        bool canOpen;
        std::optional<PendingEditAction> source; // none: no source item at all
    };
    const Case cases[] = {
        {"backup source there", backup, false, there, true,
         PendingEditAction{Kind::openInEditor, "OPEN IN EDITOR", true}},
        {"backup source gone", backup, false, std::nullopt, true,
         PendingEditAction{Kind::sourceVersionGone, "SOURCE VERSION NO LONGER EXISTS", false}},
        // The mark of a Mac file says nothing about a backup-sourced edit.
        {"backup source, stray mark", backup, true, there, true,
         PendingEditAction{Kind::openInEditor, "OPEN IN EDITOR", true}},
        {"mac file not found missing", macEdit(), false, std::nullopt, true,
         PendingEditAction{Kind::openInEditor, "OPEN IN EDITOR", true}},
        {"mac file missing", macEdit(), true, std::nullopt, true,
         PendingEditAction{Kind::macFileMissing, "FILE MISSING / CHANGED", false}},
        // No editor to open in yet: only the disabled forms show.
        {"no editor, source there", backup, false, there, false, std::nullopt},
        {"no editor, mac missing", macEdit(), true, std::nullopt, false,
         PendingEditAction{Kind::macFileMissing, "FILE MISSING / CHANGED", false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<PendingEditAction> items =
            PendingEditActions::actions(c.entry, c.macGone, c.backupSource, c.canOpen);
        // The frame around the source item is fixed: change target first, then the source item if
        // there is one, then a divider and discard. For "no editor, source there" that leaves
        // three items, as the usable source item is dropped altogether instead of being shown
        // disabled.
        QList<PendingEditAction> expected{{Kind::changeTarget, "CHANGE TARGET\u2026", true}};
        if (c.source)
            expected.append(*c.source);
        expected.append({Kind::divider, {}, true});
        expected.append({Kind::discard, "DISCARD", true});
        EXPECT_EQ(items, expected);
    }
    // Without an edit the list is empty, with no leftover divider or discard item.
    EXPECT_TRUE(PendingEditActions::actions(std::nullopt, false, there, true).isEmpty());
    // Kind, mode and target play no part.
    EditEntry overwrite = test::trimEdit(test::kSecond);
    EXPECT_EQ(kinds(PendingEditActions::actions(overwrite, false, there, true)),
              (QList<Kind>{Kind::changeTarget, Kind::openInEditor, Kind::divider, Kind::discard}));
}

TEST(PendingEditActionsTest, FindsABackupSourceOnlyInsideItsOwnVersion)
{
    test::TestTree tree;
    // This version exists but holds no sample, so a lookup in it must fail and must not fall back
    // to the older version that has the file.
    const QString newest = tree.mkdir("set/backup-2025-02-01-000000");
    const QString older = tree.mkdir("set/backup-2025-01-01-000000");
    tree.writeFile("set/backup-2025-01-01-000000/Samples/kick.wav", "w");
    // The file is really there, two levels above the version folder, just where
    // "/../../secret.wav" leads. A nullopt for that case therefore comes from the check that the
    // path stays inside the version, not from a missing file.
    tree.writeFile("secret.wav", "w");
    BackupSet set;
    set.versions = {BackupVersion(newest, false), BackupVersion(older, false)};

    struct Case {
        const char *name;
        QString versionFolder;
        QString source;
        std::optional<QString> expected;
    };
    // The folder name must match exactly, even where the file system ignores case. In the "nul"
    // case the text before the NUL names an existing sample, so a lookup that stopped reading at
    // the NUL would wrongly succeed.
    const Case cases[] = {
        {"present", "backup-2025-01-01-000000", "/Samples/kick.wav", older + "/Samples/kick.wav"},
        {"without its leading slash", "backup-2025-01-01-000000", "Samples/kick.wav",
         older + "/Samples/kick.wav"},
        {"missing from a version that exists", "backup-2025-02-01-000000", "/Samples/kick.wav",
         std::nullopt},
        {"version rotated away", "backup-2024-12-01-000000", "/Samples/kick.wav", std::nullopt},
        {"version name in another case", "BACKUP-2025-01-01-000000", "/Samples/kick.wav",
         std::nullopt},
        // Manifests are outside input: nothing leaves the version.
        {"traversal", "backup-2025-01-01-000000", "/../../secret.wav", std::nullopt},
        {"nul", "backup-2025-01-01-000000", QStringLiteral(u"/Samples/kick.wav\u0000x"),
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh entry for each case, with just the version folder and the relative path
        // replaced, as those are the two fields under test.
        EditEntry entry = test::trimEdit(test::kFirst);
        entry.sourceVersionFolder = c.versionFolder;
        entry.sourceRelativePath = c.source;
        EXPECT_EQ(PendingEditActions::backupSourceURL(entry, set), c.expected);
    }
}

TEST(PendingEditActionsTest, TakesTheSheetsInputsFromTheEditsOwnSet)
{
    // A set without versions is valid input and yields no newest version.
    BackupSet set;
    EXPECT_EQ(PendingEditActions::changeTargetInputs(set, {"/Samples/a.wav"}, {"/Samples/b.wav"})
                  .newestVersion,
              std::nullopt);
    // The versions are listed newest first, and the first one's full path is expected back.
    // Neither folder exists on disk, so the result cannot depend on reading it.
    set.versions = {BackupVersion(QStringLiteral("/b/set/backup-2025-02-01-000000"), true),
                    BackupVersion(QStringLiteral("/b/set/backup-2025-01-01-000000"), false)};
    const ChangeTargetInputs inputs =
        PendingEditActions::changeTargetInputs(set, {"/Samples/a.wav"}, {"/Samples/b.wav"});
    EXPECT_EQ(inputs.backupPaths, QStringList{"/Samples/a.wav"});
    EXPECT_EQ(inputs.pendingPaths, QStringList{"/Samples/b.wav"});
    EXPECT_EQ(inputs.newestVersion, QStringLiteral("/b/set/backup-2025-02-01-000000"));

    // Source and target differ so that the message is seen to name the target, and the accented
    // letters must come through unchanged.
    EditEntry entry = test::trimEdit(test::kFirst, "/Samples/x.wav", "/Samples/Ünï/k.wav");
    EXPECT_EQ(PendingEditActions::discardMessage(entry),
              QStringLiteral("/Samples/Ünï/k.wav will not be written to the card."));
}

} // namespace
} // namespace quillo::pending_edit_actions
