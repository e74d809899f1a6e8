/*
 * Checks how a pending edit is turned back into an editor opening: which file, recipe, version and
 * identity the editor gets, and when no opening is possible. Backup-sourced and Mac-sourced edits
 * take separate paths, and only the former claims a backup version. The last test compares the
 * identity of an open editor with that of the wanted edit to decide whether to present, bring
 * forward or ask. The fixture supplies a backup set on disk and an edit that matches it.
 */
#include "browse/ui/PendingEditOpening.h"

#include "edits/EditFixtures.h"
#include "samples/RecipeJson.h"
#include "support/TestTree.h"

#include <gtest/gtest.h>

namespace quillo {
namespace {

// The members are initialised in the order they are declared, and later ones use earlier ones: the
// paths need the tree, and the set is built from the version path. Moving the set above the
// version would read a string that is not yet constructed.
class PendingEditOpeningTest : public ::testing::Test
{
protected:
    test::TestTree tree;
    QString base = tree.mkdir("Backups");
    QString version = tree.mkdir("Backups/M8_ABCD1234/backup-2025-01-01-000000");
    QString source =
        tree.writeFile("Backups/M8_ABCD1234/backup-2025-01-01-000000/Samples/kick.wav", "w");
    BackupSet set = [this] {
        BackupSet made;
        made.folderName = QStringLiteral("M8_ABCD1234");
        made.versions = {BackupVersion(version, true)};
        return made;
    }();
    EditEntry entry = test::trimEdit(test::kFirst, "/Samples/kick.wav", "/Samples/kick_trim.wav");
};

TEST_F(PendingEditOpeningTest, RestoresTheEditsRecipe)
{
    // A trim stored backwards runs from the smaller end; everything else stays initial.
    SampleProcessing trimmed = PendingEditOpenings::restoringRecipe(TrimParameters{1.5, 0.25, 2});
    // Recipes are compared through their JSON form, so one comparison covers the fields that are
    // stored, including those expected to keep their initial values.
    EXPECT_EQ(RecipeJson::toJson(trimmed),
              RecipeJson::toJson(SampleProcessing::defaultRecipe({0.25, 1.5})));

    SampleProcessing processed = SampleProcessing::defaultRecipe({0.1, 0.9});
    // Reverse, gain and slices are moved away from their defaults so that a restore that lost one
    // of them would show up. Storing, restoring and storing again must give the same object.
    processed.reverse = true;
    processed.gainDB = -3;
    processed.slices = {SampleSlice{}};
    const QJsonObject stored = RecipeJson::toJson(processed);
    EXPECT_EQ(
        RecipeJson::toJson(PendingEditOpenings::restoringRecipe(ProcessParameters{stored, 4})),
        stored);
}

TEST_F(PendingEditOpeningTest, OpensABackupSourcedEditFromItsVersionAndClaimsIt)
{
    const std::optional<PendingEditOpening> opening =
        PendingEditOpenings::backupSourced(entry, set, source, base);
    ASSERT_TRUE(opening);
    EXPECT_EQ(opening->sourceURL, source);
    EXPECT_EQ(opening->identity.url, source);
    EXPECT_EQ(opening->identity.displayName, QStringLiteral("kick.wav"));
    // The identity carries the edit's id, which later tells this editor apart from one opened on
    // the same file without an edit.
    EXPECT_EQ(opening->identity.replacingID, entry.id);
    EXPECT_FALSE(opening->identity.macContext);
    EXPECT_EQ(opening->replacing,
              (PendingEditOpening::Replacing{entry.id, QStringLiteral("/Samples/kick_trim.wav")}));
    ASSERT_TRUE(opening->selectedVersion);
    EXPECT_EQ(opening->selectedVersion->folderName, QStringLiteral("backup-2025-01-01-000000"));
    EXPECT_FALSE(opening->browsesFileFolder);
    // The claim is the full path of the version folder, whereas the selected version above is
    // checked by its folder name.
    EXPECT_EQ(opening->claimedVersion, version);
    EXPECT_EQ(opening->restoring.trim, (ClosedRange{0.5, 1.5}));
}

TEST_F(PendingEditOpeningTest, OpensNothingWithoutItsVersionOrARecipe)
{
    // Each bad copy differs from the working entry in one field. The source file passed in still
    // exists, so an existing file is not enough when the edit's version is absent from the set.
    EditEntry rotated = entry;
    rotated.sourceVersionFolder = QStringLiteral("backup-2024-01-01-000000");
    EXPECT_FALSE(PendingEditOpenings::backupSourced(rotated, set, source, base));
    EditEntry broken = entry;
    // The stored recipe is an object, but its trim is text, so it cannot be read back. The result
    // is no opening rather than a default recipe.
    broken.parameters = ProcessParameters{QJsonObject{{"trim", QStringLiteral("not a range")}}, 1};
    EXPECT_FALSE(PendingEditOpenings::backupSourced(broken, set, source, base));
}

TEST_F(PendingEditOpeningTest, OpensAMacSourcedEditWithItsStagingContextAndNoClaim)
{
    // The file lies outside the Backups folder, so no version can be selected or claimed and the
    // editor browses the file's own folder instead.
    const QString mac = tree.writeFile("Here/kick.wav", "w");
    EditEntry made = test::trimEdit(test::kSecond, "/.quillo-mac/F/kick.wav", "/Samples/k.wav");
    made.sourceOrigin = SourceOrigin{mac, {}, false, GeneratorInfo{}};
    const std::optional<PendingEditOpening> opening =
        PendingEditOpenings::macSourced(made, set, mac, base);
    ASSERT_TRUE(opening);
    // The staging context is rebuilt from the edit: the set it belongs to, the staged source path
    // and the target path. The same value must appear both in the opening and in its identity,
    // since identities are compared on it.
    const MacStagingContext context{set, QStringLiteral("/.quillo-mac/F/kick.wav"),
                                    QStringLiteral("/Samples/k.wav"), std::nullopt};
    EXPECT_EQ(opening->macContext, context);
    EXPECT_EQ(opening->identity.macContext, context);
    EXPECT_TRUE(opening->browsesFileFolder);
    EXPECT_FALSE(opening->selectedVersion);
    EXPECT_FALSE(opening->claimedVersion);
}

TEST_F(PendingEditOpeningTest, DecidesHowTheEditorWindowTakesTheEdit)
{
    // The variants below change one field of this identity each, so a differing result can be
    // traced to that field.
    const EditorIdentity edit{source, "kick.wav", entry.id, std::nullopt};
    EditorIdentity sameFileNoEdit = edit;
    sameFileNoEdit.replacingID.reset();
    EditorIdentity otherName = edit;
    otherName.displayName = QStringLiteral("other");
    EditorIdentity withContext = edit;
    withContext.macContext = MacStagingContext{set, "/p", "/Samples/k.wav", std::nullopt};
    struct Case {
        const char *name;
        std::optional<EditorIdentity> open;
        EditorShowing expected;
    };
    const Case cases[] = {
        {"nothing open", std::nullopt, EditorShowing::present},
        {"this edit", edit, EditorShowing::bringForward},
        {"a display name does not count", otherName, EditorShowing::bringForward},
        {"same file from the browse tab", sameFileNoEdit, EditorShowing::ask},
        {"another staging context", withContext, EditorShowing::ask},
    };
    // The first argument is what is open now, the second what is wanted. A match apart from the
    // display name brings the window forward; a missing edit id or a different staging context
    // means asking first.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PendingEditOpenings::showing(c.open, edit), c.expected);
    }
}

} // namespace
} // namespace quillo
