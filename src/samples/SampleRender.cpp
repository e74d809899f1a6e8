/*
 * Renders a trimmed, processed copy of an audio file, or runs the same effect pass only to measure
 * one insert. render() settles rate, range and output format in a Job and then takes one of two
 * routes. Without active inserts, writeDirect() goes from the source to the output in one pass.
 * With inserts, renderWithEffects() first writes a float file and writeAfterEffects() runs the
 * remaining stages over it. Both routes end in Stages, RenderOutput and finishOutput(), inside an
 * AtomicFileExport callback that writes to a temporary path. Cancellation is checked between
 * blocks and leaves as an exception.
 */
#include "samples/SampleRender.h"

#include "core/AtomicFileExport.h"
#include "core/Cancellation.h"
#include "core/FileOps.h"
#include "samples/AudioReading.h"
#include "samples/EffectChain.h"
#include "samples/FramePeaks.h"
#include "samples/LeadIn.h"
#include "samples/ProcessingChain.h"
#include "samples/RenderOutput.h"
#include "samples/SampleProcessorError.h"
#include "samples/SlotLoudness.h"
#include "samples/WavCueChunk.h"
#include "samples/dsp/FramePlan.h"
#include "samples/dsp/PeakLimiter.h"

#include <QDir>
#include <QUuid>

#if defined(__x86_64__) || defined(__SSE2__)
#include <xmmintrin.h>
#define QUILLO_HAVE_MXCSR 1
#endif

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <span>

namespace quillo {

RenderProgress::RenderProgress(Handler handler, const Clock &clock)
    : m_handler(std::move(handler)), m_clock(clock)
{}

void RenderProgress::report(double fraction)
{
    if (!m_handler)
        return;
    // NaN is replaced first, because std::clamp would hand it through and the comparison below
    // would then drop the report.
    const double f = std::clamp(std::isnan(fraction) ? 0.0 : fraction, 0.0, 1.0);
    const Clock::TimePoint now = m_clock.now();
    // Only a fraction above the last one delivered goes out, and at most one per 100 ms. A report
    // that comes too early is dropped, not queued; m_reported stays as it was, so a later report
    // of the same fraction can still pass.
    if (m_reported < f && (!m_last || now - *m_last >= std::chrono::milliseconds(100))) {
        m_last = now;
        m_reported = f;
        m_handler(f);
    }
}

namespace SampleProcessor {
namespace {

// Denormals flushed to zero (FTZ and DAZ) while a render runs on this thread; restored after.
class FlushDenormals
{
public:
#ifdef QUILLO_HAVE_MXCSR
    FlushDenormals() : m_saved(_mm_getcsr())
    {
        // Bit 15 is FTZ and bit 6 is DAZ. They are or-ed in so that the thread's rounding mode and
        // exception masks stay as they were.
        _mm_setcsr(m_saved | 0x8040u);
    }
    ~FlushDenormals()
    {
        _mm_setcsr(m_saved);
    }

private:
    unsigned m_saved;
#endif
};

constexpr std::int64_t kReadBlock = 32768;
constexpr double kMostRate = 192000;
constexpr double kCardRate = 44100;
// render() refuses longer ranges, so the casts to quint32 in its incompleteRead errors lose
// nothing.
constexpr std::int64_t kMostRangeFrames = std::numeric_limits<std::uint32_t>::max();

// The loop in frames of the trimmed range at the given rate, with both ends inclusive. A loop
// setting without bounds of its own means the whole range: 1000 frames give 0 to 999.
std::optional<RenderOutput::FrameRange> outputLoopOf(const SampleProcessing &recipe,
                                                     std::int64_t length, double rate)
{
    const auto loop = recipe.loopFrames(length, rate);
    if (!loop)
        return std::nullopt;
    if (!loop->loop)
        return RenderOutput::FrameRange{0, length - 1};
    return RenderOutput::FrameRange{loop->loop->lower, loop->loop->upper};
}

void clampSample(float &x)
{
    // NaN is tested first since std::min and std::max give no useful order for it. Infinities end
    // at -1 or 1.
    x = std::isnan(x) ? 0.0f : std::min(std::max(x, -1.0f), 1.0f);
}

// What a render fixes before its writer runs.
struct Job {
    QString source;
    QString destination;
    SampleProcessing recipe;
    bool cardFormat = false;
    bool dither = false;
    OutputSettings output;
    double rate = 0;
    int channels = 0;
    std::int64_t rangeFirst = 0;
    std::int64_t rangeLength = 0;
};

// The recipe's processing chain with its latency dropped, then the output writer.
class Stages
{
public:
    // Members are initialized in the order of their declaration, and this constructor relies on
    // it: m_chain needs m_channels, m_latency asks the finished chain, and m_pending starts as a
    // copy of m_latency.
    Stages(const Job &job, RenderOutput &output)
        : m_output(output), m_channels(static_cast<std::size_t>(job.channels)),
          m_integer(job.output.integerOutput),
          m_chain(job.recipe, m_channels, job.rate, job.rangeLength,
                  DynamicsTuning::standard().resolved(job.recipe)),
          m_latency(m_chain.latency(false)), m_pending(m_latency)
    {}

    std::int64_t latency() const { return m_latency; }
    ProcessingChain &chain() { return m_chain; }
    bool hasDynamics() const { return m_chain.compressorOn() || m_chain.tapeOn(); }

    // Runs a block (interleaved, in place) from output frame `first` and writes what is left.
    // `gainAfter`: the output gain is applied after compressor and tape (always on the second
    // pass; on the direct route only with dynamics, else it is in the frame gain).
    void run(float *samples, std::int64_t frames, std::optional<std::int64_t> first, bool gainAfter)
    {
        const std::size_t c = m_channels;
        const bool after = hasDynamics() || gainAfter;
        // With no dynamics, no limiter and no gain left to apply, the block skips the chain and
        // goes to the output as it is. Its clamping is then up to the caller, as with plan.clip in
        // writeDirect().
        if (after || m_chain.limiterOn()) {
            for (std::int64_t i = 0; i < frames; ++i) {
                const std::span<float> frame(samples + static_cast<std::size_t>(i) * c, c);
                // Frames of the recording carry their output position; the silence from flush()
                // has none and passes nullopt.
                m_chain.process(
                    frame, first ? std::optional<std::int64_t>(*first + i) : std::nullopt, after);
                // Clamping comes after the chain, so compressor, tape and limiter still see
                // samples beyond full scale and can bring them down.
                if (m_integer)
                    for (float &x : frame)
                        clampSample(x);
            }
        }
        std::int64_t kept = frames;
        float *start = samples;
        // The chain's first m_latency frames are only its delay filling up, so they are cut here,
        // over several blocks if need be. With a latency of 100 and blocks of 4096, the first
        // block writes 3996 frames and later ones 4096; flush() then pushes out the missing 100,
        // and the file has the length of the input.
        const std::int64_t dropped = std::min(m_pending, kept);
        m_pending -= dropped;
        kept -= dropped;
        start += static_cast<std::size_t>(dropped) * c;
        if (kept > 0)
            m_output.write(start, kept);
    }

    // Pushes the latency's worth of silence so the delayed end comes out.
    void flush(std::vector<float> &block, std::int64_t blockFrames, bool gainAfter)
    {
        std::int64_t remaining = m_latency;
        while (remaining > 0) {
            const std::int64_t n = std::min(remaining, blockFrames);
            // `block` must hold blockFrames times the channel count. It is refilled on each round
            // because run() works in place and leaves processed samples in it.
            std::fill_n(block.begin(), static_cast<std::size_t>(n) * m_channels, 0.0f);
            run(block.data(), n, std::nullopt, gainAfter || hasDynamics());
            remaining -= n;
        }
    }

private:
    RenderOutput &m_output;
    std::size_t m_channels;
    bool m_integer;
    ProcessingChain m_chain;
    std::int64_t m_latency = 0;
    std::int64_t m_pending = 0;
};

AudioFileWriter createOutput(const Job &job, const QString &temporaryPath)
{
    try {
        return AudioFileWriter::create(temporaryPath, job.output.settings);
    } catch (const AudioFileError &) {
        // The error names the destination, since the temporary path would mean nothing to the
        // user.
        throw Error::unwritable(job.destination);
    }
}

double outputRateOf(const Job &job)
{
    // Must agree with the rate given to outputSettings() in render(), because the limiter, markers
    // and loop points are computed from this one.
    return job.cardFormat ? kCardRate : std::min(job.rate, kMostRate);
}

std::unique_ptr<RenderOutput> makeOutput(const Job &job, AudioFileWriter &file, std::int64_t frames)
{
    std::optional<PeakLimiter> safety;
    // This limiter belongs to RenderOutput and is set up for the output rate, unlike the one in
    // the processing chain, which runs at the source rate.
    if (job.recipe.limit)
        safety =
            PeakLimiter::outputLimiter(static_cast<std::size_t>(job.channels), outputRateOf(job),
                                       PeakLimiter::recipeCeiling(job.recipe));
    return std::make_unique<RenderOutput>(file, job.rate, job.cardFormat, frames, job.dither,
                                          std::move(safety),
                                          outputLoopOf(job.recipe, job.rangeLength, job.rate));
}

void finishOutput(const Job &job, RenderOutput &output, AudioFileWriter &file,
                  const QString &temporaryPath, const std::stop_token &stop)
{
    // The order matters: finish() comes while the writer is still open, and the chunks are written
    // through the path, so the file must be closed by then. Stopping here still leaves the
    // destination alone, as only the temporary file has been written.
    output.finish();
    file.close();
    throwIfStopped(stop);
    const double outRate = outputRateOf(job);
    // Markers and loop are placed anew at the output's length and rate, since frame numbers of the
    // source would be wrong after a rate conversion. The count comes from the trimmed range, so a
    // kept effect tail does not stretch their positions.
    const std::int64_t count =
        RenderOutput::outputFrameCount(job.rangeLength, job.cardFormat, job.rate);
    auto markers = SampleProcessing::markerFrames(job.recipe.slices, count, outRate);
    const auto sampler = job.recipe.loopFrames(count, outRate);
    if (!markers.empty() || sampler)
        WavCueChunk::writeChunks(std::move(markers), sampler, temporaryPath);
}

void writeDirect(const Job &job, AudioFile &source, AudioBuffer &buffer, const FramePlan &plan,
                 RenderProgress &progress, const std::stop_token &stop,
                 const QString &temporaryPath)
{
    AudioFileWriter file = createOutput(job, temporaryPath);
    std::unique_ptr<RenderOutput> output = makeOutput(job, file, job.rangeLength);
    Stages stages(job, *output);
    // The warm-up has to run before the first block enters the chain. It may move the read
    // position of the source, which does no harm as every block below seeks first.
    if (job.recipe.leadIn)
        stages.chain().warmUp(SampleProcessor::LeadInSource::of(source), job.recipe, plan, 0);

    const auto c = static_cast<std::size_t>(job.channels);
    const bool gainAfter = plan.outputAfterCompressor;
    std::int64_t consumed = 0;
    std::size_t cursor = 0;
    for (const GainSegment &segment : plan.segments) {
        const std::int64_t length = segment.endFrame - segment.startFrame;
        const std::int64_t sourceStart =
            segmentSourceStart(segment, plan.startFrame, plan.lengthFrames, plan.reverse);
        // Two reversals cancel out: a reversed segment in a reversed recipe plays forwards. Only
        // when exactly one is set are the frames read from the end.
        const bool backwards = segment.reverse != plan.reverse;
        std::int64_t done = 0;
        while (done < length) {
            throwIfStopped(stop);
            const std::int64_t n = std::min(length - done, kReadBlock);
            // A backwards segment takes its blocks from the far end and then flips the frames
            // within each. For 100,000 frames the blocks start at offsets 67,232, 34,464, 1,696
            // and 0, the last one with 1,696 frames.
            source.seek(backwards ? sourceStart + length - done - n : sourceStart + done);
            readFrames(source, buffer, n);
            if (buffer.frameLength < n)
                throw Error::incompleteRead(static_cast<quint32>(job.rangeLength),
                                            static_cast<quint32>(consumed));
            float *samples = buffer.samples.data();
            if (backwards && n >= 2) {
                // Whole frames change places, not single samples, so the channels keep their
                // order.
                for (std::int64_t i = 0, j = n - 1; i < j; ++i, --j)
                    std::swap_ranges(samples + static_cast<std::size_t>(i) * c,
                                     samples + static_cast<std::size_t>(i + 1) * c,
                                     samples + static_cast<std::size_t>(j) * c);
            }
            const std::int64_t first = segment.startFrame + done;
            for (std::int64_t i = 0; i < n; ++i) {
                // The gain is looked up by output frame, after any flip, so fades follow what is
                // heard and not the order in the source. `cursor` lives across blocks and
                // segments.
                const float g = plan.gain(first + i, cursor);
                float *frame = samples + static_cast<std::size_t>(i) * c;
                for (std::size_t ch = 0; ch < c; ++ch) {
                    frame[ch] *= g;
                    if (plan.clip)
                        clampSample(frame[ch]);
                }
            }
            stages.run(samples, n, first, gainAfter);
            done += n;
            consumed += n;
            progress.report(static_cast<double>(consumed) / static_cast<double>(job.rangeLength));
        }
    }
    // The chain still holds the last `latency` frames, which only more input can push out. Without
    // latency, the check catches segments whose lengths do not add up to the range.
    if (stages.latency() > 0)
        stages.flush(buffer.samples, buffer.frameCapacity, gainAfter);
    else if (consumed != job.rangeLength)
        throw Error::incompleteRead(static_cast<quint32>(job.rangeLength),
                                    static_cast<quint32>(consumed));
    finishOutput(job, *output, file, temporaryPath, stop);
}

constexpr std::int64_t kPassBlock = 4096;
constexpr float kQuietThreshold = 1.6e-5f;

// The second pass: the stages after the frame gain over the effect pass's file.
void writeAfterEffects(const Job &job, const QString &passPath, std::int64_t passLength,
                       RenderProgress &progress, const std::stop_token &stop,
                       const QString &temporaryPath)
{
    AudioFile pass = openAudioFileForReading(passPath);
    // The pass file can be longer than passLength, because silence at the end of a rendered tail
    // stays in the file and is left out here.
    const std::int64_t toRead = std::min<std::int64_t>(passLength, pass.length());
    AudioFileWriter file = createOutput(job, temporaryPath);
    std::optional<AudioBuffer> buffer;
    try {
        buffer.emplace(job.channels, kPassBlock);
    } catch (const std::bad_alloc &) {
        throw Error::bufferAlloc();
    }
    std::unique_ptr<RenderOutput> output = makeOutput(job, file, toRead);
    Stages stages(job, *output);
    std::int64_t position = 0;
    while (position < toRead) {
        throwIfStopped(stop);
        readFrames(pass, *buffer, std::min(kPassBlock, toRead - position));
        const std::int64_t n = buffer->frameLength;
        if (n <= 0)
            break;
        // The gain is always applied in this pass, since the effect pass ran with gainDB at 0.
        stages.run(buffer->samples.data(), n, position, true);
        position += n;
        // The effect pass reports the first half of the progress, and this one the second.
        progress.report(0.5 + 0.5 * static_cast<double>(position) /
                                  static_cast<double>(std::max<std::int64_t>(toRead, 1)));
    }
    if (stages.latency() > 0)
        stages.flush(buffer->samples, buffer->frameCapacity, true);
    finishOutput(job, *output, file, temporaryPath, stop);
}

// The inserts over the whole trimmed range into a float CAF file, then the second pass into the
// destination. Without a destination (a measurement) the pass only feeds `probe`.
void renderWithEffects(AudioFile &source, const Job &job, std::int64_t sourceFrames,
                       bool withDestination, SlotLoudness *probe, RenderProgress &progress,
                       const std::stop_token &stop)
{
    EffectChain::Made made = EffectChain::make(job.recipe.activeEffects(), job.rate,
                                               static_cast<std::size_t>(kPassBlock));
    EffectChain &chain = *made.chain;
    if (!made.missing.empty()) {
        // This exit lies before the try block, so the units have to be released here; the handler
        // below does not cover it.
        chain.uninitializeUnits();
        QStringList names;
        for (const SampleEffect &effect : made.missing)
            names.append(QString::fromStdString(effect.name));
        throw Error::effectsMissing(names);
    }
    if (probe)
        probe->attach(chain);
    // Declared outside the try block so that the handler can delete the file. The writer is local
    // to the block, so unwinding has already destroyed it by then.
    QString passPath;
    try {
        throwIfStopped(stop);
        SampleProcessing passRecipe = job.recipe;
        // Gain, limiter, compressor and tape belong after the inserts. They are cleared in this
        // copy alone; job.recipe keeps them for the second pass, and leaving them here would apply
        // them twice.
        passRecipe.gainDB = 0;
        passRecipe.limit = false;
        passRecipe.compressor.reset();
        passRecipe.tape.reset();
        std::optional<AudioBuffer> buffer;
        try {
            buffer.emplace(job.channels, kPassBlock);
        } catch (const std::bad_alloc &) {
            throw Error::bufferAlloc();
        }
        const auto segments = gainSegments(passRecipe, job.rangeLength, job.rate);
        // Finding peaks means an extra read of the source, so it happens only when the recipe or
        // one of its segments normalizes.
        const bool measure = passRecipe.normalize || std::any_of(segments.begin(), segments.end(),
                                                                 [](const GainSegment &segment) {
                                                                     return segment.normalize;
                                                                 });
        const Peaks peaks = measure ? filePeaks(segments, source, *buffer, job.rangeFirst,
                                                job.rangeLength, passRecipe.reverse, stop)
                                    : Peaks::none();
        // Clipping is off because the pass file is float: samples beyond full scale reach the
        // inserts and the second pass unharmed.
        const FramePlan plan = FramePlan::make(passRecipe, sourceFrames, peaks, false, job.rate);
        std::int64_t passLength = job.rangeLength;
        std::optional<AudioFileWriter> passFile;
        if (withDestination) {
            passPath = QDir(FileOps::privateTemporaryFolder())
                           .filePath(QStringLiteral("quillo-fx-") +
                                     QUuid::createUuid().toString(QUuid::WithoutBraces) +
                                     QStringLiteral(".caf"));
            passFile.emplace(AudioFileWriter::create(
                passPath, {AudioFileSettings::Container::caf, job.rate, job.channels, 32, true}));
        }

        const auto c = static_cast<std::size_t>(job.channels);
        std::int64_t latencyLeft = chain.latencyFrames();
        std::int64_t framesRead = 0;
        std::int64_t framesWritten = 0;
        std::int64_t lastLoud = -1;
        // Renders `frames` of the chain's buffers, drops the latency, feeds the probe and writes;
        // returns the frames produced.
        const auto renderChain = [&](std::int64_t frames) {
            if (!chain.render(frames))
                throw Error::effectsFailed();
            if (chain.lastRenderHadInvalidSamples)
                throw Error::effectsInvalidOutput();
            // With a latency of 512, the first block of 4096 yields 3584 frames, taken from index
            // 512 of the chain's buffers. A latency above the block size uses up whole blocks that
            // produce nothing.
            const std::int64_t skip = std::min(latencyLeft, frames);
            latencyLeft -= skip;
            const std::int64_t produced = frames - skip;
            if (probe)
                probe->addOutput(chain, skip, produced);
            // The result overwrites the same buffer the source was read into. The caller must
            // therefore have copied its input to the chain's left and right before this runs.
            float *samples = buffer->samples.data();
            for (std::int64_t i = 0; i < produced; ++i) {
                const auto from = static_cast<std::size_t>(skip + i);
                float *frame = samples + static_cast<std::size_t>(i) * c;
                if (c == 1) {
                    // A mono file feeds both sides of the chain and gets their average back. Files
                    // with more than two channels keep the chain's pair in the first two, and the
                    // others become silent.
                    frame[0] = (chain.left[from] + chain.right[from]) * 0.5f;
                } else {
                    frame[0] = chain.left[from];
                    frame[1] = chain.right[from];
                    std::fill(frame + 2, frame + c, 0.0f);
                }
                for (std::size_t ch = 0; ch < std::min<std::size_t>(c, 2); ++ch)
                    if (std::fabs(frame[ch]) >= kQuietThreshold)
                        lastLoud = framesWritten + i;
            }
            buffer->frameLength = produced;
            if (produced > 0 && passFile)
                passFile->write(samples, produced);
            framesWritten += produced;
            return produced;
        };
        const auto renderSilence = [&](std::int64_t frames) {
            std::fill_n(chain.left.begin(), frames, 0.0f);
            std::fill_n(chain.right.begin(), frames, 0.0f);
            return renderChain(frames);
        };

        std::size_t cursor = 0;
        for (const GainSegment &segment : plan.segments) {
            const std::int64_t length = segment.endFrame - segment.startFrame;
            const std::int64_t sourceStart =
                segmentSourceStart(segment, job.rangeFirst, job.rangeLength, passRecipe.reverse);
            const bool backwards = segment.reverse != passRecipe.reverse;
            std::int64_t remaining = length;
            while (remaining > 0) {
                throwIfStopped(stop);
                const std::int64_t block = std::min(remaining, kPassBlock);
                // `remaining` counts down, so a backwards segment starts with its last block and
                // moves towards sourceStart, as in writeDirect().
                source.seek(backwards ? sourceStart + (remaining - block)
                                      : sourceStart + (length - remaining));
                readFrames(source, *buffer, block);
                if (buffer->frameLength != block)
                    throw Error::incompleteRead(static_cast<quint32>(job.rangeLength),
                                                static_cast<quint32>(framesRead));
                float *samples = buffer->samples.data();
                if (backwards && block >= 2)
                    for (std::int64_t i = 0, j = block - 1; i < j; ++i, --j)
                        std::swap_ranges(samples + static_cast<std::size_t>(i) * c,
                                         samples + static_cast<std::size_t>(i + 1) * c,
                                         samples + static_cast<std::size_t>(j) * c);
                for (std::int64_t i = 0; i < block; ++i) {
                    const float g = plan.gain(framesRead + i, cursor);
                    float *frame = samples + static_cast<std::size_t>(i) * c;
                    for (std::size_t ch = 0; ch < c; ++ch)
                        frame[ch] *= g;
                    chain.left[static_cast<std::size_t>(i)] = frame[0];
                    chain.right[static_cast<std::size_t>(i)] = frame[c > 1 ? 1 : 0];
                }
                renderChain(block);
                framesRead += block;
                remaining -= block;
                progress.report(static_cast<double>(framesRead) / 2 /
                                static_cast<double>(job.rangeLength));
            }
        }
        if (framesRead != job.rangeLength)
            throw Error::incompleteRead(static_cast<quint32>(job.rangeLength),
                                        static_cast<quint32>(framesRead));
        // Silence pushes out the end that the latency held back. Adding latencyLeft covers ranges
        // shorter than the latency: with 100 frames and a latency of 300, the loop above wrote
        // nothing and dropped 100, so 300 silent frames lose 200 more and yield the 100 needed.
        while (framesWritten < job.rangeLength)
            renderSilence(std::min(job.rangeLength - framesWritten + latencyLeft, kPassBlock));

        if (job.recipe.effectTail) {
            // The tail runs for at least the length the chain reports and then until a full second
            // was quiet, but for no more than ten seconds. At 48 kHz that means 480,000 frames at
            // most, and twelve quiet blocks of 4096 in a row to stop early.
            const auto longest = static_cast<std::int64_t>(job.rate * 10);
            const auto quietRun = static_cast<std::int64_t>(job.rate);
            const std::int64_t tail =
                std::min(EffectChain::tailFrameCount(chain.tailSeconds(), job.rate, 10), longest);
            std::int64_t rendered = 0;
            std::int64_t quiet = 0;
            while (rendered < longest) {
                if (rendered >= tail && quiet >= quietRun)
                    break;
                throwIfStopped(stop);
                const std::int64_t produced =
                    renderSilence(std::min(longest - rendered, kPassBlock));
                const std::size_t count = static_cast<std::size_t>(produced) * c;
                float peak = 0;
                // renderSilence() has left the new output in the buffer, and only the first two
                // channels can carry sound.
                for (std::size_t i = 0; i < count; ++i)
                    if (i % c < 2)
                        peak = std::max(peak, std::fabs(buffer->samples[i]));
                quiet = peak < kQuietThreshold ? quiet + produced : 0;
                rendered += produced;
            }
            // Cuts the silence behind the last loud frame, but never into the trimmed range
            // itself, even when that ends quietly.
            passLength = std::max(job.rangeLength, lastLoud + 1);
        }

        if (!withDestination) {
            chain.uninitializeUnits();
            return;
        }
        // Closed first, since the second pass opens the same file for reading.
        passFile->close();
        AtomicFileExport::exportFile(
            job.source, job.destination,
            [&](const QString &temporaryPath) {
                writeAfterEffects(job, passPath, passLength, progress, stop, temporaryPath);
            },
            stop);
    } catch (...) {
        // Empty when the failure came before the file was named, or in a measurement, which has
        // none.
        if (!passPath.isEmpty())
            FileOps::removeItemIgnoringErrors(passPath);
        chain.uninitializeUnits();
        throw;
    }
    FileOps::removeItemIgnoringErrors(passPath);
    chain.uninitializeUnits();
}

// Opens the source and settles what every route needs; throws the render's errors.
struct Prepared {
    std::optional<AudioFile> file;
    Job job;
    std::int64_t frames = 0;
    double duration = 0;
};

Prepared prepare(const QString &source, const SampleProcessing &recipe)
{
    Prepared p;
    try {
        p.file.emplace(openAudioFileForReading(source));
    } catch (const AudioFileError &) {
        throw Error::unreadable(source);
    }
    p.job.source = source;
    p.job.recipe = recipe;
    p.job.rate = p.file->format().sampleRate;
    p.job.channels = p.file->format().channelCount;
    p.frames = readableLength(*p.file);
    // The duration is for the text of rangeInvalid; a rate of 0 must not divide.
    p.duration = p.job.rate > 0 ? static_cast<double>(p.frames) / p.job.rate : 0;
    return p;
}

} // namespace

OutputSettings outputSettings(const AudioFileFormat &source, int channelCount, double sampleRate)
{
    OutputSettings result;
    // Starts from 16-bit integer WAV and changes it only for PCM sources with a depth listed
    // below. A 24-bit source stays 24-bit and a 32-bit float one stays float, while a compressed
    // or 20-bit source becomes 16-bit.
    result.settings = {AudioFileSettings::Container::wav, sampleRate, channelCount, 16, false};
    if (source.encoding == AudioEncoding::lpcm && source.bitDepth) {
        const int bits = *source.bitDepth;
        if (source.isFloat && (bits == 32 || bits == 64)) {
            result.settings.bitDepth = bits;
            result.settings.isFloat = true;
        } else if (!source.isFloat && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) {
            result.settings.bitDepth = bits;
        }
    }
    result.integerOutput = !result.settings.isFloat;
    result.bitsPerSample = result.settings.bitDepth;
    return result;
}

void render(const QString &source, bool cardFormat, const SampleProcessing &recipe, bool dither,
            const QString &destination, RenderProgress &progress, std::stop_token stop)
{
    throwIfStopped(stop);
    // Lives until render() returns, so it covers the peak search and both passes.
    const FlushDenormals flush;
    Prepared prepared = prepare(source, recipe);
    Job &job = prepared.job;
    AudioFile &file = *prepared.file;
    job.destination = destination;
    job.cardFormat = cardFormat;
    if (cardFormat && job.channels > 2)
        throw Error::unsupportedChannels(job.channels);
    const auto window = recipe.trimWindow(prepared.frames, job.rate);
    if (!window || window->second > kMostRangeFrames)
        throw Error::rangeInvalid(recipe.trim.lower, recipe.trim.upper, prepared.duration);
    job.rangeFirst = window->first;
    job.rangeLength = window->second;
    job.output = cardFormat
                     ? OutputSettings{RenderOutput::pcm16Settings(job.channels), true, 16}
                     : outputSettings(file.format(), job.channels, std::min(job.rate, kMostRate));
    // Dither is for 16-bit integer output; the request is ignored for other depths and for float.
    job.dither = dither && job.output.integerOutput && job.output.bitsPerSample == 16;

    if (!recipe.activeEffects().empty()) {
        renderWithEffects(file, job, prepared.frames, true, nullptr, progress, stop);
        return;
    }

    std::optional<AudioBuffer> buffer;
    try {
        buffer.emplace(job.channels, kReadBlock);
    } catch (const std::bad_alloc &) {
        throw Error::bufferAlloc();
    }
    const auto segments = gainSegments(recipe, job.rangeLength, job.rate);
    const bool measure = recipe.normalize ||
                         std::any_of(segments.begin(), segments.end(),
                                     [](const GainSegment &segment) { return segment.normalize; });
    const Peaks peaks = measure ? filePeaks(segments, file, *buffer, job.rangeFirst,
                                            job.rangeLength, recipe.reverse, stop)
                                : Peaks::none();
    // Samples may be clamped right after the gain only when no later stage could still lower them.
    // Otherwise Stages::run() clamps behind the chain.
    const bool clip =
        job.output.integerOutput && !recipe.limit && !recipe.compressor && !recipe.tape;
    const FramePlan plan = FramePlan::make(recipe, prepared.frames, peaks, clip, job.rate);
    // Everything that can be settled without the output, such as the peaks, is done by now, so a
    // failure there comes before any file is made.
    AtomicFileExport::exportFile(
        source, destination,
        [&](const QString &temporaryPath) {
            writeDirect(job, file, *buffer, plan, progress, stop, temporaryPath);
        },
        stop);
}

namespace {

// Runs a measuring effect pass over the recipe cut after insert `index`; false when there is
// nothing to measure.
bool measureInsert(const QString &source, SampleProcessing recipe, int index, bool loudness,
                   std::optional<SlotLoudness> &probe, const std::stop_token &stop)
{
    if (index < 0 || static_cast<std::size_t>(index) >= recipe.effects.size() ||
        recipe.effects[static_cast<std::size_t>(index)].bypass)
        return false;
    // The cut has to come before prepare(), which copies the recipe into the job. Inserts behind
    // `index` cannot change the measurement, so they are not run.
    recipe.effects.resize(static_cast<std::size_t>(index) + 1);
    recipe.effectTail = false;
    if (loudness)
        recipe.effects.back().outputGainDB = 0;
    throwIfStopped(stop);
    const FlushDenormals flush;
    Prepared prepared = prepare(source, recipe);
    const auto window = recipe.trimWindow(prepared.frames, prepared.job.rate);
    if (!window)
        return false;
    prepared.job.rangeFirst = window->first;
    prepared.job.rangeLength = window->second;
    probe.emplace(window->second, prepared.job.rate);
    RenderProgress silent;
    renderWithEffects(*prepared.file, prepared.job, prepared.frames, false, &*probe, silent, stop);
    return true;
}

} // namespace

std::pair<double, double> measureInsertLoudness(const QString &source,
                                                const SampleProcessing &recipe, int index,
                                                std::stop_token stop)
{
    std::optional<SlotLoudness> probe;
    if (!measureInsert(source, recipe, index, true, probe, stop))
        return {0, 0};
    return probe->meanPowers();
}

float measureInsertInputPeak(const QString &source, const SampleProcessing &recipe, int index,
                             std::stop_token stop)
{
    std::optional<SlotLoudness> probe;
    // Passing false leaves the insert's output gain as set, since only the signal going in is of
    // interest.
    if (!measureInsert(source, recipe, index, false, probe, stop))
        return 0;
    return probe->inputPeak();
}

} // namespace SampleProcessor
} // namespace quillo
