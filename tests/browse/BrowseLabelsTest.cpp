/*
 * Checks the rules behind the browser's rows: how a date reads, how a path is shortened against a
 * folder, and what kind a row is and what it does. The tests are tables of cases fed straight to
 * BrowseLabels and BrowseNodeKind. Time and zone are passed in, so neither the clock nor the
 * machine's zone matters.
 */
#include "browse/BrowseLabels.h"

#include "browse/BrowseNodeKind.h"

#include "FileNodes.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

using test::entry;

TEST(BrowseLabelsTest, RelativeTimeLabels)
{
    const QTimeZone zone("Europe/Berlin");
    // Berlin is one hour ahead of UTC on this date, so the 08:05 UTC of the last case has to read
    // as 09:05.
    const QDateTime noon(QDate(2024, 3, 10), QTime(12, 0), zone);
    // From 23:30 to 00:45 is 75 minutes, past the last minute label, so the calendar day decides
    // and the answer is yesterday.
    const QDateTime earlyMorning(QDate(2024, 3, 10), QTime(0, 45), zone);
    const struct {
        const char *name;
        QDateTime date;
        QDateTime now;
        const char *expected;
    } cases[] = {
        {"59.9 s", noon.addMSecs(-59'900), noon, "just now"},
        {"60 s", noon.addSecs(-60), noon, "1 min ago"},
        {"3599 s", noon.addSecs(-3599), noon, "59 min ago"},
        {"in the future", noon.addSecs(7200), noon, "just now"},
        {"earlier today", QDateTime(QDate(2024, 3, 10), QTime(9, 5), zone), noon, "today 09:05"},
        {"late yesterday", QDateTime(QDate(2024, 3, 9), QTime(23, 30), zone), earlyMorning,
         "yesterday"},
        {"two days ago", QDateTime(QDate(2024, 3, 8), QTime(12, 0), zone), noon, "2024-03-08"},
        {"given in another zone", QDateTime(QDate(2024, 3, 10), QTime(8, 5), QTimeZone::utc()),
         noon, "today 09:05"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BrowseLabels::relativeTimeLabel(c.date, c.now, zone), QLatin1String(c.expected));
    }
}

TEST(BrowseLabelsTest, PathsRelativeToAFolder)
{
    // A prefix has to end at a path separator: /Songsx/a keeps its whole path below /Songs. The
    // prefix itself gives an empty text.
    const struct {
        const char *path, *prefix, *expected;
    } search[] = {
        {"/Songs/a.m8s", "/Songs", "a.m8s"},  {"/Songs", "/Songs", ""},
        {"/Songsx/a", "/Songs", "/Songsx/a"}, {"/Songs/a.m8s", "", "/Songs/a.m8s"},
        {"/Other/a", "/Songs", "/Other/a"},
    };
    for (const auto &c : search)
        EXPECT_EQ(BrowseLabels::relativeSearchPath(QLatin1String(c.path), QLatin1String(c.prefix)),
                  QLatin1String(c.expected))
            << c.path << " below " << c.prefix;

    // Here the folder itself gives no value, not an empty text. Paths are compared in cleaned
    // form, so /v/other/../backup-1/x.wav counts as inside /v/backup-1.
    const struct {
        const char *file, *folder;
        std::optional<QString> expected;
    } inFolder[] = {
        {"/v/backup-1", "/v/backup-1", std::nullopt},
        {"/v/backup-1/sub/file.wav", "/v/backup-1", QStringLiteral("sub/file.wav")},
        {"/v/backup-1/./sub//file.wav", "/v/backup-1/", QStringLiteral("sub/file.wav")},
        {"/v/backup-10/file.wav", "/v/backup-1", std::nullopt},
        {"/v/other/../backup-1/x.wav", "/v/backup-1", QStringLiteral("x.wav")},
    };
    for (const auto &c : inFolder)
        EXPECT_EQ(
            BrowseLabels::relativePathInFolder(QLatin1String(c.file), QLatin1String(c.folder)),
            c.expected)
            << c.file << " in " << c.folder;
}

TEST(BrowseLabelsTest, RowKindsTestArchivesBeforeModules)
{
    using Action = BrowseLabels::RowAction;
    using NodeKind = BrowseNodeKind::Kind;
    // mod.song.zip fits both the module prefix and the archive ending and must come out as an
    // archive. The directory flag beats the ending: a folder called x.wav opens and is not
    // auditioned.
    const struct {
        const char *name;
        bool isDirectory;
        Action action;
        NodeKind kind;
    } cases[] = {
        {"x.wav", true, Action::open, NodeKind::folder},
        {"Drum.WAV", false, Action::audition, NodeKind::file},
        {"loop.flac", false, Action::audition, NodeKind::file},
        {"tune.sid", false, Action::none, NodeKind::file},
        {"pack.LZH", false, Action::open, NodeKind::archive},
        {"song.mod", false, Action::open, NodeKind::module},
        {"mod.intro", false, Action::open, NodeKind::module},
        {"mod.song.zip", false, Action::open, NodeKind::archive},
        {"notes.txt", false, Action::none, NodeKind::file},
        {"README", false, Action::none, NodeKind::file},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const FileNode node = entry(QStringLiteral("/v/") + QLatin1String(c.name), c.isDirectory);
        EXPECT_EQ(BrowseLabels::rowActionKind(node), c.action);
        EXPECT_EQ(BrowseNodeKind::of(node), c.kind);
    }
    // Being a chip tune is asked apart from the kind: tune.sid is a plain file in the table above.
    EXPECT_TRUE(BrowseNodeKind::isChipTune(entry(QStringLiteral("/v/Tune.SID"))));
    EXPECT_FALSE(BrowseNodeKind::isChipTune(entry(QStringLiteral("/v/tune.sid"), true)));
    EXPECT_TRUE(BrowseNodeKind::isChipTune(entry(QStringLiteral("/v/mdat.Turrican"))));
    EXPECT_FALSE(BrowseNodeKind::isChipTune(entry(QStringLiteral("/v/smpl.Turrican"))));
}

} // namespace
} // namespace quillo
