/*
 * Checks how chosen files get their paths on the card, with probe results made by hand, so no
 * sound file is read. The cases go from the cleaning of one path, through the cutting of long
 * names, to a plan for a whole list, where a row's target depends on the card, the pending edits
 * and the rows before it. The planner is given its occupancy test as a function, so a case can use
 * real folders and a store or a plain lambda.
 */
#include "browse/MacAddFixture.h"
#include "browse/MacAddService.h"
#include "edits/EditNameSuggester.h"
#include "edits/EditNames.h"
#include "support/TestTree.h"

#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

namespace quillo {
namespace {

using test::TestTree;
using Kind = MacAddService::Handling::Kind;

// Builds planner input in memory; the test puts no file at /music. A refused file gets a refusal
// text and an estimate of 0, any other kind an empty text and 1000 bytes.
MacAddService::ProbedItem probed(const QString &relativePath, Kind kind = Kind::convert)
{
    MacAddService::Probe probe;
    probe.handling.kind = kind;
    probe.handling.refusal = kind == Kind::refuse ? QStringLiteral("EMPTY FILE") : QString();
    probe.estimatedBytes = kind == Kind::refuse ? 0 : 1000;
    return {MacAddService::Item{QStringLiteral("/music/") + relativePath, relativePath, 10}, probe};
}

// Refused rows stay in as empty strings, so an index here matches the same index in the plan.
QStringList targets(const QList<MacAddService::File> &rows)
{
    QStringList list;
    for (const MacAddService::File &row : rows)
        list << row.target;
    return list;
}

TEST(MacAddPlanTest, TargetPathsAreCardSafe)
{
    // 300 units are over both limits that the last cases show: a folder is cut to 255, but a stem
    // to 248, since 248 and the 7 units of _99.wav make 255.
    const QString longStem(300, u'a');
    const struct {
        const char *name;
        QString base;
        QString relative;
        QString expected;
    } cases[] = {
        {"example", "/Samples/Drums", "Kits/808/Kick 1.aiff", "/Samples/Drums/Kits/808/Kick 1.wav"},
        {"trailing slash", "/Samples/", "a/b.c/kick.WAV", "/Samples/a/b.c/kick.wav"},
        {"no base", "", "a/b.c/kick.WAV", "/a/b.c/kick.wav"},
        {"no file", "/Samples", "", "/Samples/sample.wav"},
        {"colon and question mark", "/Samples", "a:b/what?.wav", "/Samples/a_b/what_.wav"},
        {"trailing dots", "/Samples", "dir../kick..wav", "/Samples/dir/kick.wav"},
        {"dot dot base", "../x", "kick.wav", "/_/x/kick.wav"},
        {"decomposed", "/Samples", QString::fromUtf8("Cafe\xcc\x81.wav"),
         QString::fromUtf8("/Samples/Caf\xc3\xa9.wav")},
        {"long stem", "/Samples", longStem + ".wav", "/Samples/" + QString(248, u'a') + ".wav"},
        {"long folder", "/Samples", longStem + "/k.wav",
         "/Samples/" + QString(255, u'a') + "/k.wav"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MacAddService::targetPath(c.base, c.relative), c.expected);
    }
}

// A name over 255 UTF-16 units is cut on a grapheme boundary: no surrogate pair and no
// accent is split, and the stem with "_99.wav" fits.
TEST(MacAddPlanTest, LongNamesAreCutBetweenGraphemes)
{
    const QString emoji = QString::fromUtf8("\xf0\x9f\x8e\xb9");     // two units
    const QString accented = QString::fromUtf8("e\xcc\x81\xcc\x81"); // three units, one grapheme
    for (const QString &unit : {emoji, accented}) {
        // With 7 units reserved, 248 remain: 124 emoji fill them exactly, while accented letters
        // of three units stop at 82, or 246 units. The lower bound below fails a cut that drops
        // one grapheme too many.
        const QString name = unit.repeated(200);
        for (const qsizetype reserved : {qsizetype(0), qsizetype(7)}) {
            const QString fitted = fittedCardName(name, reserved);
            EXPECT_LE(fitted.size() + reserved, kMaxCardNameUnits);
            EXPECT_GT(fitted.size() + reserved, kMaxCardNameUnits - unit.size());
            EXPECT_EQ(fitted.size() % unit.size(), 0);
            EXPECT_TRUE(name.startsWith(fitted));
        }
    }
    EXPECT_EQ(fittedCardName("short"), "short");
    // A cut that leaves a trailing dot or space is made safe again.
    const QString dotted = QString(246, u'a') + QStringLiteral(" .") + QString(20, u'b');
    // The cut at 248 keeps 246 letters, a space and a dot; both trailing characters then go, so
    // the result is shorter than the room allowed.
    EXPECT_EQ(fittedCardName(dotted, 7), QString(246, u'a'));

    const QString target =
        MacAddService::targetPath("/Samples", emoji.repeated(200) + QStringLiteral(".wav"));
    const QString stem = target.mid(9).chopped(4);
    EXPECT_LE(stem.size() + 7, kMaxCardNameUnits);
    EXPECT_FALSE(stem.back().isHighSurrogate());
}

// Collisions by case and Unicode form, pending targets, applied targets and files of the
// newest version all push a file to the next free variant; refused files take no name.
TEST(MacAddPlanTest, PlansUniqueFreeTargets)
{
    TestTree tree;
    test::AddStore add(tree);
    tree.writeFile("Version/Samples/KICK_3.wav", "taken on the card");
    tree.writeFile("Version/Samples/snare.wav", "taken on the card");

    test::addPending(tree, add, test::pendingAdd("/Samples/kick.wav"));

    const MacAddService::OccupancyTest occupied =
        MacAddService::occupiedPaths(add.context(tree.path("Version")));
    EXPECT_TRUE(occupied("/samples/KICK.wav"));
    EXPECT_TRUE(occupied("/Samples/kick_3.wav"));
    EXPECT_TRUE(occupied("/Samples/SNARE.WAV"));
    EXPECT_FALSE(occupied("/Samples/hat.wav"));

    const QList<MacAddService::File> rows = MacAddService::plan(
        {probed("Kick.aif"), probed("empty.wav", Kind::refuse), probed("kick.wav"),
         probed("snare.wav"), probed(QString::fromUtf8("Caf\xc3\xa9.wav")),
         probed(QString::fromUtf8("Cafe\xcc\x81.wav")), probed("empty.wav", Kind::copy)},
        "/Samples", occupied);
    // Kick.aif meets the pending kick.wav and takes _2; kick.wav then finds that name used by row
    // 0 and _3 on the card, so it gets _4. The two spellings of Café become one composed name,
    // hence the _2. The last empty.wav keeps its plain name because the refused one claimed none.
    EXPECT_EQ(targets(rows),
              (QStringList{"/Samples/Kick_2.wav", "", "/Samples/kick_4.wav", "/Samples/snare_2.wav",
                           QString::fromUtf8("/Samples/Caf\xc3\xa9.wav"),
                           QString::fromUtf8("/Samples/Caf\xc3\xa9_2.wav"), "/Samples/empty.wav"}));
    EXPECT_EQ(rows[1].handling.refusal, "EMPTY FILE");
    EXPECT_NE(rows[0].id, rows[2].id);
    EXPECT_EQ(rows[3].estimatedBytes, 1000);
}

TEST(MacAddPlanTest, FailsWhenEveryVariantIsTaken)
{
    const MacAddService::OccupancyTest everything = [](const QString &) { return true; };
    try {
        MacAddService::plan({probed("kick.wav")}, "/Samples", everything);
        FAIL() << "planned";
    } catch (const EditNameSuggester::Error &error) {
        EXPECT_STREQ(error.what(), "Too many trim variants — pick a custom name.");
    }
    // Leaves just the highest number free, which shows that _99 is still tried before the planner
    // gives up.
    const MacAddService::OccupancyTest allBut99 = [](const QString &path) {
        return !path.endsWith("_99.wav");
    };
    EXPECT_EQ(targets(MacAddService::plan({probed("kick.wav")}, "/Samples", allBut99)),
              QStringList{"/Samples/kick_99.wav"});
}

} // namespace
} // namespace quillo
