#pragma once

#include "audio/AudioPlayerService.h"
#include "audio/SampleEditorEngine.h"
#include "audio/SampleEditorTransport.h"
#include "core/AppSettings.h"
#include "core/Clock.h"
#include "editor/SampleEditorViewModel.h"
#include "samples/SampleEditStore.h"
#include "samples/WaveformPeakCache.h"
#include "samples/dsp/WavChunkRecords.h"
#include "support/TestTree.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillo::test {

// A transport of the editor's protocol that plays nothing and records what it was asked; it
// stands where the file transport will. GUI thread.
class RecordingTransport final : public SampleEditorTransport
{
public:
    struct Log {
        int beginGestures = 0;
        std::vector<SampleProcessing> endGestures;
        std::vector<SampleProcessing> processings;
        std::vector<bool> loops;
        std::vector<std::optional<ClickTrack>> clickTracks;
        std::vector<std::pair<PlaybackTarget, bool>> plays;
        std::vector<double> seeks;
        int stops = 0;
        int teardowns = 0;
    };

    explicit RecordingTransport(std::shared_ptr<Log> log, SampleProcessing recipe)
        : m_log(std::move(log)), m_processing(std::move(recipe))
    {}

    bool playing = false;
    bool refusesPlay = false;
    bool seekLeavesSlice = false;

    bool isPlaying() const override { return playing; }
    const SampleProcessing &playbackProcessing() const override { return m_processing; }
    std::optional<double> playheadSeconds() const override { return std::nullopt; }
    void setProcessing(const SampleProcessing &processing) override
    {
        m_processing = processing;
        m_log->processings.push_back(processing);
    }
    void beginGesture() override { ++m_log->beginGestures; }
    void endGesture(const SampleProcessing &processing) override
    {
        m_log->endGestures.push_back(processing);
    }
    bool play(PlaybackTarget target, bool loop) override
    {
        m_log->plays.push_back({target, loop});
        if (refusesPlay)
            return false;
        playing = true;
        return true;
    }
    bool seek(double seconds, bool) override
    {
        m_log->seeks.push_back(seconds);
        return seekLeavesSlice;
    }
    void setLoop(bool loop) override { m_log->loops.push_back(loop); }
    void setClickTrack(std::optional<ClickTrack> click) override
    {
        m_log->clickTracks.push_back(click);
    }
    void setEffects(std::shared_ptr<EffectChain>, const SampleProcessing &) override {}
    bool isLive() const override { return false; }
    void wake() override {}
    void resetTruePeak() override {}
    void setRecordsLimiterTrail(bool) override {}
    void stop() override
    {
        ++m_log->stops;
        playing = false;
    }
    void teardown() override { ++m_log->teardowns; }

private:
    std::shared_ptr<Log> m_log;
    SampleProcessing m_processing;
};

// The editor's world for one test: a temporary tree, the real edit store and peak cache in it,
// a manual clock, the preview player and the live engine on the pull driver.
class EditorFixture : public testing::Test
{
protected:
    EditorFixture();
    ~EditorFixture() override;

    // A mono or stereo 16-bit WAV of `frames` frames at `rate` from per-frame samples.
    QString writeWav(const QString &name, int rate, int channels,
                     const std::vector<float> &interleaved);
    // A WAV of a quiet tone, `seconds` long.
    QString writeTone(const QString &name, double seconds, int rate = 8000, int channels = 1);
    // Adds an "acid" chunk: one-shot flag, meter numerator / denominator, tempo.
    static void appendAcid(const QString &path, bool oneShot, int numerator, int denominator,
                           float tempo);

    // Options with the fixture's store, cache and clock; live transports on liveStreams
    // unless `live` is false, and a recording transport in place of the file transport when
    // `recording` is true.
    SampleEditorViewModel::Options options(bool live = true, bool recording = false,
                                           bool fingerprints = false);
    std::unique_ptr<SampleEditorViewModel> makeModel(const QString &path,
                                                     SampleEditorViewModel::Options options);
    // Starts the load and waits until it has published everything and, when a live transport
    // can be made, until it is attached.
    void load(SampleEditorViewModel &model, std::optional<SampleProcessing> restore = {});
    // Waits until the model's background tasks and their posts are done.
    void settle();

    TestTree tree;
    QSettings settingsFile{tree.path(QStringLiteral("settings.ini")), QSettings::IniFormat};
    AppSettings appSettings{settingsFile}; // every model's
    ManualClock clock;
    AudioPlayerService player;
    std::unique_ptr<SampleEditStore> store;
    std::unique_ptr<WaveformPeakCache> cache;
    std::shared_ptr<RecordingTransport::Log> log = std::make_shared<RecordingTransport::Log>();
    RecordingTransport *recording = nullptr;  // the last one made
    std::weak_ptr<SampleEditorEngine> engine; // the last live engine made
    AudioStreamFactory liveStreams;           // the live engines' outputs; none: the pull driver
    int liveMade = 0;
};

} // namespace quillo::test
