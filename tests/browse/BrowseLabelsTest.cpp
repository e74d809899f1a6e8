#include "browse/BrowseLabels.h"

#include "browse/BrowseNodeKind.h"
#include "browse/BrowseSessionViewModel.h"

#include "FileNodes.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

using test::entry;

TEST(BrowseLabelsTest, RelativeTimeLabels)
{
    const QTimeZone zone("Europe/Berlin");
    const QDateTime noon(QDate(2024, 3, 10), QTime(12, 0), zone);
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
    EXPECT_TRUE(BrowseNodeKind::isChipTune(entry(QStringLiteral("/v/Tune.SID"))));
    EXPECT_FALSE(BrowseNodeKind::isChipTune(entry(QStringLiteral("/v/tune.sid"), true)));
    EXPECT_TRUE(BrowseNodeKind::isChipTune(entry(QStringLiteral("/v/mdat.Turrican"))));
    EXPECT_FALSE(BrowseNodeKind::isChipTune(entry(QStringLiteral("/v/smpl.Turrican"))));
}

// The chip services the stream opening calls, recording what it asked.
struct RecordingChip {
    SIDTune tune;
    QStringList calls;

    BrowseSessionViewModel::ChipServices services()
    {
        BrowseSessionViewModel::ChipServices chip;
        chip.loadSIDTune = [this](const QString &file) {
            calls << QStringLiteral("header ") + file;
            return tune;
        };
        chip.sidStreamTransport = [this](const QString &, int song, ChipStreamCommand::Model) {
            calls << QStringLiteral("sid %1").arg(song);
            return std::shared_ptr<ChipStreamTransport>();
        };
        chip.makeStreamTransport = [this](const QString &, std::optional<int> song) {
            calls << QStringLiteral("any %1").arg(song ? QString::number(*song)
                                                       : QStringLiteral("-"));
            return std::shared_ptr<ChipStreamTransport>();
        };
        return chip;
    }
};

TEST(BrowseLabelsTest, AChosenSIDChipOpensAClampedSong)
{
    using ChipModel = ChipStreamCommand::Model;
    const struct {
        const char *file;
        std::optional<int> song;
        ChipModel model;
        const char *call;
    } cases[] = {
        {"/t/a.SID", std::nullopt, ChipModel::mos6581, "sid 3"},
        {"/t/a.SID", 9, ChipModel::mos6581, "sid 5"},
        {"/t/a.sid", 0, ChipModel::mos8580, "sid 1"},
        {"/t/a.sid", 4, ChipModel::mos8580, "sid 4"},
        {"/t/a.sid", std::nullopt, ChipModel::asTune, "any -"},
        {"/t/a.sid", 9, ChipModel::asTune, "any 9"},
        {"/t/a.mod", 2, ChipModel::mos6581, "any 2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        RecordingChip chip;
        chip.tune.songs = 5;
        chip.tune.startSong = 3;
        BrowseSessionViewModel::chipStreamTransport(chip.services(), QLatin1String(c.file), c.song,
                                                    c.model);
        EXPECT_EQ(chip.calls.last(), QLatin1String(c.call));
    }

    RecordingChip broken;
    BrowseSessionViewModel::ChipServices chip = broken.services();
    chip.loadSIDTune = [](const QString &) -> SIDTune { throw SIDTune::Invalid(); };
    EXPECT_THROW(BrowseSessionViewModel::chipStreamTransport(chip, QStringLiteral("/t/a.sid"), 1,
                                                             ChipModel::mos6581),
                 SIDTune::Invalid);
    EXPECT_TRUE(broken.calls.isEmpty()) << "nothing is started after a failed header";
}

} // namespace
} // namespace quillo
