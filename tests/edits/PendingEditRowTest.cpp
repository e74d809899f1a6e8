/*
 * Tests how staged edits become the rows of a list. makeRows() takes the manifest's entries,
 * orders them by creation time and derives a kind, an origin badge and a source path on this
 * computer for each. Small builders make entries that differ only in what a test is about. The
 * last tests cover the text form of the kinds and the order of sample folders.
 */
#include "edits/PendingEditRow.h"

#include "EditFixtures.h"
#include <gtest/gtest.h>

#include <algorithm>

namespace quillo::pending_edit_rows {
namespace {

using Kind = PendingEditRow::Kind;
using Generator = GeneratorInfo::Kind;

// The day is fixed, so the hour alone decides the order of rows; it must be 0 to 23 for a valid
// QTime.
QDateTime at(int hour)
{
    return QDateTime(QDate(2025, 3, 4), QTime(hour, 0), Qt::UTC);
}

// The target takes the first character of the id, so kFirst gives "/Samples/kick_1.wav".
EditEntry staged(const QString &id, int hour)
{
    EditEntry entry = test::trimEdit(id, QStringLiteral("/Samples/kick.wav"),
                                     QStringLiteral("/Samples/kick_") + id.left(1) + ".wav");
    entry.createdAt = at(hour);
    return entry;
}

// The path given here turns up as the row's macPath; an entry without an origin has none.
SourceOrigin origin(std::optional<GeneratorInfo> generator, bool plainAdd = false)
{
    return SourceOrigin{QStringLiteral("/home/u/Generated/take.wav"),
                        FileFingerprint{4, std::nullopt, QStringLiteral("ab")}, plainAdd,
                        std::move(generator)};
}

GeneratorInfo made(Generator kind, const QString &source = QStringLiteral("/home/u/song.mod"))
{
    return GeneratorInfo{kind, source, QStringLiteral("detail")};
}

// Cuts each id to its first character, which differs between the ids used here, so an expected
// order reads as "2", "3", "1".
QStringList ids(const QList<PendingEditRow> &rows)
{
    QStringList list;
    for (const PendingEditRow &row : rows)
        list.append(row.id.toString(QUuid::WithoutBraces).left(1));
    return list;
}

TEST(PendingEditRowTest, RowsComeNewestFirstAndEqualTimesKeepTheManifestOrder)
{
    EXPECT_TRUE(PendingEditRow::makeRows({}).isEmpty());
    // The hours 10, 12 and 11 belong to 1, 2 and 3; newest first gives 2 (12), 3 (11), 1 (10).
    EXPECT_EQ(ids(PendingEditRow::makeRows(
                  {staged(test::kFirst, 10), staged(test::kSecond, 12), staged(test::kThird, 11)})),
              QStringList({"2", "3", "1"}));
    const QString fourth = QStringLiteral("44444444-4444-4444-4444-444444444444");
    // 2 and 4 share hour 11, 1 and 3 share hour 9. Each pair must stay in manifest order, which a
    // sort that is not stable could swap.
    EXPECT_EQ(ids(PendingEditRow::makeRows({staged(test::kFirst, 9), staged(test::kSecond, 11),
                                            staged(test::kThird, 9), staged(fourth, 11)})),
              QStringList({"2", "4", "1", "3"}));
}

TEST(PendingEditRowTest, ARowCarriesItsEntrysFields)
{
    EditEntry entry = staged(test::kFirst, 10);
    entry.applyError = QStringLiteral("Card is full");
    const PendingEditRow row = PendingEditRow::makeRows({entry}).first();
    EXPECT_EQ(row.id, entry.id);
    EXPECT_EQ(row.target, QStringLiteral("/Samples/kick_1.wav"));
    EXPECT_EQ(row.source, QStringLiteral("/Samples/kick.wav"));
    EXPECT_EQ(row.versionFolder, QStringLiteral("backup-2025-01-01-000000"));
    EXPECT_EQ(row.createdAt, at(10));
    EXPECT_EQ(row.failure, QStringLiteral("Card is full"));
    EXPECT_EQ(row.stagedFileName, entry.stagedFileName);
    // A backup source: no file of this computer; the badge the screens leave out.
    EXPECT_EQ(row.macPath, std::nullopt);
    EXPECT_EQ(row.originBadge, QStringLiteral("FROM FOLDER"));

    // Rows made from the same entry are equal; a different badge alone tells them apart.
    EXPECT_EQ(PendingEditRow::makeRows({entry}).first(), row);
    PendingEditRow other = row;
    other.originBadge = QStringLiteral("FROM SID");
    EXPECT_NE(other, row);
}

TEST(PendingEditRowTest, TheKindIsTheFirstRuleThatHolds)
{
    const ProcessParameters process{QJsonObject{{"gain", 2}}, 1};
    struct Case {
        const char *name;
        QString target;
        bool process;
        std::optional<SourceOrigin> origin;
        Kind kind;
    };
    // The cases pin the order of the rules: a plain add wins over a slice name, a slice name over
    // processing, and only then do the parameters choose between edit and trim.
    // "Kick_SLICE_03.wav" with processing is therefore a slice, while "my_slice_set/kick.wav" is a
    // trim because only the file name is searched. A rendered origin does not change the kind.
    const Case cases[] = {
        {"trim", "/Samples/kick_new.wav", false, std::nullopt, Kind::trim},
        {"processing", "/Samples/kick_new.wav", true, std::nullopt, Kind::edit},
        {"slice name, any case", "/Samples/Kicks/Kick_SLICE_03.wav", true, std::nullopt,
         Kind::slice},
        {"slice only in a folder", "/Samples/my_slice_set/kick.wav", false, std::nullopt,
         Kind::trim},
        {"plain add before slice", "/Samples/a_slice.wav", false, origin(std::nullopt, true),
         Kind::add},
        {"rendered trim", "/Samples/song.wav", false, origin(made(Generator::sidRender)),
         Kind::trim},
        {"rendered processing", "/Samples/song.wav", true, origin(made(Generator::sidRender)),
         Kind::edit},
    };
    for (const Case &c : cases) {
        EditEntry entry = staged(test::kFirst, 10);
        entry.targetRelativePath = c.target;
        // Otherwise the entry keeps the parameters that staged() gave it.
        if (c.process)
            entry.parameters = process;
        entry.sourceOrigin = c.origin;
        EXPECT_EQ(PendingEditRow::makeRows({entry}).first().kind, c.kind) << c.name;
    }
}

TEST(PendingEditRowTest, TheBadgeSaysWhereAStagedFileCameFrom)
{
    struct Case {
        std::optional<GeneratorInfo> generator;
        const char *badge;
    };
    // Renders and module samples get their badge from the generator's kind, archive files from the
    // suffix of the source, in any case: "pack.LZH" and "pack.lha" both give LHA. In "/x.zip/disk"
    // the suffix sits on a folder and does not count, so a file without one ends as ADF.
    const Case cases[] = {
        {std::nullopt, "FROM FOLDER"},
        {made(Generator::moduleRender), "FROM MODULE"},
        {made(Generator::moduleSample), "FROM MODULE"},
        {made(Generator::sidRender), "FROM SID"},
        {made(Generator::tfmxRender), "FROM TFMX"},
        {made(Generator::archiveFile, "/x/songs.zip"), "FROM ZIP"},
        {made(Generator::archiveFile, "/x/pack.LZH"), "FROM LHA"},
        {made(Generator::archiveFile, "/x/pack.lha"), "FROM LHA"},
        {made(Generator::archiveFile, "/x/game.dms"), "FROM DMS"},
        {made(Generator::archiveFile, "/x/disk.adz"), "FROM ADF"},
        {made(Generator::archiveFile, "/x.zip/disk"), "FROM ADF"},
    };
    for (const Case &c : cases) {
        EditEntry entry = staged(test::kFirst, 10);
        entry.sourceOrigin = origin(c.generator);
        const PendingEditRow row = PendingEditRow::makeRows({entry}).first();
        EXPECT_EQ(row.originBadge, QLatin1String(c.badge));
        // The path is that of the staged file itself, not of the module or archive it was made
        // from.
        EXPECT_EQ(row.macPath, QStringLiteral("/home/u/Generated/take.wav"));
    }
}

TEST(PendingEditRowTest, KindsAreMadeOnlyFromTheirExactLabels)
{
    // The two functions must undo each other for each of these kinds.
    for (const Kind kind : {Kind::trim, Kind::edit, Kind::slice, Kind::add})
        EXPECT_EQ(pendingEditKind(rawValue(kind)), kind);
    EXPECT_EQ(rawValue(Kind::slice), QStringLiteral("SLICE"));
    // Nothing is folded or trimmed: another case, an empty text or a trailing space gives no kind
    // instead of a default one.
    for (const char *raw : {"slice", "Trim", "", "ADD "})
        EXPECT_EQ(pendingEditKind(QLatin1String(raw)), std::nullopt) << raw;
}

TEST(PendingEditRowTest, ThePinnedFolderLeadsAndTheRestFollowWithoutRegardToCase)
{
    const QString pinned = QStringLiteral("/Samples");
    // By plain character codes "Zap" would come before "bass2" and "drums", as capitals sort
    // first.
    QStringList folders{"/Samples/drums", "/Samples/Zap", "/Samples", "/Samples/Bass",
                        "/Samples/bass2"};
    std::sort(folders.begin(), folders.end(), [&](const QString &a, const QString &b) {
        return sampleFolderPrecedes(a, b, pinned);
    });
    EXPECT_EQ(folders, QStringList({"/Samples", "/Samples/Bass", "/Samples/bass2", "/Samples/drums",
                                    "/Samples/Zap"}));
    // std::sort needs a strict order, so the pinned folder must not precede itself, though it
    // precedes the others.
    EXPECT_FALSE(sampleFolderPrecedes(pinned, pinned, pinned));
    EXPECT_FALSE(sampleFolderPrecedes("/Samples/a", pinned, pinned));
}

} // namespace
} // namespace quillo::pending_edit_rows
