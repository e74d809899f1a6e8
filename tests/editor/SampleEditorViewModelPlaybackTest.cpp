/*
 * Checks how the sample editor model plays, seeks, stops and reports trouble, and how the trail
 * and meter helpers turn engine readings into what is displayed. Tests reach the transport in
 * three ways: a live engine whose stream the test pulls by hand, a real stream into a private
 * sound server, and a recording transport combined with hand-made ticks. Ticks carry levels,
 * faults, load and play state back into the model, so a readout changes once a tick has been
 * handled and not when audio is rendered. Tests that freeze the server compare process-wide call
 * counters with a baseline taken beforehand.
 */
#include "editor/SampleEditorEffectMeters.h"
#include "editor/SampleEditorPlayback.h"
#include "editor/SampleEditorViewModel.h"
#include "platform/AudioStream.h"
#include "support/HeldAudioProbe.h"
#include "support/PulseServer.h"
#include "support/Wait.h"

#include <QSignalSpy>

#include "EditorFixture.h"
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>

namespace quillo::test {
namespace {

using Model = SampleEditorViewModel;
using namespace std::chrono_literals;

// Adds the two ways to feed the model: rendering the live engine and then letting it report, or
// building a tick directly for models on the recording transport.
class SampleEditorViewModelPlaybackTest : public EditorFixture
{
protected:
    // Renders `frames` frames of the live engine and lets its tick report them.
    void render(qint64 frames)
    {
        // The fixture holds the engine weakly, so this fails once the model has let go of it. A
        // failed assertion here leaves this helper, not the calling test.
        auto live = engine.lock();
        ASSERT_TRUE(live);
        // A stopped engine closes its stream: then only the tick runs.
        if (auto *stream = dynamic_cast<PullAudioStream *>(live->stream()))
            stream->pull(frames);
        clock.advance(34ms);
    }

    // Builds the tick an engine would send, with default levels and, by default, no insert fault.
    static SampleEditorTick levels(bool playing, InsertFault fault = {})
    {
        EngineLevels v;
        v.playing = playing;
        v.insertFault = fault;
        return SampleEditorTick::makeLevels(v);
    }
};

TEST_F(SampleEditorViewModelPlaybackTest, LiveEnginePlaysSeeksLoopsAndStopsIntoTheReadouts)
{
    const QString path = writeTone(QStringLiteral("tone.wav"), 1.0, 8000, 2);
    auto model = makeModel(path, options());
    load(*model);
    ASSERT_TRUE(model->transport() && model->transport()->isLive());
    EXPECT_TRUE(model->effectMeters().available());
    SampleEditorPlayback &playback = model->playback();
    EXPECT_EQ(playback.gainReductionDB(), std::optional<float>(0)) << "live readouts show 0";

    model->setLoopPlayback(true);
    ASSERT_TRUE(model->play(PlaybackTarget::all()));
    // At the file's 8000 Hz these frames are half a second. The bounds of 0.3 and 0.6 leave room
    // for the reported time to trail what was rendered.
    render(4000);
    EXPECT_TRUE(playback.isPlaying());
    EXPECT_GT(playback.playbackTime(), 0.3);
    EXPECT_LT(playback.playbackTime(), 0.6);
    EXPECT_GT(playback.peakDB(), -20.0f);
    EXPECT_GT(playback.meter().peakL, -20.0f);
    ASSERT_TRUE(model->playheadSourceSeconds());
    // The trim is the whole file and plays forwards, so the position in the file and the playback
    // time agree.
    EXPECT_NEAR(*model->playheadSourceSeconds(), playback.playbackTime(), 0.1);

    ASSERT_TRUE(model->seek(0.1));
    EXPECT_EQ(playback.cursorSourceSeconds(), std::optional<double>(0.1));
    // Two blocks of 1600 frames are 0.4 s, so playback reaches about 0.5 from the new position.
    // Had the seek been ignored, it would be near 0.9 and miss the upper bound.
    render(1600);
    render(1600);
    EXPECT_GT(playback.playbackTime(), 0.2);
    EXPECT_LT(playback.playbackTime(), 0.6);

    // Past the end it wraps: looping goes on.
    for (int i = 0; i < 3; ++i)
        render(4000);
    EXPECT_TRUE(playback.isPlaying());
    EXPECT_LT(playback.playbackTime(), 1.0);
    ASSERT_TRUE(playback.heardSourceSeconds());

    model->stop();
    // The stop is carried out over the following blocks and reported by the ticks after them, so
    // the readouts are checked after several short renders.
    for (int i = 0; i < 4; ++i)
        render(512);
    EXPECT_FALSE(playback.isPlaying());
    // Without playback the playhead falls back to the cursor, which still stands where the seek
    // put it.
    EXPECT_EQ(model->playheadSourceSeconds(), std::optional<double>(0.1)) << "the cursor";
    EXPECT_EQ(playback.dspLoad(), std::nullopt) << "a stopped engine clears the load";
}

TEST_F(SampleEditorViewModelPlaybackTest, DefaultLiveEngineSoundsThroughTheSoundServer)
{
    PulseServer server;
    if (!server.whyNot().isEmpty())
        GTEST_SKIP() << "no sound output for the test: " << server.whyNot().toStdString();
    // Left 441 Hz at 0.25, right 882 Hz at 0.5.
    const QString path = writeTone(QStringLiteral("tone.wav"), 2.0, 44100, 2);
    SampleEditorViewModel::Options o = options();
    // Replaces the fixture's transports with the real ones, so that the whole path down to the
    // sound server is tested. The fixture's engine reference is not used here.
    o.transports = SampleEditorTransports::defaults();
    auto model = makeModel(path, std::move(o));
    load(*model);
    ASSERT_TRUE(model->transport() && model->transport()->isLive());
    ASSERT_TRUE(server.startRecording());
    // Looping keeps the 2 s tone going for as long as the wait below needs.
    model->setLoopPlayback(true);
    ASSERT_TRUE(model->play(PlaybackTarget::all()));
    ASSERT_TRUE(waitUntil(
        [&] {
            // Waits for more than half a second of sounding audio in the left channel of the
            // recording, with 0.01 as the level that separates sound from silence. Startup silence
            // therefore does not count.
            return toneFacts(server.recorded(), 2, 0, PulseServer::recordRate, 0.01f)
                       .soundingFrames > PulseServer::recordRate / 2;
        },
        30000));
    EXPECT_TRUE(model->playback().isPlaying());
    // The right channel peaks at 0.5, about -6 dB, and the left at 0.25, about -12 dB, so the
    // readout passes only if it includes the louder channel.
    EXPECT_GT(model->playback().peakDB(), -10.0f);
    model->stop();
    const auto left = toneFacts(server.stopRecording(), 2, 0, PulseServer::recordRate, 0.01f);
    EXPECT_NEAR(left.frequency, 441, 441 * 0.01);
    // A sine with a peak of 0.25 has an RMS of 0.25 / sqrt(2) = 0.177, or -15.05 dB. Comparing in
    // decibels makes the tolerance of 0.5 relative to the level.
    EXPECT_NEAR(20 * std::log10(left.rms), 20 * std::log10(0.25 / std::sqrt(2)), 0.5);
}

// The probe under the engine's stream open is stuck in the sound library: a play shows that the
// audio system does not answer instead of a lost output.
TEST_F(SampleEditorViewModelPlaybackTest, AStuckAudioSystemIsNamedWhereTheOutputFails)
{
    PulseServer server;
    if (!server.whyNot().isEmpty())
        GTEST_SKIP() << "no sound output for the test: " << server.whyNot().toStdString();
    const QString path = writeTone(QStringLiteral("tone.wav"), 1.0, 44100, 2);
    SampleEditorViewModel::Options o = options();
    o.transports = SampleEditorTransports::defaults();
    auto model = makeModel(path, std::move(o));
    // The counter belongs to the process, not to this model, so it is compared with its earlier
    // value and not with zero.
    const int leftBefore = audioCallsLeftBehind();
    {
        // Holds the probe for the length of this scope. Leaving the scope releases it, which lets
        // the stuck call return.
        HeldAudioProbe probe;
        load(*model);
        ASSERT_TRUE(model->transport() && model->transport()->isLive());
        EXPECT_FALSE(model->play(PlaybackTarget::all()))
            << "a play that cannot sound did not happen";
        EXPECT_TRUE(waitUntil([&] { return model->renderError().has_value(); }));
        EXPECT_EQ(model->renderError(), audioSystemNotAnswering());
        EXPECT_FALSE(model->playback().isPlaying());
    }
    // The test waits until its stuck calls are back, so that none of them is still out while a
    // later test takes its own baseline.
    EXPECT_TRUE(waitUntil([&] { return audioCallsLeftBehind() <= leftBefore; }));
}

// The server stops answering while the editor's output runs, playing or idle: the output that
// takes no audio is noticed and a play ends at once with why, without any call waiting on the
// server or asking it again. Once it answers, the message goes and the next play sounds.
TEST_F(SampleEditorViewModelPlaybackTest,
       AnOutputTheServerStoppedTakingEndsWithoutAWaitUntilItAnswers)
{
    PulseServer server;
    if (!server.whyNot().isEmpty())
        GTEST_SKIP() << "no sound output for the test: " << server.whyNot().toStdString();
    // The fixture's engine now opens real output streams but stays reachable through its weak
    // reference, which the checks on the failure text need.
    liveStreams = defaultAudioStreamFactory();
    const auto pid = static_cast<pid_t>(server.pid());
    const auto sounds = [&] {
        return toneFacts(server.recorded(), 2, 0, PulseServer::recordRate, 0.01f).soundingFrames >
               0;
    };
    for (const bool playing : {true, false}) {
        SCOPED_TRACE(playing ? "playing" : "idle");
        auto model = makeModel(writeTone(QStringLiteral("tone.wav"), 1.0, 44100, 2), options());
        load(*model);
        ASSERT_TRUE(model->transport() && model->transport()->isLive());
        const auto live = engine.lock();
        ASSERT_TRUE(live);
        if (playing) {
            ASSERT_TRUE(server.startRecording());
            model->setLoopPlayback(true);
            ASSERT_TRUE(model->play(PlaybackTarget::all()));
            ASSERT_TRUE(waitUntil(sounds));
            // Recording ends while the server still answers. It starts again after the server has
            // been resumed.
            server.stopRecording();
        }
        // An idle engine keeps its output running too, which is why a frozen server can be noticed
        // without a play.
        ASSERT_TRUE(live->stream() && live->stream()->isRunning());

        const ScopedAudioTimes times(250ms, 1h);
        const int waitsBefore = audioCallsGivenUp();
        // The spy has to exist before the server is resumed, or the signal could pass unseen.
        // SIGSTOP suspends the server's process without ending it, so its connections stay open
        // and the output sees no disconnect, just audio that is no longer taken.
        QSignalSpy answering(&AudioConfigurationEvents::shared(),
                             &AudioConfigurationEvents::answeringAgain);
        ::kill(pid, SIGSTOP);
        {
            HeldAudioProbe probe;
            EXPECT_TRUE(waitUntil([&] { return !live->outputFailure().isEmpty(); }));
            EXPECT_EQ(live->outputFailure(), QStringLiteral("The audio system is not answering"));
            // The engine records the failure in both passes, but the model shows it only when it
            // cut off a play. Idle, the user has asked for nothing that failed.
            EXPECT_EQ(model->renderError(),
                      playing ? std::optional(live->outputFailure()) : std::nullopt);
            EXPECT_FALSE(model->playback().isPlaying());
            EXPECT_EQ(audioCallsGivenUp() - waitsBefore, 0) << "a call waited on the server";
            EXPECT_EQ(probe.entered(), 0) << "the output's reopen asked the server";
            ::kill(pid, SIGCONT);
        }
        ASSERT_TRUE(waitUntil([&] { return answering.count() > 0; }));
        // The message goes on the signal itself, before another play is attempted.
        EXPECT_EQ(model->renderError(), std::nullopt) << "the message outlived the wait";

        // The next play is an action of its own.
        QCoreApplication::sendPostedEvents();
        // Sound has to arrive in a new recording, so what was recorded before the freeze cannot
        // satisfy the wait.
        ASSERT_TRUE(server.startRecording());
        ASSERT_TRUE(model->play(PlaybackTarget::all())) << live->outputFailure().toStdString();
        EXPECT_TRUE(waitUntil(sounds));
        server.stopRecording();
        model->teardown();
    }
}

// The editor plays, its server stops answering and another sample opens instead: the old
// output's stop is given up on, and the new engine's open, in a later event (the load's
// continuation), fails at once with why instead of waiting the limit again.
TEST_F(SampleEditorViewModelPlaybackTest, AnotherSampleOpenedInsteadWaitsOnceForAStoppedServer)
{
    PulseServer server;
    if (!server.whyNot().isEmpty())
        GTEST_SKIP() << "no sound output for the test: " << server.whyNot().toStdString();
    liveStreams = defaultAudioStreamFactory();
    auto playing = makeModel(writeTone(QStringLiteral("playing.wav"), 1.0, 44100, 2), options());
    load(*playing);
    ASSERT_TRUE(playing->transport() && playing->transport()->isLive());
    ASSERT_TRUE(server.startRecording());
    playing->setLoopPlayback(true);
    ASSERT_TRUE(playing->play(PlaybackTarget::all()));
    ASSERT_TRUE(waitUntil([&] {
        return toneFacts(server.recorded(), 2, 0, PulseServer::recordRate, 0.01f).soundingFrames >
               0;
    }));
    server.stopRecording();

    // Taken before the server is frozen, because the teardown below leaves behind a call that
    // stays stuck until the server runs again.
    const int leftBefore = audioCallsLeftBehind();
    const auto pid = static_cast<pid_t>(server.pid());
    ::kill(pid, SIGSTOP);
    // From here the count of calls given up on may rise by exactly one, for the stop. The later
    // checks compare with this same baseline to show that neither the open nor the play adds
    // another wait.
    const int waitsBefore = audioCallsGivenUp();
    {
        HeldAudioProbe probe;
        // What the editor does to the sample it replaces, then to the one it opens.
        playing->teardown();
        EXPECT_EQ(audioCallsGivenUp() - waitsBefore, 1) << "the stop waited the limit";
        auto opened = makeModel(writeTone(QStringLiteral("opened.wav"), 1.0, 44100, 2), options());
        load(*opened);
        ASSERT_TRUE(opened->transport() && opened->transport()->isLive());
        // The teardown released the first engine and the load made a new one, so this locks the
        // engine of the newly opened sample.
        const auto live = engine.lock();
        ASSERT_TRUE(live);
        // The load itself succeeds and the transport is live; what fails is the engine's output,
        // which keeps the reason for the play that comes later.
        EXPECT_TRUE(isAudioSystemNotAnswering(live->outputFailure()))
            << live->outputFailure().toStdString();
        EXPECT_EQ(probe.entered(), 0) << "the open asked the audio system";
        EXPECT_EQ(audioCallsGivenUp() - waitsBefore, 1) << "one limit per action";

        // The new editor's first play, an action of its own, fails at once while the stop is
        // stuck: no second wait in a row.
        QCoreApplication::sendPostedEvents();
        EXPECT_FALSE(opened->play(PlaybackTarget::all()));
        EXPECT_TRUE(waitUntil([&] { return opened->renderError().has_value(); }));
        EXPECT_TRUE(isAudioSystemNotAnswering(opened->renderError().value_or(QString())));
        EXPECT_EQ(probe.entered(), 0) << "the play asked the audio system";
        EXPECT_EQ(audioCallsGivenUp() - waitsBefore, 1) << "the play waited the limit again";
        ::kill(pid, SIGCONT);
    }
    // Once the server runs again and the probe is released, the stop that was given up on can
    // finish and the counter returns to its baseline.
    EXPECT_TRUE(waitUntil([&] { return audioCallsLeftBehind() <= leftBefore; }));
}

TEST_F(SampleEditorViewModelPlaybackTest, InsertFaultsAndLostOutputShowUntilTheNextPlay)
{
    auto model = makeModel(writeTone(QStringLiteral("tone.wav"), 1.0), options(false, true));
    load(*model);
    // Faults add up in a set until the next play, and a message is shown when a tick brings one
    // that is not in the set yet. That is why a repeated renderFailed further down leaves ELSE in
    // place.
    model->handleTick(levels(true, InsertFault::renderFailed));
    EXPECT_EQ(model->renderError(), QStringLiteral("PLUGIN STOPPED RENDERING"));
    model->handleTick(levels(true, InsertFault::invalidOutput));
    EXPECT_EQ(model->renderError(), QStringLiteral("PLUGIN OUTPUT INVALID"));
    model->setRenderError(QStringLiteral("ELSE"));
    model->handleTick(levels(true, InsertFault::renderFailed));
    EXPECT_EQ(model->renderError(), QStringLiteral("ELSE")) << "no new fault, nothing touched";
    EXPECT_EQ(model->playback().insertFault(),
              InsertFault::renderFailed.unite(InsertFault::invalidOutput));

    model->handleTick(SampleEditorTick::makeOutputLost());
    EXPECT_EQ(model->renderError(), Model::kOutputLost);
    EXPECT_FALSE(model->playback().isPlaying());
    // A play that starts clears the lost output's message and the collected faults, so a fault
    // that occurs again is reported again.
    ASSERT_TRUE(model->play(PlaybackTarget::all()));
    EXPECT_EQ(model->renderError(), std::nullopt);
    EXPECT_TRUE(model->playback().insertFault().isEmpty());

    model->handleTick(SampleEditorTick::makeOutputLost());
    // This replaces the lost output's message with one that playback did not set. The next play
    // removes just its own message and must not hide a failed save.
    model->setRenderError(QStringLiteral("EDIT NOT SAVED: disk full"));
    ASSERT_TRUE(model->play(PlaybackTarget::all()));
    EXPECT_EQ(model->renderError(), QStringLiteral("EDIT NOT SAVED: disk full"));

    // Only an audio system that does not answer is named.
    model->handleTick(SampleEditorTick::makeOutputLost(QStringLiteral("ALSA: no output device")));
    EXPECT_EQ(model->renderError(), Model::kOutputLost);
    // A refused play leaves the status as it was.
    model->handleTick(SampleEditorTick::makeOutputLost());
    // The message is cleared after the transport has accepted the play, not before asking it, so a
    // refusal cannot wipe the reason from the display.
    recording->refusesPlay = true;
    EXPECT_FALSE(model->play(PlaybackTarget::all()));
    EXPECT_EQ(model->renderError(), Model::kOutputLost);
}

// A device that comes (a sound server started, one plugged in) takes the lost output's message
// away by itself; other messages stay, and a change that brought no device leaves it.
TEST_F(SampleEditorViewModelPlaybackTest, ALostOutputsMessageGoesWhenADeviceComes)
{
    auto model = makeModel(writeTone(QStringLiteral("tone.wav"), 1.0), options(false, true));
    load(*model);
    model->handleTick(SampleEditorTick::makeOutputLost());
    ASSERT_EQ(model->renderError(), Model::kOutputLost);
    // A plain change and an arriving device are posted as different events. Both are queued, and
    // running the posted events here delivers them before the check.
    AudioConfigurationEvents::shared().post();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(model->renderError(), Model::kOutputLost);
    AudioConfigurationEvents::shared().postDevicesArrived();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(model->renderError(), std::nullopt);

    model->setRenderError(QStringLiteral("EDIT NOT SAVED: disk full"));
    AudioConfigurationEvents::shared().postDevicesArrived();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(model->renderError(), QStringLiteral("EDIT NOT SAVED: disk full"));
}

TEST_F(SampleEditorViewModelPlaybackTest, ProcessingLoadIsAveragedOverWindowsOfThree)
{
    auto model = makeModel(writeTone(QStringLiteral("tone.wav"), 1.0), options(false, true));
    load(*model);
    ASSERT_TRUE(model->play(PlaybackTarget::all()));
    // A play state of false does not end the play. The same tick with true, sent after the stop
    // below, does.
    model->handleTick(SampleEditorTick::makePlayState(false));
    ASSERT_TRUE(model->playback().isPlaying());
    const SampleEditorPlayback &playback = model->playback();
    // Two readings do not fill a window, so nothing is shown yet. The third completes it with the
    // average (0.2 + 0.4 + 0.3) / 3 = 0.3, and the peak is the largest of 0.5, 0.3 and 0.9.
    model->handleTick(SampleEditorTick::makeDspLoad(DspLoad{0.2f, 0.5f}));
    model->handleTick(SampleEditorTick::makeDspLoad(DspLoad{0.4f, 0.3f}));
    EXPECT_EQ(playback.dspLoad(), std::nullopt);
    model->handleTick(SampleEditorTick::makeDspLoad(DspLoad{0.3f, 0.9f}));
    ASSERT_TRUE(playback.dspLoad());
    EXPECT_FLOAT_EQ(*playback.dspLoad(), 0.3f);
    EXPECT_EQ(playback.dspLoadPeak(), std::optional<float>(0.9f));
    model->handleTick(SampleEditorTick::makeDspLoad(std::nullopt));
    EXPECT_TRUE(playback.dspLoad()) << "a missing reading while playing is ignored";

    // Eleven quiet windows push the 0.9 out of the ten remembered.
    for (int i = 0; i < 33; ++i)
        model->handleTick(SampleEditorTick::makeDspLoad(DspLoad{0.1f, 0.2f}));
    EXPECT_EQ(playback.dspLoadPeak(), std::optional<float>(0.2f));

    model->stop();
    model->handleTick(SampleEditorTick::makePlayState(true));
    EXPECT_FALSE(playback.isPlaying());
    // The same missing reading that was ignored during playback clears both values now, which is
    // how a stopped engine empties the display.
    model->handleTick(SampleEditorTick::makeDspLoad(std::nullopt));
    EXPECT_EQ(playback.dspLoad(), std::nullopt);
    EXPECT_EQ(playback.dspLoadPeak(), std::nullopt);
}

TEST_F(SampleEditorViewModelPlaybackTest, PlaySeekAndLoopAskTheTransportOnlyWhenTheyShould)
{
    auto model = makeModel(writeTone(QStringLiteral("tone.wav"), 2.0), options(false, true));
    load(*model);
    model->mutateProcessing([](SampleProcessing &p) {
        // The trim is narrower than the 2 s file, so the checks below can tell limits set by the
        // trim from limits set by the file. Slice positions count from the start of the trim.
        p.trim = {0.5, 1.5};
        p.slices = {SampleSlice{0}, SampleSlice{0.5}};
    });

    struct ResumeCase {
        const char *name;
        std::optional<double> cursor;
        bool fromStart;
        std::optional<double> expected;
    };
    // A cursor resumes playback from the trim's start up to, but not including, its end: 0.5
    // counts and 1.5 does not, since nothing would be left to play. Playing from the start
    // overrides a cursor that would otherwise do.
    const ResumeCase resumes[] = {
        {"inside", 0.75, false, 0.75},       {"at the start", 0.5, false, 0.5},
        {"at the end", 1.5, false, {}},      {"before", 0.25, false, {}},
        {"play from start", 0.75, true, {}}, {"no cursor", {}, false, {}},
    };
    for (const ResumeCase &c : resumes) {
        SCOPED_TRACE(c.name);
        model->playback().setCursorSourceSeconds(c.cursor);
        model->setNextPlayAllFromTrimStart(c.fromStart);
        EXPECT_EQ(model->resumePosition(), c.expected);
    }

    // Two slices allow the indexes 0 and 1. Others are refused before the transport is asked,
    // which the empty log confirms.
    EXPECT_FALSE(model->playSlice(2));
    EXPECT_FALSE(model->playSlice(-1));
    EXPECT_TRUE(log->plays.empty());
    ASSERT_TRUE(model->playSlice(1));
    EXPECT_EQ(log->plays.back().first, PlaybackTarget::sliceAt(1));
    // The pair is start and length: slice 1 begins 0.5 s into the 1 s trim and runs to its end,
    // another 0.5 s.
    EXPECT_EQ(model->sliceSpan(1), (std::pair<double, double>{0.5, 0.5}));
    EXPECT_EQ(model->sliceSpan(2), std::nullopt);

    // Sets what a seek has to clear, so that the empty values checked below are a result of the
    // seek and not the initial state.
    model->setPlayingSlice(1);
    model->selection().setSelectedSlice(0);
    model->selection().setEditFocus(Model::EditFocus::trim());
    model->selection().setLastTouched(Model::TouchPoint::trimEnd());
    ASSERT_TRUE(model->seek(-3));
    EXPECT_EQ(log->seeks.back(), 0.0);
    EXPECT_EQ(model->playingSlice(), std::optional<int>(1)) << "the transport stayed in it";
    EXPECT_EQ(model->selection().selectedSlice(), std::nullopt);
    EXPECT_EQ(model->selection().editFocus(), std::nullopt);
    EXPECT_EQ(model->selection().lastTouched(), std::nullopt);
    // The transport decides whether a seek leaves the playing slice, and the model drops the slice
    // only when told so.
    recording->seekLeavesSlice = true;
    ASSERT_TRUE(model->seek(99));
    // Seeking is limited to the file, 0 to 2 s, and not to the trim, which ends at 1.5.
    EXPECT_EQ(log->seeks.back(), 2.0);
    EXPECT_EQ(model->playback().cursorSourceSeconds(), std::optional<double>(2.0));
    EXPECT_EQ(model->playingSlice(), std::nullopt);

    model->setLoopPlayback(true);
    model->setLoopPlayback(true);
    model->setLoopPlayback(false);
    // Three calls give two entries, because a value equal to the current one is not passed on.
    EXPECT_EQ(log->loops, (std::vector<bool>{true, false}));

    model->mutateProcessing([](SampleProcessing &p) { p.trim = {1, 1}; });
    const std::size_t plays = log->plays.size();
    EXPECT_FALSE(model->play(PlaybackTarget::all())) << "an empty trim";
    EXPECT_EQ(log->plays.size(), plays);

    // Names the file written above but does not load it, so there is nothing to seek in.
    auto unloaded = makeModel(tree.path(QStringLiteral("tone.wav")), options(false, true));
    EXPECT_FALSE(unloaded->seek(1));
}

TEST_F(SampleEditorViewModelPlaybackTest, LiveEngineWaitsWhilePreviewsRenderOrPlay)
{
    const QString path = writeTone(QStringLiteral("tone.wav"), 1.0);
    // Here the model starts on the recording transport and may also build a live engine, counted
    // by liveMade. The test follows when the switch from one to the other is allowed.
    auto model = makeModel(path, options(true, true));
    EXPECT_FALSE(model->effectMeters().available());
    // Set before the load, so the load finds a preview being rendered and must put the engine's
    // source aside instead of building the engine.
    model->setIsRendering(true);
    load(*model);
    EXPECT_EQ(liveMade, 0);
    EXPECT_TRUE(model->hasPendingEngineSource());
    EXPECT_FALSE(model->transport()->isLive());

    model->setIsRendering(false);
    recording->playing = true;
    model->stop(); // the retry finds the transport idle
    // Set again after the stop, before the queued retry runs. The retry must look at the transport
    // at that moment and not rely on what held when it was scheduled.
    recording->playing = true;
    settle();
    EXPECT_EQ(liveMade, 0) << "still playing when the retry ran";
    recording->playing = false;
    // The report that playback has ended prompts another attempt. The transport is idle now and no
    // preview renders, so the engine is built from the waiting source.
    model->handleTick(SampleEditorTick::makePlayState(true));
    settle();
    EXPECT_EQ(liveMade, 1);
    EXPECT_TRUE(model->transport()->isLive());
    EXPECT_TRUE(model->effectMeters().available());
    EXPECT_FALSE(model->hasPendingEngineSource());

    // Closing goes back to a preview transport for the same file.
    model->teardown();
    ASSERT_NE(model->transport(), nullptr);
    EXPECT_FALSE(model->transport()->isLive());
    // The weak reference has expired, so teardown has destroyed the live engine and left no other
    // owner.
    EXPECT_TRUE(engine.expired());
}

TEST(GRTrailBuilderTest, TrailsJoinNeighboursBreakOnJumpsAndRebuildOutOfOrder)
{
    const auto identity = [](double t) { return t; };
    struct Case {
        const char *name;
        std::vector<std::vector<EngineTrailPoint>> batches;
        std::function<double(double)> display;
        std::vector<std::int64_t> buckets;
        std::vector<bool> breaks;
        int rebuilds;
    };
    // Points carry a bucket number and a reduction in dB, with buckets 0.1 s wide. The display
    // function maps a point's time to the axis, where neighbours too far apart are not joined. In
    // the jump case the middles 0.15 and 0.25 land at 0.15 and 0.40. In the out-of-order case 3 is
    // sorted before 5 at the cost of one rebuild, and the gap between them breaks the line.
    const Case cases[] = {
        {"joined", {{{0, -1}, {1, -2}}, {{2, -3}}}, identity, {0, 1, 2}, {true, false, false}, 0},
        {"a jump of one and a half widths",
         {{{0, -1}, {1, -2}, {2, -3}}},
         [](double t) { return t < 0.2 ? t : t + 0.15; },
         {0, 1, 2},
         {true, false, true},
         0},
        {"out of order", {{{5, -1}, {3, -2}}}, identity, {3, 5}, {true, true}, 1},
        {"updated in place", {{{0, -1}, {1, -2}}, {{1, -4}}}, identity, {0, 1}, {true, false}, 0},
        {"beyond the last bucket", {{{0, -1}, {16385, -2}, {-1, -3}}}, identity, {0}, {true}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GRTrailBuilder trail;
        for (const auto &batch : c.batches)
            EXPECT_TRUE(trail.ingest(batch, 0.1, c.display));
        EXPECT_EQ(trail.buckets, c.buckets);
        std::vector<bool> breaks;
        for (const GRTrailPoint &point : trail.points)
            breaks.push_back(point.breakBefore);
        EXPECT_EQ(breaks, c.breaks);
        EXPECT_EQ(trail.rebuildCount, c.rebuilds);
        // A point sits in the middle of its bucket, so bucket 3 is at 0.35 s. This is output time
        // and stays the same whatever the display function does.
        for (std::size_t i = 0; i < trail.points.size(); ++i)
            EXPECT_DOUBLE_EQ(trail.points[i].outputSeconds,
                             0.1 * (static_cast<double>(trail.buckets[i]) + 0.5));
    }
    GRTrailBuilder trail;
    trail.ingest({{0, -1}, {1, -2}}, 0.1, identity);
    trail.ingest({{1, -4}}, 0.1, identity);
    EXPECT_FLOAT_EQ(trail.points[1].reductionDB, -4);
    // An empty batch and a bucket width of zero are refused, whereas a batch whose points are
    // partly out of range was accepted above.
    EXPECT_FALSE(trail.ingest({}, 0.1, identity));
    EXPECT_FALSE(trail.ingest({{2, -1}}, 0, identity));
}

TEST(SampleEditorEffectMetersTest, LevelsInDecibelsAndClipsHeldForOneAndAHalfSeconds)
{
    SampleEditorEffectMeters meters;
    EffectChain::SlotMeter quiet;
    quiet.inputPeak = 0;
    quiet.outputPeak = 0.5f;
    quiet.outputClipped = true;
    // The second argument is the time in seconds, handed in by the caller, so holding a clip needs
    // no clock. An empty slot keeps its place, and the clip sets hold slot indexes.
    meters.update({quiet, std::nullopt}, 10.0);
    ASSERT_EQ(meters.levels().size(), 2u);
    ASSERT_TRUE(meters.levels()[0]);
    // Silence has no finite level in decibels, so it is shown as -160. A peak of 0.5 is 20 *
    // log10(0.5) = -6.02 dB.
    EXPECT_FLOAT_EQ(meters.levels()[0]->inputPeakDB, -160);
    EXPECT_NEAR(meters.levels()[0]->outputPeakDB, -6.0206, 1e-3);
    EXPECT_FALSE(meters.levels()[1]);
    EXPECT_EQ(meters.outputClipped(), (std::set<int>{0}));
    EXPECT_TRUE(meters.inputClipped().empty());

    EffectChain::SlotMeter calm;
    // The clip was seen at 10.0 and this meter reports none. At 11.5 exactly 1.5 s have passed and
    // it still shows; at 11.6 it is gone.
    meters.update({calm}, 11.5);
    EXPECT_EQ(meters.outputClipped(), (std::set<int>{0})) << "1.5 s later it still shows";
    meters.update({calm}, 11.6);
    EXPECT_TRUE(meters.outputClipped().empty());

    // This meter still has its output clip set from before, so both sides light up for slot 0 and
    // a single clear has to remove both.
    quiet.inputClipped = true;
    meters.update({quiet}, 20);
    meters.clearClip(0);
    EXPECT_TRUE(meters.inputClipped().empty());
    EXPECT_TRUE(meters.outputClipped().empty());
    meters.reset();
    EXPECT_TRUE(meters.levels().empty());
}

} // namespace
} // namespace quillo::test
