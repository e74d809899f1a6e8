// Trim, fades, gain and dynamics of the sample editor's view model.
#include "editor/EditorViewportMath.h"
#include "editor/Log.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ZeroCrossingSnap.h"
#include "samples/SampleAnalyzer.h"
#include "samples/dsp/DynamicsTuning.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace quillo {
namespace {

using EditorViewportMath::clamped;

// A trim edge's snap read: nothing when a newer request of the edge came first, else the
// window's frames (none when the file could not be read).
struct EdgeRead {
    bool superseded = false;
    std::optional<SampleAnalyzer::FrameRange> frames;
};

} // namespace

// Mirrors a time around the file's length when the sample is reversed. The mapping is its own
// inverse, so it also turns source time into display time: in a 10 s file, 3 becomes 7 and 7
// becomes 3.
double SampleEditorViewModel::sourceSeconds(double displaySeconds) const
{
    if (!m_recipe->processing().reverse)
        return displaySeconds;
    const double duration = m_loader->durationSeconds();
    return duration - displaySeconds;
}

// A reversed sample shows its upper trim edge first. In a 10 s file trimmed to 2..7, the displayed
// start is 2 forwards and 10 - 7 = 3 reversed.
double SampleEditorViewModel::displayTrimStart() const
{
    return m_recipe->processing().reverse ? sourceSeconds(m_recipe->processing().trim.upper)
                                          : m_recipe->processing().trim.lower;
}

double SampleEditorViewModel::displayTrimEnd() const
{
    return displayTrimStart() +
           std::max(m_recipe->processing().trim.upper - m_recipe->processing().trim.lower, 0.0);
}

// Moves the displayed start or end to a source time, directly when there is no snap window and
// otherwise after a worker has read the window's frames. Callers must not count on the new trim
// being in place on return.
void SampleEditorViewModel::setTrimBound(bool start, double seconds, bool fromCurrent)
{
    // While reversed, the displayed start is the upper source edge: start = true with reverse =
    // true gives lower = false.
    const bool lower = start != m_recipe->processing().reverse;
    const double present =
        lower ? m_recipe->processing().trim.lower : m_recipe->processing().trim.upper;
    const std::size_t edge = lower ? 0 : 1;
    // Counted up even if no read follows, so that an edge applied directly also makes an earlier
    // pending read stale. Each edge has its own counter, so moving one does not cancel the other's
    // read.
    const std::uint64_t generation = ++m_snapGeneration[edge];
    const double rate = m_loader->sampleRate();
    const std::optional<ZeroCrossingSnap::Window> window =
        m_snapToZero
            ? ZeroCrossingSnap::window(seconds,
                                       fromCurrent ? std::optional<double>(present) : std::nullopt,
                                       rate, m_loader->frameCount())
            : std::nullopt;
    if (!window) {
        setTrimEdge(lower, seconds);
        return;
    }
    const std::shared_ptr<ZeroCrossingSnap::Reader> reader = snapReader();
    // Must be stored before the job starts, or the job would find an older number and skip its own
    // read. Relaxed order is enough because only the number itself is compared.
    reader->wanted[edge].store(generation, std::memory_order_relaxed);
    const bool reverse = m_recipe->processing().reverse;
    // The job works on copies and on the shared reader, which its own pointer keeps alive. The
    // recipe and the members are used only in the second callback.
    m_workers.run(
        [reader, window = *window, edge, generation](std::stop_token) {
            // A drag asks on every movement: only the newest request of the edge reads.
            if (reader->wanted[edge].load(std::memory_order_relaxed) != generation)
                return EdgeRead{true, std::nullopt};
            return EdgeRead{false, reader->read(window)};
        },
        [this, window = *window, edge, generation, lower, present, reverse](const EdgeRead &read) {
            const SampleProcessing &now = m_recipe->processing();
            // A flipped direction or an edge moved by other means would otherwise be overwritten
            // by an old result. Comparing the doubles exactly works because present is a copy of
            // the same field.
            if (read.superseded || m_snapGeneration[edge] != generation || now.reverse != reverse ||
                (lower ? now.trim.lower : now.trim.upper) != present)
                return;
            // Without frames or without a crossing, best is empty and the edge goes to the
            // window's own time, so the request still takes effect.
            const std::optional<std::int64_t> best =
                read.frames ? ZeroCrossingSnap::bestCrossing(window, *read.frames) : std::nullopt;
            setTrimEdge(lower, snapLanded(window.seconds, window.centre, window.rate, best));
        });
}

// Reads the other edge at the moment of the call, so a late snap result keeps a change made to
// that edge in the meantime.
void SampleEditorViewModel::setTrimEdge(bool lower, double seconds)
{
    if (lower)
        setTrimRange(seconds, m_recipe->processing().trim.upper);
    else
        setTrimRange(m_recipe->processing().trim.lower, seconds);
}

void SampleEditorViewModel::setTrimStart(double sourceSeconds, bool fromCurrent)
{
    setTrimBound(true, sourceSeconds, fromCurrent);
}

void SampleEditorViewModel::setTrimEnd(double sourceSeconds, bool fromCurrent)
{
    setTrimBound(false, sourceSeconds, fromCurrent);
}

void SampleEditorViewModel::setTrimRange(double lower, double upper)
{
    const double duration = m_loader->durationSeconds();
    // Written as a negation so that a NaN duration is refused as well as zero.
    if (!(duration > 0))
        return;
    double a = clamped(lower, 0, duration);
    double b = clamped(upper, 0, duration);
    if (b < a)
        std::swap(a, b);
    // The end grows first, and the start gives way at the end of the file. In a 10 s file, 4..4
    // becomes 4..4.001 and 10..10 becomes 9.999..10. A file shorter than 1 ms is taken whole.
    if (b - a < 0.001) {
        b = std::min(a + 0.001, duration);
        a = std::max(b - 0.001, 0.0);
    }
    mutateProcessing([a, b](SampleProcessing &recipe) {
        // Markers and the loop region stay on the same audio: they move with the displayed
        // trim start.
        const double shift = recipe.reverse ? b - recipe.trim.upper : recipe.trim.lower - a;
        const double length = b - a;
        for (SampleSlice &slice : recipe.slices)
            slice.position += shift;
        // Markers outside the new trim are removed, not hidden, so widening the trim again does
        // not restore them here. One exactly at the new end goes too, as the range is half open.
        std::erase_if(recipe.slices, [length](const SampleSlice &slice) {
            return !(slice.position >= 0 && slice.position < length);
        });
        std::stable_sort(
            recipe.slices.begin(), recipe.slices.end(),
            [](const SampleSlice &x, const SampleSlice &y) { return x.position < y.position; });
        if (recipe.loopRegion) {
            recipe.loopRegion->start += shift;
            recipe.loopRegion->end += shift;
        }
        // Assigned last because the shift above is worked out from the old trim.
        recipe.trim = {a, b};
    });
}

// Turns the chosen frame into seconds, for example frame 22050 at 44100 Hz into 0.5 s. Without a
// frame the given time passes through and no hint appears.
double SampleEditorViewModel::snapLanded(double seconds, std::int64_t centre, double rate,
                                         std::optional<std::int64_t> best)
{
    if (!best)
        return seconds;
    const double result = static_cast<double>(*best) / rate;
    // A crossing on the window's centre frame gets no hint. The hint takes display time, hence the
    // mirroring.
    if (*best != centre)
        showSnapHint(sourceSeconds(result));
    return result;
}

// Creates the reader on first use and then hands out the same one. Requests have to share it,
// since a newer one overtakes an older one through its wanted numbers.
const std::shared_ptr<ZeroCrossingSnap::Reader> &SampleEditorViewModel::snapReader()
{
    if (!m_snapReader)
        m_snapReader = std::make_shared<ZeroCrossingSnap::Reader>(m_sourcePath);
    return m_snapReader;
}

void SampleEditorViewModel::showSnapHint(double displaySeconds)
{
    // The token sets apart two hints at the same position. Without it, the timer of the first
    // would clear the second when a snap repeats there while the hint is still shown.
    const SnapHint hint{displaySeconds, m_snapHint ? m_snapHint->token + 1 : 1};
    m_snapHint = hint;
    Q_EMIT snapHintChanged();
    m_clock.callAfter(std::chrono::duration_cast<Clock::Duration>(
                          std::chrono::duration<double>(kSnapHintSeconds)),
                      this, [this, hint] {
                          if (m_snapHint != hint)
                              return;
                          m_snapHint.reset();
                          Q_EMIT snapHintChanged();
                      });
}

// Returns false and changes nothing without a playhead. True means that the move was requested;
// with snapping the edge may land later.
bool SampleEditorViewModel::setTrimStartAtCursor()
{
    const auto cursor = playheadSourceSeconds();
    if (!cursor)
        return false;
    setTrimStart(*cursor, false);
    m_selection->setLastTouched(TouchPoint::trimStart());
    m_selection->focusTrim();
    return true;
}

bool SampleEditorViewModel::setTrimEndAtCursor()
{
    const auto cursor = playheadSourceSeconds();
    if (!cursor)
        return false;
    setTrimEnd(*cursor, false);
    m_selection->setLastTouched(TouchPoint::trimEnd());
    m_selection->focusTrim();
    return true;
}

// Compares display times and converts only for the setter. A tie goes to the start: with edges at
// 2 and 8, a time of 5 moves the start and 6 moves the end.
void SampleEditorViewModel::setNearestTrimEdge(double displaySeconds)
{
    const double start = displayTrimStart();
    const double end = displayTrimEnd();
    if (std::abs(displaySeconds - start) <= std::abs(displaySeconds - end)) {
        setTrimStart(sourceSeconds(displaySeconds), false);
        m_selection->setLastTouched(TouchPoint::trimStart());
    } else {
        setTrimEnd(sourceSeconds(displaySeconds), false);
        m_selection->setLastTouched(TouchPoint::trimEnd());
    }
    m_selection->focusTrim();
}

double SampleEditorViewModel::nudgeStep() const
{
    if (!m_loader->metadata())
        return 0;
    // One 256th of the time on screen: 10 s at zoom 4 shows 2.5 s and gives about 9.8 ms. Below, a
    // known rate keeps the step from falling under one frame at deep zoom.
    const double step = m_loader->durationSeconds() / m_viewport->zoom() / 256;
    const double rate = m_loader->sampleRate();
    return rate > 0 ? std::max(step, 1 / rate) : step;
}

// Finds the inner edge of a fade, where a fade-in ends or a fade-out begins. A key without a slice
// means the whole trimmed sample: a displayed start of 3, a length of 5 and a fade-out of 1 give
// 7.
std::optional<double> SampleEditorViewModel::fadeEdgeDisplaySeconds(const FadeZoneKey &key) const
{
    const double start = displayTrimStart();
    if (!key.slice) {
        const double length = m_recipe->processing().trim.upper - m_recipe->processing().trim.lower;
        return key.zone == FadeZone::fadeIn ? start + m_recipe->processing().fadeIn
                                            : start + length - m_recipe->processing().fadeOut;
    }
    const int index = *key.slice;
    // A key can outlive its slice, since trimming removes markers, so the index is checked against
    // the current list.
    if (index < 0 || index >= static_cast<int>(m_recipe->processing().slices.size()))
        return std::nullopt;
    const auto span = sliceSpan(index);
    if (!span)
        return std::nullopt;
    const SampleSlice &slice = m_recipe->processing().slices[static_cast<std::size_t>(index)];
    return key.zone == FadeZone::fadeIn ? start + span->first + slice.fadeIn
                                        : start + span->first + span->second - slice.fadeOut;
}

std::optional<double> SampleEditorViewModel::touchedDisplaySeconds() const
{
    const std::optional<TouchPoint> &touched = m_selection->lastTouched();
    if (!touched)
        return std::nullopt;
    switch (touched->kind) {
    case TouchPoint::Kind::marker: {
        const double start = displayTrimStart();
        for (const SampleSlice &slice : m_recipe->processing().slices) {
            // Markers are recognised by time, not by index, within half a millisecond of the
            // touched position. The marker's current time is returned, not the stored one.
            if (std::abs(start + slice.position - touched->displaySeconds) <= 0.0005)
                return start + slice.position;
        }
        return std::nullopt;
    }
    case TouchPoint::Kind::fade:
        return fadeEdgeDisplaySeconds(touched->fade);
    case TouchPoint::Kind::trimStart:
        return displayTrimStart();
    case TouchPoint::Kind::trimEnd:
        return displayTrimEnd();
    }
    return std::nullopt;
}

// --- Recipe fields ---

void SampleEditorViewModel::setFadeIn(double seconds)
{
    mutateProcessing([seconds](SampleProcessing &p) {
        const double length = std::max(p.trim.upper - p.trim.lower, 0.0);
        // The fade gets at most what the other fade leaves free: with a length of 4 and a fade-out
        // of 1, a request for 5 becomes 3. The fade-out is not shortened.
        p.fadeIn = std::min(std::max(seconds, 0.0), std::max(length - p.fadeOut, 0.0));
    });
}

void SampleEditorViewModel::setFadeOut(double seconds)
{
    mutateProcessing([seconds](SampleProcessing &p) {
        const double length = std::max(p.trim.upper - p.trim.lower, 0.0);
        p.fadeOut = std::min(std::max(seconds, 0.0), std::max(length - p.fadeIn, 0.0));
    });
}

void SampleEditorViewModel::setFadeInCurve(double curve)
{
    mutateProcessing([curve](SampleProcessing &p) { p.fadeInCurve = clamped(curve, -1, 1); });
}

void SampleEditorViewModel::setFadeOutCurve(double curve)
{
    mutateProcessing([curve](SampleProcessing &p) { p.fadeOutCurve = clamped(curve, -1, 1); });
}

void SampleEditorViewModel::setGainDB(double db)
{
    mutateProcessing([db](SampleProcessing &p) { p.gainDB = clamped(db, -24, 24); });
}

void SampleEditorViewModel::setInputGainDB(double db)
{
    mutateProcessing([db](SampleProcessing &p) { p.inputGainDB = clamped(db, -24, 24); });
}

void SampleEditorViewModel::setNormalize(bool on)
{
    mutateProcessing([on](SampleProcessing &p) { p.normalize = on; });
}

// Only the flag changes here. The trim stays in source time and the display functions mirror it,
// while a snap read begun in the other direction is dropped when it returns.
void SampleEditorViewModel::setReverse(bool on)
{
    mutateProcessing([on](SampleProcessing &p) { p.reverse = on; });
}

void SampleEditorViewModel::setLoopWholeSample(bool on)
{
    mutateProcessing([on](SampleProcessing &p) { p.loopWholeSample = on; });
}

void SampleEditorViewModel::setLimit(bool on)
{
    mutateProcessing([on](SampleProcessing &p) { p.limit = on; });
}

void SampleEditorViewModel::setLimiterCeilingDB(double db, double lowest, double highest)
{
    mutateProcessing(
        [=](SampleProcessing &p) { p.limiterCeilingDB = clamped(db, lowest, highest); });
}

void SampleEditorViewModel::setLimiterReleaseMS(double ms, double lowest, double highest)
{
    mutateProcessing([=](SampleProcessing &p) {
        p.limiterReleaseMS = clamped(ms, lowest, highest);
        // Choosing a time by hand ends automatic release. The setter for automatic release leaves
        // limiterReleaseMS in place, so the chosen time survives it.
        p.limiterAutoRelease.reset();
    });
}

void SampleEditorViewModel::setLimiterAutoRelease()
{
    mutateProcessing([](SampleProcessing &p) { p.limiterAutoRelease = true; });
}

void SampleEditorViewModel::setLimiterStyle(LimiterStyle style)
{
    mutateProcessing([style](SampleProcessing &p) {
        // The default style is stored as empty, so choosing it leaves the field as if it had never
        // been set. Several compressor and tape setters below treat their defaults the same way.
        p.limiterStyle =
            style == LimiterStyle::clean ? std::nullopt : std::optional<LimiterStyle>(style);
    });
}

// Does nothing while the compressor is off, and does not create one. The first check also avoids
// calling mutateProcessing without a change to make.
void SampleEditorViewModel::editCompressor(const std::function<void(CompressorSettings &)> &change)
{
    if (!m_recipe->processing().compressor)
        return;
    // The callback is captured by reference, which relies on mutateProcessing running it before
    // returning.
    mutateProcessing([&change](SampleProcessing &p) {
        if (p.compressor)
            change(*p.compressor);
    });
}

void SampleEditorViewModel::editTape(const std::function<void(TapeSettings &)> &change)
{
    if (!m_recipe->processing().tape)
        return;
    mutateProcessing([&change](SampleProcessing &p) {
        if (p.tape)
            change(*p.tape);
    });
}

void SampleEditorViewModel::setCompressorThresholdDB(double db)
{
    editCompressor([db](CompressorSettings &c) { c.thresholdDB = clamped(db, -60, 0); });
}

void SampleEditorViewModel::setCompressorRatio(double ratio)
{
    editCompressor([ratio](CompressorSettings &c) { c.ratio = clamped(ratio, 1, 20); });
}

void SampleEditorViewModel::setCompressorAttackMS(double ms)
{
    editCompressor([ms](CompressorSettings &c) { c.attackMS = clamped(ms, 0.1, 100); });
}

void SampleEditorViewModel::setCompressorReleaseMS(double ms)
{
    editCompressor([ms](CompressorSettings &c) { c.releaseMS = clamped(ms, 10, 1000); });
}

void SampleEditorViewModel::setCompressorKneeDB(double db)
{
    editCompressor([db](CompressorSettings &c) { c.kneeDB = clamped(db, 0, 12); });
}

// An empty value clears the field, while 0 is kept as a real setting, unlike the tape bias, where
// 0 is stored as empty.
void SampleEditorViewModel::setCompressorMakeupDB(std::optional<double> db)
{
    editCompressor([db](CompressorSettings &c) {
        c.makeupDB = db ? std::optional<double>(clamped(*db, 0, 24)) : std::nullopt;
    });
}

void SampleEditorViewModel::setCompressorHoldMS(std::optional<double> ms)
{
    editCompressor([ms](CompressorSettings &c) {
        c.holdMS = ms ? std::optional<double>(clamped(*ms, 0, 50)) : std::nullopt;
    });
}

void SampleEditorViewModel::setCompressorSidechainHPFHz(std::optional<double> hz)
{
    editCompressor([hz](CompressorSettings &c) {
        c.sidechainHPFHz = hz ? std::optional<double>(clamped(*hz, 30, 300)) : std::nullopt;
    });
}

void SampleEditorViewModel::setCompressorMix(double mix)
{
    editCompressor([mix](CompressorSettings &c) {
        c.mix = mix == 1.0 ? std::nullopt : std::optional<double>(mix);
    });
}

void SampleEditorViewModel::setCompressorBusRelease(CompressorBusRelease release)
{
    editCompressor([release](CompressorSettings &c) {
        c.busRelease = release == CompressorBusRelease::automatic
                           ? std::nullopt
                           : std::optional<CompressorBusRelease>(release);
    });
}

// The attack follows the style as long as it equals the old style's default: 10 ms under clean
// becomes 30 ms under bus, while a chosen 12 ms stays.
void SampleEditorViewModel::setCompressorStyle(CompressorStyle style)
{
    editCompressor([style](CompressorSettings &c) {
        const auto defaultAttack = [](std::optional<CompressorStyle> s) {
            return s == CompressorStyle::bus ? 30.0 : 10.0;
        };
        // Has to run before c.style is replaced, since it needs the old style. An empty style
        // stands for clean and yields 10.
        if (c.attackMS == defaultAttack(c.style))
            c.attackMS = defaultAttack(style);
        c.style =
            style == CompressorStyle::clean ? std::nullopt : std::optional<CompressorStyle>(style);
    });
}

void SampleEditorViewModel::setTapeDriveDB(double db)
{
    editTape([db](TapeSettings &t) { t.driveDB = clamped(db, 0, 24); });
}

void SampleEditorViewModel::setTapeTone(double tone)
{
    editTape([tone](TapeSettings &t) { t.tone = clamped(tone, -1, 1); });
}

void SampleEditorViewModel::setTapeMix(double mix)
{
    editTape([mix](TapeSettings &t) { t.mix = clamped(mix, 0, 1); });
}

void SampleEditorViewModel::setTapeSpeed(TapeSpeed speed)
{
    editTape([speed](TapeSettings &t) {
        t.speed = speed == TapeSpeed::ips15 ? std::nullopt : std::optional<TapeSpeed>(speed);
    });
}

void SampleEditorViewModel::setTapeBiasDB(double db)
{
    editTape(
        [db](TapeSettings &t) { t.biasDB = db == 0 ? std::nullopt : std::optional<double>(db); });
}

void SampleEditorViewModel::setTapeMode(TapeMode mode)
{
    editTape([mode](TapeSettings &t) {
        t.mode = mode == TapeMode::clean ? std::nullopt : std::optional<TapeMode>(mode);
    });
}

namespace {

std::optional<double> noiseAmount(double amount)
{
    const double value = clamped(amount, 0, 1);
    return value == 0 ? std::nullopt : std::optional<double>(value);
}

} // namespace

void SampleEditorViewModel::setTapeWowFlutter(double amount)
{
    editTape([amount](TapeSettings &t) { t.wowFlutter = noiseAmount(amount); });
}

void SampleEditorViewModel::setTapeHiss(double amount)
{
    editTape([amount](TapeSettings &t) { t.hiss = noiseAmount(amount); });
}

void SampleEditorViewModel::setTapeDropouts(double amount)
{
    editTape([amount](TapeSettings &t) { t.dropouts = noiseAmount(amount); });
}

// Switching off keeps the settings in m_lastCompressor and switching on brings them back. The
// defaults serve only when nothing was remembered, and switching on twice keeps the current
// settings.
void SampleEditorViewModel::setCompressorEnabled(bool on)
{
    if (!on) {
        // The check keeps a second switch-off from replacing the remembered settings with nothing.
        // Saving must come before the reset below.
        if (m_recipe->processing().compressor)
            m_lastCompressor = m_recipe->processing().compressor;
        mutateProcessing([](SampleProcessing &p) { p.compressor.reset(); });
        return;
    }
    const CompressorSettings settings = m_recipe->processing().compressor
                                            ? *m_recipe->processing().compressor
                                        : m_lastCompressor ? *m_lastCompressor
                                                           : CompressorSettings::defaults();
    mutateProcessing([&settings](SampleProcessing &p) { p.compressor = settings; });
}

void SampleEditorViewModel::setTapeEnabled(bool on)
{
    if (!on) {
        if (m_recipe->processing().tape)
            m_lastTape = m_recipe->processing().tape;
        mutateProcessing([](SampleProcessing &p) { p.tape.reset(); });
        return;
    }
    const TapeSettings settings = m_recipe->processing().tape ? *m_recipe->processing().tape
                                  : m_lastTape                ? *m_lastTape
                                                              : TapeSettings::defaults();
    mutateProcessing([&settings](SampleProcessing &p) { p.tape = settings; });
}

// Asks TapeWow for its status with the present trim and loop. Where there is nothing to judge,
// such as tape off, a mode other than lofi or no audio frames, the answer is normal.
TapeLoopStatus SampleEditorViewModel::tapeLoopStatus() const
{
    const auto &tape = m_recipe->processing().tape;
    if (!tape || tape->mode != TapeMode::lofi || !(tape->wowFlutter.value_or(0) > 0))
        return TapeLoopStatus::normal;
    const double rate = m_loader->sampleRate();
    if (!(rate > 0) || m_loader->frameCount() <= 0)
        return TapeLoopStatus::normal;
    const auto window = m_recipe->processing().trimWindow(m_loader->frameCount(), rate);
    if (!window || window->second <= 0)
        return TapeLoopStatus::normal;
    const DynamicsTuning tuning = DynamicsTuning::standard().resolved(m_recipe->processing());
    std::optional<TapeLoop> loop;
    if (const auto info = m_recipe->processing().loopFrames(window->second, rate)) {
        // The region's upper frame is inclusive while TapeLoop takes a start and a length, hence
        // the + 1: 100..199 becomes start 100, length 100. Without a region the loop spans the
        // whole trimmed window.
        loop = info->loop ? TapeLoop{info->loop->lower, info->loop->upper - info->loop->lower + 1}
                          : TapeLoop{0, window->second};
    }
    return TapeWow::make(*tape, tuning.tape, loop, rate).status;
}

} // namespace quillo
