/*
 * Checks how a list of set members becomes rows to stage: the status and handling each row gets,
 * the card path it will be written to, and the inputs that make the whole plan throw. The tests
 * build members with the shared fixture, pass them through one plan() helper and compare rows by
 * position, so a row must stay at its member's index. Names count as taken when earlier rows,
 * pending edits or files in the backup version hold them, so a test sets those up before it plans.
 */
#include "browse/SetStagingService.h"
#include "edits/EditNameSuggester.h"

#include "SetStagingFixture.h"

namespace quillo {
namespace {

using PlanItem = SetStagingService::Item;
using PlanRow = SetStagingService::Row;
using PlanStatus = SetStagingService::Status::Kind;
using PlanHandling = MacAddService::Handling::Kind;

class SetStagingPlanTest : public test::SetStagingFixture
{
protected:
    QList<PlanRow> plan(const QList<PlanItem> &members, const QString &folder = "/Samples/Drums",
                        const QSet<QUuid> &includeChanged = {})
    {
        return SetStagingService::plan(members, folder, context(), includeChanged);
    }

    // Rows without a target yield an empty string instead of being left out, so positions here
    // still match the rows.
    static QStringList targets(const QList<PlanRow> &rows)
    {
        QStringList found;
        for (const PlanRow &row : rows)
            found << row.target;
        return found;
    }

    // A saved edit that keeps the file's fingerprint of now.
    SavedSampleEdit editOf(const QString &path)
    {
        SavedSampleEdit edit;
        edit.sourcePath = path;
        // The pair is the kept span in seconds, here the first 5 ms.
        edit.processing = SampleProcessing::defaultRecipe({0, 0.005});
        edit.fingerprint = fingerprintOf(path);
        return edit;
    }
};

TEST_F(SetStagingPlanTest, TheFolderMustLieUnderSamplesAndKeepsItsCase)
{
    const PlanItem kick = macMember("Kick 01.aif", wav("mac/Kick 01.aif"));
    // The first piece has to be the whole word Samples in any letter case, so /Samples2 is refused
    // although it starts alike. Backslashes turn into slashes, and doubled and trailing slashes
    // go.
    const struct {
        const char *folder;
        const char *desired; // empty: refused
    } cases[] = {
        {"samples/Drums/", "/samples/Drums/Kick 01.wav"},
        {"/SAMPLES", "/SAMPLES/Kick 01.wav"},
        {"\\Samples\\\\Kits//", "/Samples/Kits/Kick 01.wav"},
        // A ".." piece becomes a plain name: the file stays below "/Samples".
        {"/Samples/../Songs", "/Samples/_/Songs/Kick 01.wav"},
        {"", ""},
        {"/", ""},
        {"/Songs", ""},
        {"/Samples2", ""},
        {"../Samples", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder);
        if (*c.desired) {
            const QList<PlanRow> rows = plan({kick}, c.folder);
            ASSERT_EQ(rows.size(), 1);
            EXPECT_EQ(rows[0].desired, c.desired);
            EXPECT_EQ(rows[0].target, c.desired);
            continue;
        }
        try {
            plan({kick}, c.folder);
            ADD_FAILURE() << "not refused";
        } catch (const EditStagingService::TargetError &error) {
            EXPECT_EQ(error.kind(), EditStagingService::TargetError::Kind::outsideSamples);
            EXPECT_STREQ(error.what(), "Choose a .wav filename inside /Samples/.");
        }
    }
}

TEST_F(SetStagingPlanTest, EachMemberGetsItsStatusHandlingAndATargetOnlyWhenItGoes)
{
    const QString changedFile = wav("mac/changed.wav");
    PlanItem missing = macMember("gone.wav", std::nullopt);
    PlanItem refused = macMember("wide.wav", wav("mac/wide.wav", 441, 44100, 3));
    PlanItem edited = macMember("edited.wav", wav("mac/edited.wav"));
    edited.edit = editOf(*edited.url);
    PlanItem plainFlagged = macMember("plain.wav", wav("mac/plain.wav"));
    plainFlagged.fileChanged = true; // no edit: the flag does not matter
    PlanItem changed = macMember("changed.wav", changedFile);
    changed.edit = editOf(changedFile);
    changed.fileChanged = true;
    // Copied after the edit and the flag are set, so the two rows differ only in their id. Passing
    // that id in includeChanged lets this one go while its twin stays behind.
    PlanItem included = changed;
    included.id = QUuid::createUuid();
    PlanItem converted = macMember(
        "float.wav", wav("mac/float.wav", 480, 48000, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT));

    const QList<PlanItem> members{missing, refused,  edited,   plainFlagged,
                                  changed, included, converted};
    // The included row comes out as asIs although it carries an edit. It gets plain changed.wav
    // because the twin left behind has no target and so reserves no name; otherwise the answer
    // would be changed_2.wav.
    const QList<PlanRow> rows = plan(members, "/Samples/Set", {included.id});
    const struct {
        PlanStatus status;
        std::optional<PlanHandling> handling;
        const char *target;
    } expected[] = {
        {PlanStatus::missing, std::nullopt, ""},
        {PlanStatus::refused, PlanHandling::refuse, ""},
        {PlanStatus::edited, PlanHandling::copy, "/Samples/Set/edited.wav"},
        {PlanStatus::asIs, PlanHandling::copy, "/Samples/Set/plain.wav"},
        {PlanStatus::fileChanged, PlanHandling::copy, ""},
        {PlanStatus::asIs, PlanHandling::copy, "/Samples/Set/changed.wav"},
        {PlanStatus::asIs, PlanHandling::convert, "/Samples/Set/float.wav"},
    };
    ASSERT_EQ(rows.size(), std::size(expected));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].item.name.toStdString());
        EXPECT_EQ(rows[i].item.id, members[i].id);
        EXPECT_EQ(rows[i].status.kind, expected[i].status);
        EXPECT_EQ(rows[i].handling ? std::optional(rows[i].handling->kind) : std::nullopt,
                  expected[i].handling);
        EXPECT_EQ(rows[i].target, expected[i].target);
        // The wished path is filled for every row, even one that has no target because it won't be
        // staged.
        EXPECT_EQ(rows[i].desired,
                  "/Samples/Set/" + QFileInfo(rows[i].item.name).completeBaseName() + ".wav");
    }
    // The refusal's text is the status's and the handling's.
    EXPECT_EQ(rows[1].status.text, "UNSUPPORTED: >2 CHANNELS");
    EXPECT_EQ(rows[1].handling->refusal, "UNSUPPORTED: >2 CHANNELS");
}

TEST_F(SetStagingPlanTest, NamesTakenByRowsEditsOrTheNewestVersionGetTheNextFreeNumber)
{
    const QString kick = wav("mac/Kick.wav");
    const QString odd = wav("mac/odd.wav");
    // The upper-case file in the version blocks Snare.wav below, which shows that names are
    // compared without regard to case.
    tree.writeFile("Backups/" + test::kStagingSet + u'/' + test::kStagingVersion +
                   "/Samples/Drums/SNARE.WAV");
    editTargeting("/Samples/Drums/hat.wav");
    editTargeting("/Samples/Drums/hat_2.wav", true);
    editTargeting("/samples/drums/Tom.wav", true);
    const PlanItem twice = macMember("Kick.wav", kick);

    const QList<PlanRow> rows = plan({
        twice,
        macMember("kick.WAV", kick),
        twice,                                // the same member once more (from a subset)
        macMember("Snare.wav", std::nullopt), // missing: takes no name
        macMember("Snare.wav", kick),
        macMember("hat.wav", kick),
        macMember("tom.wav", kick),
        macMember("a:b?.wav", odd),
    });
    // Kick.wav is free, kick.WAV then clashes with it and becomes kick_2.wav, and the repeat
    // becomes Kick_3.wav: numbers are shared across letter cases while each row keeps its own
    // spelling. The missing Snare leaves an empty slot, and the colon and question mark turn into
    // underscores.
    EXPECT_EQ(targets(rows), QStringList({"/Samples/Drums/Kick.wav", "/Samples/Drums/kick_2.wav",
                                          "/Samples/Drums/Kick_3.wav", "",
                                          "/Samples/Drums/Snare_2.wav", "/Samples/Drums/hat_3.wav",
                                          "/Samples/Drums/tom_2.wav", "/Samples/Drums/a_b_.wav"}));
    // Desired stays the unnumbered wish, so comparing it with target tells that a name was taken.
    EXPECT_EQ(rows[3].desired, "/Samples/Drums/Snare.wav");
    EXPECT_EQ(rows[4].desired, "/Samples/Drums/Snare.wav");
}

TEST_F(SetStagingPlanTest, ALineWithoutAFreeNameFailsThePlan)
{
    tree.writeFile("Backups/" + test::kStagingSet + u'/' + test::kStagingVersion +
                   "/Samples/Drums/Kick.wav");
    // Together with Kick.wav this fills 99 names, from the bare one to Kick_99, so the search for
    // a number ends without a free one.
    for (int k = 2; k <= 99; ++k)
        tree.writeFile("Backups/" + test::kStagingSet + u'/' + test::kStagingVersion +
                       "/Samples/Drums/Kick_" + QString::number(k) + ".wav");
    try {
        plan({macMember("Kick.wav", wav("mac/Kick.wav"))});
        ADD_FAILURE() << "planned";
    } catch (const EditNameSuggester::Error &error) {
        EXPECT_STREQ(error.what(), "Too many trim variants — pick a custom name.");
    }
}

TEST_F(SetStagingPlanTest, AnEmptySetIsPlannedButAnUnreadableStoreStillFails)
{
    EXPECT_TRUE(plan({}).isEmpty());
    tree.writeFile("Backups/.edits/" + test::kStagingSet + "/manifest.json", "{ not json");
    // The store is read even when no row needs a name, as with an empty list or a lone missing
    // member, so a broken manifest can't pass unnoticed.
    EXPECT_THROW(plan({}), EditManifestStore::Error);
    EXPECT_THROW(plan({macMember("gone.wav", std::nullopt)}), EditManifestStore::Error);
}

} // namespace
} // namespace quillo
