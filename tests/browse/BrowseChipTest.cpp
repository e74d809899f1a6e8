/*
 * Checks how chip tune previews turn settings, cursor moves and seeks into helper commands, and
 * how renders are requested, named, staged and opened. The fixture swaps the helpers for a
 * recording transport and small WAV writers, drives delays with a manual clock and holds workers
 * at a gate, so a test can act while a helper is still starting. Tests mostly play a tune, note
 * how many lines were sent, make a change and compare what followed. The later tests call the
 * transport choice and the card path function directly, and the last one runs the real render
 * helper on a generated module.
 */
#include "audio/ChipOutput.h"
#include "audio/ChipStreamPlayer.h"
#include "browse/BrowseSessionViewModel.h"
#include "browse/MacAddService.h"
#include "chip/ModuleFixtures.h"
#include "core/AppSettings.h"
#include "edits/EditNames.h"
#include "platform/AudioStream.h"
#include "samples/GeneratedAudioStore.h"
#include "support/BrowseCards.h"
#include "support/Gate.h"
#include "support/SoundFiles.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include "FileNodes.h"
#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <condition_variable>
#include <mutex>

namespace quillo {
namespace {

using namespace std::chrono_literals;
using test::entry;
using test::TestTree;
using test::waitUntil;
using StreamModel = ChipStreamCommand::Model;

// A helper that never plays: it records the lines it is sent and ends when shut down.
class ChipRecordingTransport final : public ChipStreamTransport
{
public:
    // Lines that begin with "more " are left out, so that exact comparisons see just the commands
    // under test. The lock is shared with `lines()`, which the test calls while a stream may be
    // sending.
    void send(const QByteArray &line) override
    {
        const std::lock_guard lock(m_mutex);
        if (!line.startsWith("more "))
            m_lines << QString::fromLatin1(line.trimmed());
    }
    // Blocks until `shutdown()` and then returns 0, so the stream never gets audio data. The flag
    // in the predicate covers a shutdown that came before the read as well as spurious wakeups.
    qsizetype read(char *, qsizetype) override
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_shut; });
        return 0;
    }
    void settleStandardError() override {}
    std::optional<QString> stderrText() const override { return std::nullopt; }
    void shutdown() override
    {
        // The flag changes under the mutex the reader waits on; otherwise the wakeup could fall
        // between the reader's check and its wait, and the read would hang.
        const std::lock_guard lock(m_mutex);
        m_shut = true;
        m_changed.notify_all();
    }

    QStringList lines() const
    {
        const std::lock_guard lock(m_mutex);
        return m_lines;
    }
    // The lines sent after the first `count`.
    QStringList linesAfter(qsizetype count) const { return lines().mid(count); }

private:
    // Mutable because the const `lines()` has to lock it.
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    QStringList m_lines;
    bool m_shut = false;
};

// Declaration order matters: the model is built after what its services use and is destroyed
// before it. The services capture `this` and read the fields when they are called, so a test can
// change a failure text or close the gate after the model exists.
class BrowseChipTest : public ::testing::Test
{
protected:
    TestTree tree;
    QSettings defaults{tree.path(QStringLiteral("Quillo.conf")), QSettings::IniFormat};
    AppSettings settings{defaults};
    test::BrowseCards browseCards{settings};
    MacFolderStore macFolders;
    ManualClock clock;
    GeneratedAudioStore generated{tree.path(QStringLiteral("Generated"))};
    // Passed first by the stream and render services; closed, it holds a helper in the middle of
    // its start or render.
    test::Gate gate;
    std::mutex openedMutex;
    QStringList opened; // tune paths whose stream was opened
    // When set, opening a stream throws this text, after the path has been added to `opened`.
    std::optional<QString> openFailure;
    // The transport opened last. The stream shares it, so a use count of 1 means that only the
    // fixture still holds it.
    std::shared_ptr<ChipRecordingTransport> transport;
    std::atomic<int> renders{0}; // counted on the workers; two renders may run at once
    std::optional<QString> renderFailure;
    // Kept apart from `clock`, so advancing the preview delays does not move the output's time.
    ManualClock outputClock;
    ChipOutput output{[] { return std::unique_ptr<AudioStream>(new PullAudioStream()); },
                      outputClock};
    BrowseSessionViewModel model{settings, browseCards.access(), dependencies()};
    BrowseChipPreviews &previews = model.chipPreviews();

    void SetUp() override { model.audition().player().setChipOutput(&output); }
    void TearDown() override
    {
        // Opened before anything is destroyed: a worker still held in `gate.pass()` could not
        // finish and would keep using the fixture's members.
        gate.open();
        model.audition().player().stop();
    }

    BrowseSessionViewModel::Dependencies dependencies()
    {
        BrowseSessionViewModel::Dependencies made;
        made.macFolders = &macFolders;
        made.clock = &clock;
        made.generatedStore = &generated;
        BrowseSessionViewModel::ChipServices chip;
        chip.makeStreamTransport = [this](const QString &file, std::optional<int>) {
            // Passed before the lock is taken, so `openedTunes()` can still be called while a
            // helper is held.
            gate.pass();
            const std::lock_guard lock(openedMutex);
            opened << file;
            if (openFailure)
                throw ChipTuneService::Failure(*openFailure);
            transport = std::make_shared<ChipRecordingTransport>();
            return std::shared_ptr<ChipStreamTransport>(transport);
        };
        const auto render = [this](const QString &) {
            gate.pass();
            // The incremented value is taken in one atomic step, so two workers cannot get the
            // same file number. Counting before the failure check makes failed renders count too.
            const int number = ++renders;
            if (renderFailure)
                throw ChipTuneService::Failure(*renderFailure);
            // Each render its own file, even when two run at once.
            const QString out = tree.path(QStringLiteral("rendered-%1.wav").arg(number));
            // 4410 frames at 44100 Hz make 0.1 s of sound.
            EXPECT_TRUE(test::writeSoundFile(out, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                                             test::toneFrames(1, 44100, 4410)));
            return out;
        };
        // The three services ignore the request, since what goes into one is compared separately
        // through `chipRender`.
        chip.renderModule = [render](const QString &file, const ModuleRenderRequest &) {
            return render(file);
        };
        chip.renderSID = [render](const QString &file, const SIDRenderRequest &) {
            return render(file);
        };
        chip.renderTFMX = [render](const QString &file, const TFMXRenderRequest &) {
            return render(file);
        };
        made.chip = std::move(chip);
        return made;
    }

    FileNode tune(const QString &name) { return entry(tree.writeFile(name, "tune")); }

    QStringList openedTunes()
    {
        const std::lock_guard lock(openedMutex);
        return opened;
    }

    // Starts the tune's preview at `position` and waits until its stream plays.
    void playTune(const FileNode &node, std::optional<double> position = {})
    {
        previews.startChipPreview(node, 0, position);
        // Loading ends before the playing mark is published, so both are awaited; a caller can
        // then count the lines of a stream that has fully started.
        ASSERT_TRUE(waitUntil([&] { return !previews.chipPreviewLoading(); }));
        ASSERT_TRUE(model.audition().player().hasChipStream());
        ASSERT_TRUE(model.audition().player().isPlaying());
        ASSERT_TRUE(waitUntil([&] { return model.audition().playingURL() == node.url; }));
    }
};

// Two counters show in the expected lines. Song, model and seek commands share one, which the
// opening seek starts at 0; marks have their own. With everything changed at once that gives song
// 1, model 2 and seek 3, next to mark 1 and mark 2.
TEST_F(BrowseChipTest, SettingsChangesReachThePlayingStreamInOrder)
{
    ChipSettings muted;
    // Held in a set without an order, yet sent as "mute 1,3": the numbers are sorted so that the
    // line is predictable.
    muted.muted = {3, 1};
    ChipSettings shortRange;
    // Range 0 to 10. A tune playing at 50 s is outside it and is sent back to the start. Clearing
    // this length at 4 s widens the range to 3600 s, and as 4 s is still inside, no seek follows.
    shortRange.length = 10;
    ChipSettings all;
    all.song = 2;
    all.model = StreamModel::mos8580;
    all.muted = {2};
    // Start 5 plus length 5 gives the range 5 to 10. The tune plays at 1 s, before the start, so
    // the seek goes to 5.
    all.start = 5;
    all.length = 5;
    ChipSettings longer;
    // The end itself is outside the range: a tune at exactly 100 s is sent back to 0.
    longer.length = 100;
    ChipSettings withSong;
    withSong.song = 3;
    const struct {
        const char *name;
        ChipSettings before;
        double playingAt;
        ChipSettings after;
        QStringList sent;  // at once
        QStringList later; // after the seek delay
    } cases[] = {
        {"equal settings send nothing", {}, 0, {}, {}, {}},
        {"a song", {}, 0, withSong, {"song 1 3"}, {}},
        {"a song cleared sends nothing", withSong, 0, {}, {}, {}},
        {"a model",
         {},
         0,
         ChipSettings{0, {}, {}, {}, StreamModel::mos6581},
         {"model 1 6581", "mark 1"},
         {}},
        {"mutes ascending", {}, 0, muted, {"mute 1,3", "mark 1"}, {}},
        {"mutes cleared", muted, 0, {}, {"mute -", "mark 1"}, {}},
        {"a length before the playing time seeks to the start",
         {},
         50,
         shortRange,
         {"range 0.000000 10.000000 0"},
         {"seek 1 0.000000"}},
        {"a cleared length ends at 3600 s without a seek",
         shortRange,
         4,
         {},
         {"range 0.000000 3600.000000 0"},
         {}},
        {"the playing time at the new end seeks",
         {},
         100,
         longer,
         {"range 0.000000 100.000000 0"},
         {"seek 1 0.000000"}},
        {"everything, in order",
         {},
         1,
         all,
         {"song 1 2", "model 2 8580", "mark 1", "mute 2", "mark 2", "range 5.000000 10.000000 0"},
         {"seek 3 5.000000"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const FileNode node = tune(QStringLiteral("song.mod"));
        // Stored before the start, so the stream opens with these settings and the update below
        // sends just the difference.
        previews.chipSettings().setSettings(node.url, c.before);
        playTune(node, c.playingAt);
        // Skips the lines of the start itself, which depend on the row's first settings and
        // position.
        const qsizetype first = transport->lines().size();
        previews.updateChipSettings(c.after, node);
        EXPECT_EQ(transport->linesAfter(first), c.sent);
        EXPECT_EQ(previews.chipSettings(node.url), c.after);
        // 79 ms and then 1 ms more check both sides of the delay: nothing extra may be sent too
        // early, and the seek must be there at exactly 80 ms.
        clock.advance(79ms);
        EXPECT_EQ(transport->linesAfter(first), c.sent) << "the seek waits 80 ms";
        clock.advance(1ms);
        EXPECT_EQ(transport->linesAfter(first), c.sent + c.later);
        model.audition().player().stop();
        // The rows use the same path, so stored settings would otherwise carry over into the next
        // one.
        previews.chipSettings().setSettings(node.url, {});
    }
}

TEST_F(BrowseChipTest, AStreamStartsWithTheStoredSettings)
{
    const FileNode node = tune(QStringLiteral("song.mod"));
    const FileNode other = tune(QStringLiteral("other.mod"));
    playTune(other);
    ChipSettings stored;
    stored.muted = {2, 0};
    // Without a length the range ends at 3600 s, but never before its start: 4000 gives 4000 to
    // 4000.
    stored.start = 4000;
    previews.updateChipSettings(stored, node);
    EXPECT_EQ(transport->lines(), QStringList({"range 0.000000 3600.000000 0", "seek 0 0.000000"}))
        << "another tune's stream is left alone";

    playTune(node);
    EXPECT_EQ(transport->lines(),
              QStringList({"mute 0,2", "range 4000.000000 4000.000000 0", "seek 0 4000.000000"}))
        << "a start beyond 3600 s plays an empty range";
    EXPECT_EQ(model.audition().auditionURL(), node.url);

    // Changed while the helper starts: the range and mutes as they are then, the song and
    // model through the stream.
    gate.close();
    previews.startChipPreview(other, 0, std::nullopt);
    ChipSettings fresh;
    fresh.song = 2;
    fresh.model = StreamModel::mos6581;
    fresh.length = 20;
    fresh.muted = {1};
    previews.updateChipSettings(fresh, other);
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return !previews.chipPreviewLoading(); }));
    // Mutes and range already have the new values in the opening lines. Song and model come after
    // them as commands 1 and 2, following the opening seek 0.
    EXPECT_EQ(transport->lines(),
              QStringList({"mute 1", "range 0.000000 20.000000 0", "seek 0 0.000000", "song 1 2",
                           "model 2 6581", "mark 1"}));
}

TEST_F(BrowseChipTest, LoopingResendsTheLatestRange)
{
    const FileNode node = tune(QStringLiteral("song.mod"));
    playTune(node);
    ChipSettings shorter;
    shorter.start = 2;
    shorter.length = 8;
    // Changed after the start, so the range sent for the loop must come from the current settings:
    // 2 to 2 + 8 = 10, with the last field now 1 instead of 0.
    previews.updateChipSettings(shorter, node);
    model.audition().setLoopOn(true);
    EXPECT_TRUE(model.audition().isLoopOn());
    EXPECT_EQ(transport->lines().last(), QStringLiteral("range 2.000000 10.000000 1"));
}

TEST_F(BrowseChipTest, TheCursorStartsOnlyTheLastTuneAfterItsDelay)
{
    const QList<FileNode> nodes{tune(QStringLiteral("a.sid")), tune(QStringLiteral("b.mod")),
                                entry(tree.writeFile(QStringLiteral("c.txt")))};
    model.audition().setAuditionOn(true);
    model.moveCursor(nodes[0]);
    // The tune is shown as loading as soon as the cursor reaches it, before the delay is over and
    // before a helper is opened.
    EXPECT_EQ(previews.chipPreviewLoading(), nodes[0].url);
    clock.advance(100ms);
    model.moveCursor(nodes[1]);
    // The second move restarts the 150 ms. The first tune would have been due at 150 ms in total,
    // but at 249 ms nothing is open yet, and the next millisecond opens the second tune.
    clock.advance(149ms);
    EXPECT_TRUE(openedTunes().isEmpty());
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return model.audition().player().isPlaying(); }));
    EXPECT_EQ(openedTunes(), QStringList{nodes[1].url});
    EXPECT_EQ(model.audition().auditionURL(), nodes[1].url);
    EXPECT_EQ(previews.chipPreviewLoading(), std::nullopt);

    model.moveCursor(nodes[1]);
    model.moveCursor(nodes[2]);
    // Far longer than the delay, so a start left pending by the two moves would show up in the
    // opened list.
    clock.advance(1s);
    EXPECT_FALSE(model.audition().player().isPlaying());
    EXPECT_EQ(openedTunes(), QStringList{nodes[1].url}) << "a text file starts nothing";
}

TEST_F(BrowseChipTest, TogglingStartsStopsAndReportsFailures)
{
    const FileNode node = tune(QStringLiteral("song.mod"));
    // Starting by toggle also switches audition on and moves cursor and selection to the tune.
    previews.toggleChipPlayback(node);
    EXPECT_TRUE(model.audition().isAuditionOn());
    EXPECT_EQ(model.cursorID(), node.url);
    EXPECT_EQ(model.selectedNode()->url, node.url);
    ASSERT_TRUE(waitUntil([&] { return model.audition().playingURL() == node.url; }));
    previews.toggleChipPlayback(node);
    EXPECT_FALSE(model.audition().player().isPlaying());
    ASSERT_TRUE(waitUntil([&] { return !model.audition().playingURL(); }));

    // Toggled while it starts: the start is dropped and its helper shut down.
    gate.close();
    previews.toggleChipPlayback(node);
    EXPECT_EQ(previews.chipPreviewLoading(), node.url);
    // Loading ends within the call although the helper is still held at the gate; the start is
    // given up without waiting for it.
    previews.toggleChipPlayback(node);
    EXPECT_EQ(previews.chipPreviewLoading(), std::nullopt);
    gate.open();
    // The held service still runs to its end once the gate opens, hence a second entry. That entry
    // and `transport` are written under one lock, so when two entries are seen, `transport` is
    // already the dropped start's.
    ASSERT_TRUE(waitUntil([&] { return openedTunes().size() == 2; }));
    // A count of 1 means the model has let go of the dropped stream and only the fixture's pointer
    // is left.
    ASSERT_TRUE(waitUntil([&] { return transport.use_count() == 1; }));
    EXPECT_FALSE(model.audition().player().isPlaying());
    EXPECT_EQ(previews.chipPreviewLoading(), std::nullopt);

    openFailure = QStringLiteral("QUILLO-RENDER IS MISSING FROM THE APP");
    previews.toggleChipPlayback(node);
    // The failure is thrown inside the stream service and reaches the model as error text, which
    // also ends the loading state.
    ASSERT_TRUE(waitUntil([&] { return previews.chipPreviewError().has_value(); }));
    EXPECT_EQ(previews.chipPreviewError(), openFailure);
    EXPECT_EQ(previews.chipPreviewLoading(), std::nullopt);
    openFailure.reset();
    previews.toggleChipPlayback(node);
    EXPECT_EQ(previews.chipPreviewError(), std::nullopt) << "a new start clears the old error";
    ASSERT_TRUE(waitUntil([&] { return model.audition().player().isPlaying(); }));
}

TEST_F(BrowseChipTest, SeekingMovesThePlayingTuneOrStartsAnother)
{
    const FileNode node = tune(QStringLiteral("song.mod"));
    const FileNode other = tune(QStringLiteral("other.mod"));
    playTune(node);
    const qsizetype first = transport->lines().size();
    // A seek in the playing tune is sent at once, without advancing the clock, unlike the delayed
    // seek after a change of settings.
    previews.seekChipPreview(node, 12);
    EXPECT_EQ(transport->linesAfter(first), QStringList{"seek 1 12.000000"});

    previews.seekChipPreview(other, 7.5);
    EXPECT_EQ(model.cursorID(), other.url);
    EXPECT_EQ(model.selectedNode()->url, other.url);
    EXPECT_TRUE(model.audition().isAuditionOn());
    ASSERT_TRUE(waitUntil([&] { return model.audition().player().currentURL() == other.url; }));
    // For a tune that was not playing, the position becomes the opening seek 0 of a new stream
    // instead of a numbered seek in the old one.
    EXPECT_EQ(transport->lines(), QStringList({"range 0.000000 3600.000000 0", "seek 0 7.500000"}));
}

// Playback ends where a set length does: a seek there or past it is refused, the tune plays on,
// and a tune that does not play is not started there.
TEST_F(BrowseChipTest, ASeekAtOrPastTheSetEndIsRefused)
{
    const FileNode node = tune(QStringLiteral("song.mod"));
    const FileNode other = tune(QStringLiteral("other.mod"));
    // Start 10 and length 20 end at 30. Of the three seeks below, 30 and 45 are dropped and 29.5
    // is sent as seek 1, so refused seeks do not use up a number.
    previews.updateChipSettings({10, 20, {}, {}, StreamModel::asTune}, node);
    previews.updateChipSettings({0, 5, {}, {}, StreamModel::asTune}, other);
    playTune(node);
    const qsizetype first = transport->lines().size();
    for (const double seconds : {30.0, 45.0, 29.5})
        previews.seekChipPreview(node, seconds);
    EXPECT_EQ(transport->linesAfter(first), QStringList{"seek 1 29.500000"});
    EXPECT_TRUE(model.audition().player().isPlaying());

    // The other tune ends at 5, and a seek to exactly 5 counts as past its end: no start is begun
    // and the first tune stays current.
    previews.seekChipPreview(other, 5);
    EXPECT_EQ(previews.chipPreviewLoading(), std::nullopt);
    EXPECT_EQ(model.audition().player().currentURL(), node.url);
}

TEST_F(BrowseChipTest, RenderRequestsFollowTheSettings)
{
    // Fills the settings in the order of their fields, so that a row names only what differs from
    // the defaults.
    const auto with = [](double start, std::optional<double> length, QSet<int> muted = {},
                         std::optional<int> song = {},
                         StreamModel chipModel = StreamModel::asTune) {
        return ChipSettings{start, length, muted, song, chipModel};
    };
    // An unset length becomes 30 s or what is left, if less: from 48 of 60 s that is 12. A start
    // past the end still gives 0.5 s, while a chosen 400 s is kept even for a 60 s tune. SID
    // voices are shifted to count from 1, so {2, 0} becomes {1, 3}; module and TFMX mutes keep
    // their numbers.
    const struct {
        const char *name;
        ChipSettings settings;
        ChipKind kind;
        std::optional<double> duration;
        ChipRender render;
    } cases[] = {
        {"unknown duration", with(0, {}), ChipKind::module, {}, {ChipRender::Module{0, 30, {}}}},
        {"12 s left", with(48, {}), ChipKind::module, 60.0, {ChipRender::Module{48, 12, {}}}},
        {"start past the end",
         with(70, {}),
         ChipKind::module,
         60.0,
         {ChipRender::Module{70, 0.5, {}}}},
        {"chosen 400 s",
         with(0, 400, {3, 1}),
         ChipKind::module,
         60.0,
         {ChipRender::Module{0, 400, {1, 3}}}},
        {"SID voices from 1, the start song",
         with(0, 30, {2, 0}, {}, StreamModel::mos8580),
         ChipKind::sid,
         {},
         {ChipRender::SID{4, 0, 30, {1, 3}, SIDTune::Model::mos8580}}},
        {"SID as the tune asks",
         with(0, 30, {}, 2),
         ChipKind::sid,
         {},
         {ChipRender::SID{2, 0, 30, {}, std::nullopt}}},
        {"TFMX song 1", with(5, 20, {1}), ChipKind::tfmx, {}, {ChipRender::TFMX{1, 5, 20, {1}}}},
    };
    for (const auto &c : cases) {
        previews.chipSettings().setSettings(QStringLiteral("/t"), c.settings);
        // The last argument is the tune's start song. It shows up as 4 in the SID row that chooses
        // no song.
        EXPECT_EQ(previews.chipRender(QStringLiteral("/t"), c.kind, c.duration, 4), c.render)
            << c.name;
    }

    // Moving the start keeps the length in effect unless less is left. Unset at 55 of 60 s means 5
    // s, and that stays 5 at a start of 50 although 10 s would fit. A chosen 40 shrinks to 10
    // there, and to the least length of 0.5 at a start of 90.
    const struct {
        const char *name;
        ChipSettings settings;
        double start;
        std::optional<double> duration;
        std::optional<double> length;
    } moves[] = {
        {"unset length takes 30 s", with(0, {}), 10, {}, 30},
        {"shrinks to what is left", with(0, 40), 50, 60.0, 10},
        {"at least 0.5 s", with(0, 40), 90, 60.0, 0.5},
        {"a short unset length stays short", with(55, {}), 50, 60.0, 5},
    };
    for (const auto &m : moves)
        EXPECT_EQ(m.settings.withStart(m.start, m.duration).length, m.length) << m.name;
}

// The name and staging context of each kind of render, in the C locale whatever the
// program's numeric locale is.
TEST_F(BrowseChipTest, RendersAreNamedAndStaged)
{
    // Copied into a byte array because later `setlocale` calls may overwrite the string it
    // returned.
    const QByteArray before = std::setlocale(LC_NUMERIC, nullptr);
    bool comma = false;
    // A locale that is not installed returns null and changes nothing. Once one is set, the short
    // circuit stops further calls, so the first one found stays active.
    for (const char *locale : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"})
        comma = comma || std::setlocale(LC_NUMERIC, locale);
    const BackupSet set{QStringLiteral("/backups/Card"),
                        QStringLiteral("/backups/Card"),
                        QStringLiteral("Card"),
                        QStringLiteral("Card"),
                        {}};
    // Times in names and details run from the start to start plus length, as in 12 + 30 = 42.
    // Module mutes {0, 2} are written counted from 1, as 1 and 3, while the SID request already
    // counts from 1. In "mdat.title" the part after the dot is not dropped as a suffix; the dot
    // becomes a space.
    const struct {
        const char *file;
        ChipRender request;
        const char *name;
        const char *detail;
        GeneratorInfo::Kind kind;
    } cases[] = {
        {"song.mod",
         {ChipRender::Module{12, 30, {0, 2}}},
         "song 12.0-42.0s mute 1-3.wav",
         "12.0–42.0 S · MUTED 1,3",
         GeneratorInfo::Kind::moduleRender},
        {"tune.sid",
         {ChipRender::SID{2, 0, 30, {1}, SIDTune::Model::mos6581}},
         "tune 2 0.0-30.0s mute 1.wav",
         "SUBTUNE 2 · 0.0–30.0 S · MUTED 1 · 6581",
         GeneratorInfo::Kind::sidRender},
        {"mdat.title",
         {ChipRender::TFMX{1, 5, 20, {}}},
         "mdat title 1 5.0-25.0s.wav",
         "SONG 1 · 5.0–25.0 S",
         GeneratorInfo::Kind::tfmxRender},
        {"long.mod",
         {ChipRender::Module{-1, 400, {}}},
         "long -1.0-399.0s.wav",
         "-1.0–399.0 S",
         GeneratorInfo::Kind::moduleRender},
    };
    std::vector<BrowseChipPreviews::ChipRenderResult> results;
    // The renders run while the comma locale is active, which is what the names must withstand.
    // Results are collected first, so the old locale is back before the checks below, where a
    // failed assertion can leave the test.
    for (const auto &c : cases) {
        results.push_back(
            BrowseChipPreviews::renderChip(model.chipServices(), generated, c.request,
                                           tree.writeFile(QString::fromUtf8(c.file), "tune"), set));
    }
    std::setlocale(LC_NUMERIC, before.constData());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.file);
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(results[i].url, QDir(generated.directory()).filePath(name));
        EXPECT_TRUE(QFileInfo::exists(results[i].url));
        ASSERT_TRUE(results[i].context);
        const MacStagingContext &context = *results[i].context;
        EXPECT_EQ(context.backupSet, set);
        EXPECT_EQ(context.placeholderPath,
                  macPlaceholderPath(GeneratedAudioStore::folderID(), name));
        // The generator keeps the path of the source tune, not that of the rendered file, together
        // with the readable detail.
        EXPECT_EQ(context.generator, (GeneratorInfo{c.kind, tree.path(QString::fromUtf8(c.file)),
                                                    QString::fromUtf8(c.detail)}));
    }
    // The card folder is named after the tune alone; range and mutes appear only in the file name.
    EXPECT_EQ(results[0].context->defaultTarget,
              QStringLiteral("/Samples/song/song 12.0-42.0s mute 1-3.wav"));
    EXPECT_EQ(results[2].context->defaultTarget,
              QStringLiteral("/Samples/mdat title/mdat title 1 5.0-25.0s.wav"));
    const auto again =
        BrowseChipPreviews::renderChip(model.chipServices(), generated, cases[2].request,
                                       tree.path(QStringLiteral("mdat.title")), std::nullopt);
    EXPECT_NE(again.url, results[2].url) << "a taken name is not overwritten";
    EXPECT_TRUE(QFileInfo::exists(results[2].url));
    EXPECT_EQ(again.context, std::nullopt) << "no set, no staging";
    // Comes last, so the checks above have run; the skip just marks that no comma locale took
    // part.
    if (!comma)
        GTEST_SKIP() << "no comma-decimal locale here: the names were made in the C locale only";
}

TEST_F(BrowseChipTest, OnlyACurrentRenderIsOpenedOrReported)
{
    const FileNode node = tune(QStringLiteral("song.mod"));
    const FileNode other = tune(QStringLiteral("other.mod"));
    const ChipRender request{ChipRender::Module{0, 1, {}}};
    QStringList openedFiles;
    // These renders pass no backup set, so the callback must get no staging context.
    const auto open = [&](const QString &url, const std::optional<MacStagingContext> &context) {
        openedFiles << url;
        EXPECT_EQ(context, std::nullopt);
    };

    // A finished render is opened only if its tune is still selected, so the selection is set
    // before the render is asked for.
    model.setSelectedNode(node);
    previews.renderChipTune(node.url, request, std::nullopt, open);
    EXPECT_EQ(previews.chipRendering(), node.url);
    ASSERT_TRUE(waitUntil([&] { return !previews.chipRendering(); }));
    ASSERT_EQ(openedFiles.size(), 1);
    EXPECT_TRUE(openedFiles[0].startsWith(generated.directory()));

    // The selection moves while the helper runs: nothing opens, nothing fails.
    gate.close();
    previews.renderChipTune(node.url, request, std::nullopt, open);
    model.setSelectedNode(other);
    // Moving the selection ends the rendering state at once, while the helper is still held at the
    // gate.
    EXPECT_EQ(previews.chipRendering(), std::nullopt);
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return renders == 2; }));
    // The count rises on the worker before its result is handed over. Handling pending events
    // gives a late result its chance to open a file before the check that none did.
    QCoreApplication::processEvents();
    EXPECT_EQ(openedFiles.size(), 1);
    EXPECT_EQ(previews.chipRenderFailure(), std::nullopt);

    // A newer render of the same tune takes over.
    model.setSelectedNode(node);
    gate.close();
    previews.renderChipTune(node.url, request, std::nullopt, open);
    // Both helpers run, which brings the count to 4, but only the newer result is opened, so the
    // list grows from 1 to 2.
    previews.renderChipTune(node.url, request, std::nullopt, open);
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return !previews.chipRendering(); }));
    ASSERT_TRUE(waitUntil([&] { return renders == 4; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(openedFiles.size(), 2);

    renderFailure = QStringLiteral("TOOK TOO LONG");
    previews.renderChipTune(node.url, request, std::nullopt, open);
    ASSERT_TRUE(waitUntil([&] { return previews.chipRenderFailure().has_value(); }));
    // The failure is kept with the path of its tune, so it can be matched to the row it belongs
    // to.
    EXPECT_EQ(previews.chipRenderFailure(), std::pair(node.url, QStringLiteral("TOOK TOO LONG")));
    EXPECT_EQ(previews.chipRendering(), std::nullopt);
    renderFailure.reset();

    // Declined by the editor: no helper runs; the next render clears the failure.
    std::optional<EditorIdentity> asked;
    previews.setAskEditor([&](const EditorIdentity &identity, std::function<void(bool)> answer) {
        asked = identity;
        // Answers within the call, so the outcome of the render can be checked right after it,
        // without waiting.
        answer(false);
    });
    previews.renderChipTune(node.url, request, std::nullopt, open);
    EXPECT_EQ(previews.chipRenderFailure(), std::nullopt);
    EXPECT_EQ(previews.chipRendering(), std::nullopt);
    ASSERT_TRUE(asked);
    // The editor is asked about a file in the generated directory whose name starts with
    // "render-", not about the tune and not under a finished render's name.
    EXPECT_EQ(QFileInfo(asked->url).path(), generated.directory());
    EXPECT_TRUE(asked->displayName.startsWith(QStringLiteral("render-")));
    EXPECT_EQ(asked->displayName, QFileInfo(asked->url).fileName());
    // 1 + 1 + 2 + 1 renders so far, counting the dropped and the failed ones; the declined one
    // adds nothing.
    EXPECT_EQ(renders.load(), 5);
}

// The chip services the stream opening calls, recording what it asked.
struct RecordingChip {
    // Handed out as the header of whatever file is asked for; a test sets its song numbers
    // beforehand.
    SIDTune tune;
    QStringList calls;

    // The returned functions write into this object, so it has to outlive them. They return null
    // transports, which is enough here because just the choice of service and song is compared.
    BrowseChipPreviews::ChipServices services()
    {
        BrowseChipPreviews::ChipServices chip;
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

TEST(BrowseChipStreamTest, AChosenSIDChipOpensAClampedSong)
{
    using ChipModel = ChipStreamCommand::Model;
    // A chosen chip model on a .sid file, in upper or lower case, goes through the header and the
    // SID service. With 5 songs, 9 becomes 5 and 0 becomes 1, and no song becomes the start song
    // 3. As the tune asks, or for another kind of file, the song is passed on unchanged, so 9
    // stays 9.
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
        BrowseChipPreviews::chipStreamTransport(chip.services(), QLatin1String(c.file), c.song,
                                                c.model);
        // Only the last call is compared, since a SID row records the header read before it.
        EXPECT_EQ(chip.calls.last(), QLatin1String(c.call));
    }

    RecordingChip broken;
    BrowseChipPreviews::ChipServices chip = broken.services();
    // Replaces just the header read; the two stream services still record into `broken`, which
    // shows whether one was called after the exception.
    chip.loadSIDTune = [](const QString &) -> SIDTune { throw SIDTune::Invalid(); };
    EXPECT_THROW(BrowseChipPreviews::chipStreamTransport(chip, QStringLiteral("/t/a.sid"), 1,
                                                         ChipModel::mos6581),
                 SIDTune::Invalid);
    EXPECT_TRUE(broken.calls.isEmpty()) << "nothing is started after a failed header";
}

TEST(BrowseChipTargetTest, CardPathsOfAddedFiles)
{
    // Double slashes collapse, a missing leading slash is added, and ":" and "?" become "_". Only
    // the last suffix is replaced, so "pad.loop.flac" keeps "pad.loop". An empty relative path
    // gives "sample.wav", and an e followed by a combining accent is joined into one character.
    const struct {
        const char *base;
        const char *relative;
        const char *target;
    } cases[] = {
        {"/Samples/Drums", "Kits/808/Kick 1.aiff", "/Samples/Drums/Kits/808/Kick 1.wav"},
        {"/Samples/", "", "/Samples/sample.wav"},
        {"Samples//a:b", "x?/pad.loop.flac", "/Samples/a_b/x_/pad.loop.wav"},
        {"/Samples", "Cafe\u0301.wav", "/Samples/Caf\u00e9.wav"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(
            MacAddService::targetPath(QString::fromUtf8(c.base), QString::fromUtf8(c.relative)),
            QString::fromUtf8(c.target))
            << c.relative;
    }
}

// quillo-render itself, as the app runs it, on a small module.
TEST(BrowseChipRenderTest, RendersAModuleWithTheRealHelper)
{
    TestTree tree;
    QSettings defaults{tree.path(QStringLiteral("Quillo.conf")), QSettings::IniFormat};
    AppSettings settings{defaults};
    test::BrowseCards browseCards{settings};
    MacFolderStore macFolders;
    const GeneratedAudioStore generated{tree.path(QStringLiteral("Generated"))};
    // Takes directories to look in, hence the folder of the helper's path and not the path itself.
    const ChipTuneService service({QFileInfo(QStringLiteral(QUILLO_RENDER_HELPER)).path()});
    BrowseSessionViewModel::ChipServices chip;
    // Holds the service by reference, which works because the service is declared before the model
    // and so outlives it.
    chip.renderModule = [&service](const QString &module, const ModuleRenderRequest &request) {
        const QString output = ChipTuneService::temporaryWAVPath();
        service.renderModule(module, output, request);
        return output;
    };
    BrowseSessionViewModel::Dependencies dependencies;
    dependencies.macFolders = &macFolders;
    dependencies.generatedStore = &generated;
    dependencies.chip = chip;
    BrowseSessionViewModel model{settings, browseCards.access(), dependencies};
    BrowseChipPreviews &previews = model.chipPreviews();

    const QString module = tree.path(QStringLiteral("tones.mod"));
    QFile file(module);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(test::modules::modBytes(test::modules::toneSong(4)));
    // Closed before the render, so the buffered bytes are on disk when the helper, a separate
    // program, opens the file.
    file.close();
    const FileNode node = entry(module);
    // The result is opened only for the selected tune; without this the callback below would not
    // run.
    model.setSelectedNode(node);
    // Start 1 and length 2 give "1.0-3.0s" in the name, and the muted channel 1, counted from 0,
    // is written as 2.
    ChipSettings chosen;
    chosen.start = 1;
    chosen.length = 2;
    chosen.muted = {1};
    previews.updateChipSettings(chosen, node);
    std::optional<std::pair<QString, std::optional<MacStagingContext>>> opened;
    previews.renderChipTune(
        module, previews.chipRender(module, ChipKind::module, std::nullopt, 1),
        BackupSet{QStringLiteral("/b/Card"),
                  QStringLiteral("/b/Card"),
                  QStringLiteral("Card"),
                  QStringLiteral("Card"),
                  {}},
        [&](const QString &url, const std::optional<MacStagingContext> &context) {
            opened = std::pair(url, context);
        });
    ASSERT_TRUE(waitUntil([&] { return !previews.chipRendering(); }));
    // Checked before `opened`, so that a failing helper shows its own message rather than just a
    // missing result.
    EXPECT_EQ(previews.chipRenderFailure(), std::nullopt);
    ASSERT_TRUE(opened);
    EXPECT_EQ(QFileInfo(opened->first).fileName(), QStringLiteral("tones 1.0-3.0s mute 2.wav"));
    const test::SoundFileContents sound = test::readSoundFile(opened->first);
    EXPECT_EQ(sound.rate, 44100);
    // Frames divided by the rate give seconds. The 2 s asked for may be off by 0.05 s, as the
    // helper need not stop on the exact frame.
    EXPECT_NEAR(double(sound.frames()) / sound.rate, 2.0, 0.05);
    ASSERT_TRUE(opened->second);
    EXPECT_EQ(opened->second->defaultTarget,
              QStringLiteral("/Samples/tones/tones 1.0-3.0s mute 2.wav"));
}

} // namespace
} // namespace quillo
