/*
 * Checks playback that first renders the recipe into a preview file and then plays that file. A
 * play returns at once, a worker renders, and the result comes back through the event loop, so the
 * tests play, settle and then look at the player, the host and the preview folder. Every source
 * sample encodes its own frame number, which lets the pulled output show exactly where playback
 * stands. Changed recipes make a preview stale, and much of the checking is about when that leads
 * to a new render and which file remains.
 */
#include "audio/FileTransport.h"

#include "audio/AudioPlayerService.h"
#include "core/Clock.h"
#include "core/ModelWorkers.h"
#include "support/ScopedEnv.h"
#include "support/SoundFiles.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "../audio/FilePlayback.h"
#include "FakeTransportHost.h"
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <mutex>
#include <sndfile.h>
#include <vector>

namespace quillo::file_transport {
namespace {

using test::waitUntil;

constexpr int kRate = 8000;
// One report interval, a thirtieth of a second; advancing the clock by it makes the player's next
// reports due.
constexpr auto kTick = std::chrono::microseconds(1'000'000 / 30);

using FakeHost = test::FakeTransportHost;

// A file transport over a 1 s mono float file at 8 kHz whose frame i holds (i + 1) / 2^20, so
// what plays tells where it comes from; the recipe trims it to 0.25 … 0.75 s. The player runs on
// pulled streams and a manual clock; previews land in the test's own runtime folder.
class FileTransportTest : public testing::Test
{
protected:
    FileTransportTest()
    {
        // Values up to 8000 / 2^20 are exact in a float. The count starts at 1 so that frame 0
        // differs from silence.
        std::vector<float> samples(kRate);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<float>(i + 1) / 1048576.0f;
        source = tree.path(QStringLiteral("count.wav"));
        // An ASSERT can't be used in a constructor because it returns from the function, so a
        // failed write is only recorded here.
        EXPECT_TRUE(
            test::writeSoundFile(source, SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 1, samples));
        other = tree.path(QStringLiteral("other.wav"));
        EXPECT_TRUE(
            test::writeSoundFile(other, SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 1, samples));
        recipe = SampleProcessing::defaultRecipe({0.25, 0.75});
        transport = std::make_unique<FileTransport>(source, player, recipe);
        transport->setHost(&host);
        transport->onTick = [this](const SampleEditorTick &tick) { ticks.push_back(tick); };
        host.feed.subscribe([this](std::optional<double> fraction) {
            // Fractions can come from another thread than the test's, so each access to progress
            // takes this lock.
            const std::lock_guard guard(progressLock);
            progress.push_back(fraction);
        });
        QCoreApplication::processEvents(); // the player's first reports
    }

    QStringList previews() const
    {
        // Hidden files are listed too, so a leftover under a dotted name would count as well.
        return QDir(tree.path(QStringLiteral("run/quillo")))
            .entryList({QStringLiteral("*")}, QDir::Files | QDir::Hidden);
    }
    // Lets every render end and its result arrive.
    void settle()
    {
        // No pending job is not enough: a result that arrives can start another render, so the
        // transport has to be idle too. A timeout leaves only this helper, not the test.
        ASSERT_TRUE(waitUntil([&] {
            return ModelWorkers::pendingInProcess() == 0 && !transport->isRenderingPreview();
        }));
        QCoreApplication::processEvents();
    }
    // The source frame the next pulled sample comes from.
    std::vector<qint64> pulledFrames(qint64 frames)
    {
        // Reverses the encoding: 6000 / 2^20 gives frame 5999, and silence gives -1. This holds
        // only for a recipe that leaves the level alone. The pull also moves playback on by as
        // many frames.
        const auto out = test::pullOutput(*player.engine(), frames);
        std::vector<qint64> result;
        for (float sample : out[0])
            result.push_back(std::lround(sample * 1048576.0f) - 1);
        return result;
    }
    bool hasTick(SampleEditorTick::Kind kind) const
    {
        return std::any_of(ticks.begin(), ticks.end(),
                           [kind](const SampleEditorTick &tick) { return tick.kind == kind; });
    }

    test::TestTree tree;
    // Set before the player and the transport exist, and made from the tree declared above it; the
    // previews land below this folder.
    test::ScopedEnv runtime{"XDG_RUNTIME_DIR",
                            QFile::encodeName(tree.mkdir(QStringLiteral("run")))};
    ManualClock clock;
    AudioPlayerService player{test::pulledStreams(), clock};
    QString source;
    QString other;
    SampleProcessing recipe;
    FakeHost host;
    // Declared after the player and the host it works with, so it is destroyed before them.
    std::unique_ptr<FileTransport> transport;
    std::vector<SampleEditorTick> ticks;
    std::mutex progressLock;
    std::vector<std::optional<double>> progress;
};

TEST_F(FileTransportTest, PlaysTheRecipeRenderedIntoAPreview)
{
    recipe.reverse = true;
    transport->setProcessing(recipe);
    // True means the play was accepted, not that it sounds: the host shows a render and playback
    // waits for its result.
    ASSERT_TRUE(transport->play(PlaybackTarget::all(), false));
    EXPECT_TRUE(host.rendering);
    EXPECT_FALSE(transport->isPlaying());
    settle();

    EXPECT_FALSE(host.rendering);
    EXPECT_EQ(host.renderStarts, 1);
    ASSERT_TRUE(transport->previewURL());
    EXPECT_FALSE(transport->previewIsStale());
    EXPECT_EQ(transport->playbackProcessing(), recipe);
    const QStringList files = previews();
    ASSERT_EQ(files.size(), 1);
    // The name ends in the form of an upper-case UUID: 8, 4, 4, 4 and 12 hex digits.
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral("^m8-editor-preview-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.wav$"))
            .match(files[0])
            .hasMatch())
        << files[0].toStdString();
    EXPECT_EQ(player.currentURL(), transport->previewURL());
    EXPECT_TRUE(transport->isPlaying());
    EXPECT_EQ(transport->playheadSeconds(), std::nullopt);
    // Cleared by the transport for a whole-sample play; the fake's own initial value is -1.
    EXPECT_EQ(host.playingSlice, std::nullopt);
    EXPECT_TRUE(hasTick(SampleEditorTick::Kind::playState));
    {
        const std::lock_guard guard(progressLock);
        // How many steps a render reports is open, so only the opening 0.0, the 1.0 before the end
        // and the final release are fixed.
        ASSERT_GE(progress.size(), 3u);
        EXPECT_EQ(progress.front(), 0.0);
        EXPECT_EQ(progress[progress.size() - 2], 1.0);
        EXPECT_EQ(progress.back(), std::nullopt);
    }

    // Reversed from the trim's end: source frames 5999, 5998, …
    const std::vector<qint64> frames = pulledFrames(4);
    // The trim ends at 0.75 s, frame 6000, which is itself excluded.
    EXPECT_EQ(frames, (std::vector<qint64>{5999, 5998, 5997, 5996}));
    ticks.clear();
    clock.advance(kTick);
    QCoreApplication::processEvents();
    EXPECT_TRUE(hasTick(SampleEditorTick::Kind::time));
    EXPECT_TRUE(hasTick(SampleEditorTick::Kind::peakDB));
    EXPECT_TRUE(hasTick(SampleEditorTick::Kind::meter));
}

TEST_F(FileTransportTest, WholeSamplePlayStartsAtTheResumePosition)
{
    struct Case {
        const char *name;
        std::optional<double> resume;
        bool reverse;
        double start;       // seconds of the preview
        qint64 sourceFrame; // the first one heard; -1: silence, the preview's end
    };
    // The resume position is in source seconds and the preview starts at the trim: 0.5 - 0.25 =
    // 0.25 s. Reversed, it counts from the trim's end: 0.75 - 0.3 = 0.45 s, or 3600 frames back
    // from 5999, which is 2399. Results are kept within 0 … 0.5 s.
    const Case cases[] = {
        {"no resume position", {}, false, 0, 2000},
        {"before the trim", 0.1, false, 0, 2000},
        {"inside", 0.5, false, 0.25, 4000},
        {"past the trim", 0.9, false, 0.5, -1},
        {"reversed inside", 0.3, true, 0.45, 2399},
        {"reversed at the upper bound", 0.75, true, 0, 5999},
        {"reversed past the lower bound", 0.1, true, 0.5, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host.resume = c.resume;
        // Setting even an equal recipe can make the preview stale, so it is set only when the
        // direction changes. The render count at the end depends on this.
        if (recipe.reverse != c.reverse) {
            recipe.reverse = c.reverse;
            transport->setProcessing(recipe);
        }
        ASSERT_TRUE(transport->play(PlaybackTarget::all(), false));
        settle();
        ASSERT_TRUE(transport->isPlaying());
        EXPECT_EQ(pulledFrames(1).front(), c.sourceFrame);
        if (c.sourceFrame >= 0) {
            EXPECT_NEAR(player.playbackTime(), c.start, 1e-9);
        }
        transport->stop();
        QCoreApplication::processEvents();
    }
    // Seven plays need one render forwards and one reversed.
    EXPECT_EQ(host.renderStarts, 2) << "a fresh preview plays again without a render";
}

TEST_F(FileTransportTest, SlicePlaysItsSpanAndAMissingSliceNothing)
{
    // The play is accepted and rendered although slice 3 has no span; only afterwards does nothing
    // start, and the host's slice stays untouched.
    ASSERT_TRUE(transport->play(PlaybackTarget::sliceAt(3), false));
    settle();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(host.playingSlice, std::optional<int>(-1));

    // Two plays during one render: one render, the later target plays.
    host.slices[0] = {0.1, 0.2};
    // The new gain makes the first preview stale, so the next play has to render.
    recipe.gainDB = -6;
    transport->setProcessing(recipe);
    ASSERT_TRUE(transport->play(PlaybackTarget::all(), false));
    ASSERT_TRUE(transport->play(PlaybackTarget::sliceAt(0), false));
    settle();
    // One render for the missing slice and one shared by the two plays.
    EXPECT_EQ(host.renderStarts, 2);
    EXPECT_EQ(host.playingSlice, std::optional<int>(0));
    EXPECT_TRUE(transport->isPlaying());
    EXPECT_NEAR(player.playbackTime(), 0.1, 1e-9);
    const auto out = test::pullOutput(*player.engine(), 1);
    // The trim starts at frame 2000 and the slice 0.1 s, or 800 frames, later. That frame holds
    // 2801 / 2^20, here lowered by 6 dB to about 0.00134.
    EXPECT_NEAR(out[0][0], std::pow(10.0, -6.0 / 20) * (2000 + 800 + 1) / 1048576.0, 1e-7);
}

TEST_F(FileTransportTest, ARecipeChangeDuringARenderRendersAgainBeforePlaying)
{
    ASSERT_TRUE(transport->play(PlaybackTarget::all(), false));
    SampleProcessing changed = recipe;
    changed.trim = {0.5, 0.75};
    transport->setProcessing(changed); // before the first render's result arrives
    // The first result no longer fits the recipe, so it is not played; the waiting play survives
    // until the second render is done.
    settle();
    EXPECT_EQ(host.renderStarts, 2);
    EXPECT_FALSE(transport->previewIsStale());
    EXPECT_EQ(transport->playbackProcessing(), changed);
    EXPECT_EQ(previews().size(), 1) << "the first preview is deleted";
    // The changed trim starts at 0.5 s, source frame 4000.
    EXPECT_EQ(pulledFrames(2), (std::vector<qint64>{4000, 4001}));
}

TEST_F(FileTransportTest, SeekMovesOnlyAFreshPlayingPreview)
{
    EXPECT_FALSE(transport->seek(0.5, false)) << "nothing plays";
    host.slices[0] = {0.1, 0.1};
    ASSERT_TRUE(transport->play(PlaybackTarget::sliceAt(0), true));
    settle();
    ASSERT_TRUE(transport->isPlaying());

    recipe.gainDB = -1;
    transport->setProcessing(recipe);
    EXPECT_FALSE(transport->seek(0.5, false)) << "stale";
    EXPECT_NEAR(player.playbackTime(), 0.1, 1e-9);
    // Going back to the rendered recipe does not make the preview fresh again; it takes another
    // play.
    recipe.gainDB = 0;
    transport->setProcessing(recipe);
    EXPECT_FALSE(transport->seek(0.5, true)) << "stale again, though equal";

    ASSERT_TRUE(transport->play(PlaybackTarget::sliceAt(0), true));
    settle();
    // The result does not say whether the play head moved: this seek gives false and still goes to
    // 0.4 - 0.25 = 0.15 s, inside the slice's 0.1 … 0.2 s.
    EXPECT_FALSE(transport->seek(0.4, false));
    EXPECT_NEAR(player.playbackTime(), 0.15, 1e-9);
    // Out of the slice: the whole preview plays on from the seek point, past the slice's end.
    EXPECT_TRUE(transport->seek(0.5, true));
    QCoreApplication::processEvents();
    EXPECT_TRUE(transport->isPlaying());
    // Source 0.5 s is frame 4000. The 1000 frames run on without a jump, so the slice's loop no
    // longer applies.
    const std::vector<qint64> frames = pulledFrames(1000);
    EXPECT_EQ(frames.front(), 4000);
    EXPECT_EQ(frames.back(), 4999);
}

TEST_F(FileTransportTest, ALoopedSliceFollowsItsMovedSpan)
{
    host.slices[0] = {0.1, 0.1};
    ASSERT_TRUE(transport->play(PlaybackTarget::sliceAt(0), true));
    settle();
    // 300 frames are 0.0375 s, added to the slice's start at 0.1 s. The tick after it lets the
    // player take up the new time.
    pulledFrames(300); // 0.1375 s into the preview
    clock.advance(kTick);
    QCoreApplication::processEvents();
    ASSERT_NEAR(player.playbackTime(), 0.1375, 1e-9);

    recipe.gainDB = -2;
    transport->setProcessing(recipe);
    EXPECT_EQ(host.renderStarts, 1) << "the same span sounds on";
    EXPECT_TRUE(transport->previewIsStale());

    struct Case {
        const char *name;
        std::pair<double, double> span;
        double time; // the play head once the new preview plays
    };
    // The first span covers 0.125 … 0.225 s and so holds the play head at 0.1375 s; the second,
    // 0.3 … 0.35 s, does not.
    const Case cases[] = {
        {"the play head inside the new span resumes there", {0.125, 0.1}, 0.1375},
        {"else the new span plays from its start", {0.3, 0.05}, 0.3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int renders = host.renderStarts;
        host.slices[0] = c.span;
        // The recipe is the same as before; the span the host now gives is what starts the render,
        // within this very call.
        transport->setProcessing(recipe);
        EXPECT_EQ(host.renderStarts, renders + 1);
        EXPECT_EQ(host.playingSlice, std::optional<int>(0));
        settle();
        EXPECT_FALSE(transport->previewIsStale());
        EXPECT_TRUE(transport->isPlaying());
        EXPECT_NEAR(player.playbackTime(), c.time, 1e-9);
    }
}

TEST_F(FileTransportTest, AnotherScreenTakingThePlayerSilencesTheReports)
{
    ASSERT_TRUE(transport->play(PlaybackTarget::all(), false));
    settle();
    ASSERT_TRUE(transport->isPlaying());
    ticks.clear();
    // Goes straight to the player, past the transport, as another user of the shared player would.
    player.play(other);
    QCoreApplication::processEvents();
    EXPECT_FALSE(transport->isPlaying());
    ASSERT_TRUE(hasTick(SampleEditorTick::Kind::playState));

    ticks.clear();
    // Moves the player's time on, so there is playback the transport could wrongly report as its
    // own.
    pulledFrames(500);
    clock.advance(kTick);
    QCoreApplication::processEvents();
    EXPECT_GT(player.playbackTime(), 0);
    for (const SampleEditorTick &tick : ticks)
        EXPECT_TRUE(tick.kind == SampleEditorTick::Kind::dspLoad && !tick.dspLoad)
            << "only a cleared load may pass";
    EXPECT_EQ(previews().size(), 1) << "the stale preview stays until the next render";
}

TEST_F(FileTransportTest, NoPreviewFileOutlivesItsUse)
{
    // Stopped during its render: no error, no late playback, no file.
    ASSERT_TRUE(transport->play(PlaybackTarget::all(), false));
    // The render is not waited for here; it ends during settle, and its file has to go without
    // being played.
    transport->stop();
    settle();
    EXPECT_EQ(host.error, std::nullopt);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_TRUE(previews().isEmpty());
    {
        const std::lock_guard guard(progressLock);
        EXPECT_EQ(progress.back(), std::nullopt) << "the feed is released";
    }

    // A newer render replaces one under way: only its file remains.
    host.rendering = false;
    ASSERT_TRUE(transport->play(PlaybackTarget::all(), false));
    recipe.gainDB = -3;
    transport->setProcessing(recipe);
    // With the flag down the next play starts its own render rather than joining the one under
    // way.
    host.rendering = false; // as the editor's stop would leave it
    ASSERT_TRUE(transport->play(PlaybackTarget::all(), false));
    settle();
    EXPECT_EQ(previews().size(), 1);
    EXPECT_TRUE(transport->isPlaying());

    // Gone during a render, or with a preview: nothing is left.
    recipe.gainDB = -4;
    transport->setProcessing(recipe);
    ASSERT_TRUE(transport->play(PlaybackTarget::all(), false));
    transport.reset();
    // settle() asks the transport, which is gone by now, so only the workers are waited for.
    ASSERT_TRUE(waitUntil([] { return ModelWorkers::pendingInProcess() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(previews().isEmpty());
}

TEST_F(FileTransportTest, AFailedRenderKeepsTheOldPreviewAndDropsThePlay)
{
    ASSERT_TRUE(transport->play(PlaybackTarget::all(), false));
    settle();
    const auto preview = transport->previewURL();
    transport->stop();

    SampleProcessing outside = recipe;
    outside.trim = {2, 3}; // past the end of the 1 s file
    transport->setProcessing(outside);
    // Accepted all the same, since the failure shows only once the render has run.
    ASSERT_TRUE(transport->play(PlaybackTarget::all(), false));
    settle();
    ASSERT_TRUE(host.error);
    EXPECT_FALSE(host.error->isEmpty());
    EXPECT_FALSE(host.rendering);
    EXPECT_FALSE(player.isPlaying());
    // The earlier file stays as the preview but counts as stale, so it is not played in place of
    // the failed one.
    EXPECT_EQ(transport->previewURL(), preview);
    EXPECT_TRUE(transport->previewIsStale());
    EXPECT_EQ(previews().size(), 1);

    // The next render clears the message.
    transport->setProcessing(recipe);
    ASSERT_TRUE(transport->play(PlaybackTarget::all(), false));
    // Checked before settle: the message goes when the render starts, not when it succeeds.
    EXPECT_EQ(host.error, std::nullopt);
    settle();
    EXPECT_TRUE(transport->isPlaying());
}

} // namespace
} // namespace quillo::file_transport
