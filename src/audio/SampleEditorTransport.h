#pragma once

#include "audio/EditorEngineTypes.h"
#include "samples/dsp/ClickTrack.h"
#include "samples/dsp/SampleProcessing.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace quillo {

class AudioPlayerService;
class EffectChain;
class SampleEditorEngine;

// What a transport needs of the editor's view model, its one adopter. GUI thread.
class SampleEditorTransportHost
{
public:
    virtual ~SampleEditorTransportHost() = default;

    virtual bool isRendering() const = 0;
    virtual void setIsRendering(bool rendering) = 0;
    virtual std::optional<QString> renderError() const = 0;
    virtual void setRenderError(std::optional<QString> message) = 0;
    // The span (start, duration) of a slice in output seconds; absent when there is no such
    // slice or it is empty.
    virtual std::optional<std::pair<double, double>> sliceSpan(int index) const = 0;
    // The source time whole-sample playback resumes from; absent: from the start.
    virtual std::optional<double> resumePosition() const = 0;
    virtual void setPlayingSlice(std::optional<int> index) = 0;
    virtual RenderProgressFeed &renderFeed() = 0;
};

// The editor's playback interface: the live engine or a rendered preview file behind it. Every
// call and every tick happen on the GUI thread.
class SampleEditorTransport
{
public:
    virtual ~SampleEditorTransport() = default;

    // Not owned; the host clears it (setHost(nullptr)) before it goes away.
    SampleEditorTransportHost *host() const { return m_host; }
    void setHost(SampleEditorTransportHost *host) { m_host = host; }
    std::function<void(const SampleEditorTick &)> onTick;

    virtual bool isPlaying() const = 0;
    // The recipe the audible playback reflects.
    virtual const SampleProcessing &playbackProcessing() const = 0;
    // The audible position in output seconds while playing; absent otherwise.
    virtual std::optional<double> playheadSeconds() const = 0;
    virtual void setProcessing(const SampleProcessing &processing) = 0;
    virtual void beginGesture() = 0;
    virtual void endGesture(const SampleProcessing &processing) = 0;
    // True when playback started or is under way.
    virtual bool play(PlaybackTarget target, bool loop) = 0;
    // Moves the play head to a source time; true when playback left the slice it played.
    virtual bool seek(double seconds, bool slicePlaying) = 0;
    virtual void setLoop(bool loop) = 0;
    virtual void setClickTrack(std::optional<ClickTrack> click) = 0;
    virtual void setEffects(std::shared_ptr<EffectChain> chain,
                            const SampleProcessing &processing) = 0;
    virtual bool isLive() const = 0;
    virtual void wake() = 0;
    virtual void resetTruePeak() = 0;
    virtual void setRecordsLimiterTrail(bool on) = 0;
    virtual void stop() = 0;
    virtual void teardown() = 0;

protected:
    SampleEditorTransportHost *m_host = nullptr;
};

// Plays through the editor's live engine: every recipe change is heard at once. Holds the engine;
// silences the shared preview player before it plays. GUI thread.
class LiveTransport final : public SampleEditorTransport
{
public:
    LiveTransport(std::shared_ptr<SampleEditorEngine> engine, AudioPlayerService &player,
                  SampleProcessing processing);
    ~LiveTransport() override;

    bool isPlaying() const override { return m_isPlaying; }
    const SampleProcessing &playbackProcessing() const override { return m_processing; }
    std::optional<double> playheadSeconds() const override;
    void setProcessing(const SampleProcessing &processing) override;
    void beginGesture() override;
    void endGesture(const SampleProcessing &processing) override;
    bool play(PlaybackTarget target, bool loop) override;
    bool seek(double seconds, bool slicePlaying) override;
    void setLoop(bool loop) override;
    void setClickTrack(std::optional<ClickTrack> click) override;
    void setEffects(std::shared_ptr<EffectChain> chain,
                    const SampleProcessing &processing) override;
    bool isLive() const override { return true; }
    void wake() override;
    void resetTruePeak() override;
    void setRecordsLimiterTrail(bool on) override;
    void stop() override;
    void teardown() override;

    const std::optional<PlaybackTarget> &target() const { return m_target; }

private:
    // A plan frame of a source time; non-finite or huge times are clamped first.
    std::int64_t planFrame(double sourceSeconds) const;

    std::shared_ptr<SampleEditorEngine> m_engine;
    AudioPlayerService &m_player;
    SampleProcessing m_processing;
    bool m_isPlaying = false;
    bool m_outputLost = false; // set when the engine reports its output lost
    std::optional<PlaybackTarget> m_target;
    bool m_loop = false;
    std::shared_ptr<LiveTransport *> m_self; // the engine's callbacks hold it weakly
};

} // namespace quillo
