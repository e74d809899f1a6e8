/*
 * Drives the live engine on behalf of the sample editor and turns its reports into ticks. Engine
 * callbacks keep the playing and output-lost flags current, while calls from the editor pass the
 * recipe, loop and effects on. Play and seek convert source seconds into engine frames first, and
 * slice playback asks the host for the slice's span, so without a host play fails.
 */
#include "audio/SampleEditorTransport.h"

#include "audio/AudioPlayerService.h"
#include "audio/SampleEditorEngine.h"

namespace quillo {

LiveTransport::LiveTransport(std::shared_ptr<SampleEditorEngine> engine, AudioPlayerService &player,
                             SampleProcessing processing)
    : m_engine(std::move(engine)), m_player(player), m_processing(std::move(processing)),
      m_self(std::make_shared<LiveTransport *>(this))
{
    // The engine is shared and may outlive this object, so its callbacks hold only a weak pointer
    // to the holder of `this`. Once the transport is gone, lock() yields null and they return.
    std::weak_ptr<LiveTransport *> weak = m_self;
    m_engine->onTick = [weak](const SampleEditorEngine::Levels &levels) {
        const auto self = weak.lock();
        if (!self)
            return;
        LiveTransport &transport = **self;
        // Updated before the tick goes out, so a listener that asks isPlaying() gets the state
        // this tick describes.
        transport.m_isPlaying = levels.playing;
        if (transport.onTick)
            transport.onTick(SampleEditorTick::makeLevels(levels));
    };
    m_engine->onOutputLost = [weak] {
        const auto self = weak.lock();
        if (!self)
            return;
        LiveTransport &transport = **self;
        transport.m_isPlaying = false;
        transport.m_outputLost = true;
        if (transport.onTick)
            transport.onTick(SampleEditorTick::makeOutputLost(transport.m_engine->outputFailure()));
    };
    m_engine->apply(m_processing, m_engine->effects(), false);
}

// m_self is declared last and so destroyed first: the callbacks go dead before the engine is
// released.
LiveTransport::~LiveTransport() = default;

std::int64_t LiveTransport::planFrame(double sourceSeconds) const
{
    // Reversed playback counts from the trim's end. With a trim of 1 to 3 s, source time 1.5 s
    // lies 0.5 s into forward playback but 1.5 s into reversed playback.
    const double seconds = m_processing.reverse ? m_processing.trim.upper - sourceSeconds
                                                : sourceSeconds - m_processing.trim.lower;
    return EngineFrames::truncatedFrames(seconds, m_engine->rate());
}

std::optional<double> LiveTransport::playheadSeconds() const
{
    if (!m_isPlaying)
        return std::nullopt;
    const double rate = m_engine->rate();
    // Written as a negation so that a NaN rate is caught as well as zero.
    if (!(rate > 0))
        return 0.0;
    return static_cast<double>(m_engine->positionFrames()) / rate;
}

void LiveTransport::setProcessing(const SampleProcessing &processing)
{
    m_processing = processing;
    m_engine->scheduleUpdate(processing);
    // A new recipe can move or resize the slice being looped, so its span is read again and the
    // engine's range follows.
    if (m_isPlaying && m_loop && m_target && m_target->slice && m_host) {
        const int index = *m_target->slice;
        if (const auto span = m_host->sliceSpan(index)) {
            m_host->setPlayingSlice(index);
            const auto range =
                EngineFrames::frameRange(span->first, span->first + span->second, m_engine->rate());
            m_engine->setRange(range.lower, range.upper);
        }
    }
}

void LiveTransport::beginGesture()
{
    m_engine->beginGesture();
}

void LiveTransport::endGesture(const SampleProcessing &processing)
{
    m_engine->endGesture(processing);
}

bool LiveTransport::play(PlaybackTarget target, bool loop)
{
    if (m_player.isPlaying())
        m_player.stop();
    SampleEditorTransportHost *host = m_host;
    if (!host)
        return false;
    // Cleared before the engine is asked to play, because onOutputLost may set it during that call
    // and the check further down reads it.
    m_outputLost = false;
    if (target.slice) {
        const int index = *target.slice;
        const auto span = host->sliceSpan(index);
        if (!span)
            return false;
        host->setPlayingSlice(index);
        const auto range =
            EngineFrames::frameRange(span->first, span->first + span->second, m_engine->rate());
        m_engine->play(m_processing, range.lower, range.upper, false, loop, 0, true);
    } else {
        host->setPlayingSlice(std::nullopt);
        const std::optional<double> resume = host->resumePosition();
        const std::int64_t from = resume ? planFrame(*resume) : 0;
        m_engine->play(m_processing, 0, 0, true, loop, from, !resume);
    }
    // The engine reported it could not sound: the play did not happen.
    if (m_outputLost)
        return false;
    m_target = target;
    m_loop = loop;
    m_isPlaying = true;
    // Sends a first tick at once, so listeners need not wait for the engine's next report.
    if (onTick) {
        SampleEditorEngine::Levels levels;
        levels.playing = true;
        levels.time = playheadSeconds().value_or(0);
        onTick(SampleEditorTick::makeLevels(std::move(levels)));
    }
    return true;
}

bool LiveTransport::seek(double seconds, bool /*slicePlaying*/)
{
    if (!m_isPlaying)
        return false;
    const bool left = m_engine->seek(planFrame(seconds));
    if (onTick)
        onTick(SampleEditorTick::makeTime(playheadSeconds().value_or(0)));
    return left;
}

void LiveTransport::setLoop(bool loop)
{
    m_loop = loop;
    m_engine->setLoop(loop);
}

void LiveTransport::setClickTrack(std::optional<ClickTrack> click)
{
    m_engine->setClickTrack(click);
}

void LiveTransport::setEffects(std::shared_ptr<EffectChain> chain,
                               const SampleProcessing &processing)
{
    m_processing = processing;
    m_engine->setEffects(std::move(chain), processing);
}

void LiveTransport::wake()
{
    m_engine->wake();
}

void LiveTransport::resetTruePeak()
{
    m_engine->resetTruePeak();
}

void LiveTransport::setRecordsLimiterTrail(bool on)
{
    m_engine->setRecordsLimiterTrail(on);
}

void LiveTransport::stop()
{
    m_engine->stop();
    m_player.stop();
}

void LiveTransport::teardown()
{
    m_engine->teardown();
}

} // namespace quillo
