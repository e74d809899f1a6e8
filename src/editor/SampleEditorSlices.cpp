/*
 * Places, moves, deletes and adjusts slice markers, cuts the trimmed sound evenly or at onsets,
 * and derives a standalone recipe from a single slice. Marker positions are output seconds from
 * the start of the trimmed sound, and recipe changes go through the edit path. New positions pass
 * through snapSlicePositions, which lands them at once or after a worker has read the source
 * around them, so a callback may run after its method returned. Per-lane generations let a newer
 * request replace an older one. Onset analysis uses the same workers and leaves its result in the
 * loop grid, where sliceAtOnsets picks it up.
 */
#include "editor/SampleEditorSlices.h"

#include "core/ErrorText.h"
#include "editor/EditorViewportMath.h"
#include "editor/Log.h"
#include "editor/SampleEditorEditPath.h"
#include "editor/SampleEditorLoader.h"
#include "editor/SampleEditorLoopGrid.h"
#include "editor/SampleEditorRecipe.h"
#include "editor/SampleEditorSelection.h"
#include "editor/SampleEditorSnap.h"
#include "editor/SampleEditorTrim.h"
#include "editor/ZeroCrossingSnap.h"
#include "samples/LeadIn.h"
#include "samples/SampleAnalyzer.h"
#include "samples/dsp/DynamicsTuning.h"

#include <algorithm>
#include <cmath>

namespace quillo {
namespace {

// Seconds. Markers closer than this count as the same spot, and a loop cut shorter than this is
// left out of a slice's recipe.
constexpr double kMinimumGap = 0.001;
// The lead-in length for a recipe that has tape but no compressor.
constexpr double kTapeLeadSeconds = 3.0;
constexpr std::size_t kSliceMoveLane = SampleEditorSnap::kSliceMoveLane;
constexpr std::size_t kSliceSetLane = SampleEditorSnap::kSliceSetLane;

using EditorViewportMath::clamped;
using TouchPoint = SampleEditorSelection::TouchPoint;

// Sorts whole slices, so gain, fades and flags travel with their marker; markers at equal
// positions keep their order.
void sortByPosition(std::vector<SampleSlice> &slices)
{
    std::stable_sort(slices.begin(), slices.end(), [](const SampleSlice &a, const SampleSlice &b) {
        return a.position < b.position;
    });
}

} // namespace

SampleEditorSlices::SampleEditorSlices(SampleEditorEditPath &edits,
                                       const SampleEditorRecipe &recipe,
                                       const SampleEditorLoader &loader,
                                       SampleEditorLoopGrid &loopGrid, SampleEditorTrim &trim,
                                       SampleEditorSnap &snap, SampleEditorSelection &selection,
                                       QString sourcePath, QObject *parent)
    : QObject(parent), m_edits(edits), m_recipe(recipe), m_loader(loader), m_loopGrid(loopGrid),
      m_trim(trim), m_snap(snap), m_selection(selection), m_sourcePath(std::move(sourcePath))
{}

SampleEditorSlices::~SampleEditorSlices()
{
    // Asks a running analysis to stop early instead of finishing for an object that is going away.
    cancelOnsetAnalysis();
}

QString SampleEditorSlices::maxSlicesMessage()
{
    return QStringLiteral("MAX ") + QString::number(kMaxSlices) + QStringLiteral(" SLICE MARKERS");
}

// --- Markers ---

bool SampleEditorSlices::snapSlicePositions(std::vector<double> positions,
                                            std::optional<std::size_t> lane,
                                            std::function<bool()> current,
                                            std::function<void(std::vector<double>)> landed)
{
    // The result tells whether `landed` has already run. False means a worker is reading, and
    // `landed` may then never run if the request goes stale. Without snapping the positions pass
    // through unchanged.
    if (!m_snap.snapToZero()) {
        landed(std::move(positions));
        return true;
    }
    const double rate = m_loader.sampleRate();
    std::vector<std::optional<ZeroCrossingSnap::Window>> windows;
    bool reads = false;
    // One entry per position, so `windows` and `positions` share their indices. A position at 0
    // gets no window: the start of the trimmed sound is not snapped.
    for (const double p : positions) {
        windows.push_back(p > 0 ? ZeroCrossingSnap::window(
                                      EditorViewportMath::sourceTime(m_recipe.processing(), p),
                                      std::nullopt, rate, m_loader.frameCount())
                                : std::nullopt);
        reads = reads || windows.back();
    }
    // Copies from the time of asking. The windows are placed in source time by these two values,
    // so the landing compares them with the recipe of that moment.
    const ClosedRange trim = m_recipe.processing().trim;
    const bool reverse = m_recipe.processing().reverse;
    // Per window, its frames where they were read.
    using Frames = std::vector<std::optional<SampleAnalyzer::FrameRange>>;
    // Output seconds again, with the windows' crossings where they found one.
    const auto land = [this, trim, reverse, windows](std::vector<double> asked,
                                                     const Frames &frames) {
        for (std::size_t i = 0; i < asked.size(); ++i) {
            // Written as a negation so that NaN is left alone too.
            if (!(asked[i] > 0))
                continue;
            const double source = EditorViewportMath::sourceTime(m_recipe.processing(), asked[i]);
            double snapped = source;
            // When no position has a window, `frames` arrives empty; this check keeps it from
            // being indexed.
            if (windows[i]) {
                const ZeroCrossingSnap::Window &w = *windows[i];
                snapped = m_trim.snapLanded(
                    source, w.centre, w.rate,
                    frames[i] ? ZeroCrossingSnap::bestCrossing(w, *frames[i]) : std::nullopt);
            }
            // Back from source to output time. With a trim of 2 to 10, source 9.5 becomes 7.5
            // played forward and 0.5 reversed, where output counts back from the trim's end.
            const double output = reverse ? trim.upper - snapped : snapped - trim.lower;
            // A crossing may lie just outside the trim, so the result is pulled back in.
            asked[i] = clamped(output, 0, m_trim.trimLength());
        }
        return asked;
    };
    if (!reads) {
        landed(land(std::move(positions), {}));
        return true;
    }
    // The worker shares ownership of the reader and captures no `this`, so its reading doesn't
    // depend on this object.
    const std::shared_ptr<ZeroCrossingSnap::Reader> reader = m_snap.reader();
    // Requests without a lane are never superseded; each lands by itself. With a lane, the new
    // generation is also stored in the reader, because the worker checks it there.
    const std::uint64_t generation = lane ? m_snap.supersede(*lane) : 0;
    if (lane)
        reader->wanted[*lane].store(generation, std::memory_order_relaxed);
    m_workers.run(
        [reader, windows, lane, generation](std::stop_token) {
            // A drag asks on every movement: only the newest request of its lane reads.
            std::optional<Frames> frames; // nothing: a newer request came
            if (lane && reader->wanted[*lane].load(std::memory_order_relaxed) != generation)
                return frames;
            frames.emplace();
            for (const auto &w : windows)
                frames->push_back(w ? reader->read(*w) : std::nullopt);
            return frames;
        },
        [this, lane, generation, trim, reverse, land, current = std::move(current),
         landed = std::move(landed),
         positions = std::move(positions)](const std::optional<Frames> &frames) {
            // Lands only if the request is still the newest in its lane, the trim and direction
            // are those the windows were computed for, and the caller's own condition holds.
            // Otherwise the crossings would be converted with the wrong trim, and the result is
            // dropped silently.
            const SampleProcessing &now = m_recipe.processing();
            if (!frames || (lane && m_snap.generation(*lane) != generation) || now.trim != trim ||
                now.reverse != reverse || !current())
                return;
            landed(land(positions, *frames));
        });
    return false;
}

void SampleEditorSlices::snapSliceSet(std::vector<double> positions,
                                      std::function<void(std::vector<double>)> landed)
{
    m_snap.supersede(kSliceSetLane); // drops a snapped set still reading
    // The superseded set will not land and so can't clear this itself.
    m_sliceSetPending = false;
    if (!m_snap.snapToZero()) {
        landed(std::move(positions));
        Q_EMIT sliceSetLanded();
        return;
    }
    const double length = m_trim.trimLength();
    // Keeps positions within the sound before their windows are computed; values at or below 0
    // stay as they are.
    for (double &p : positions) {
        if (p > 0)
            p = clamped(p, 0, length);
    }
    // The set replaces all markers, so it doesn't matter whether the present ones change in the
    // meantime, and the condition is constantly true.
    const bool landedAtOnce = snapSlicePositions(
        std::move(positions), kSliceSetLane, [] { return true; },
        [this, landed = std::move(landed)](std::vector<double> snapped) {
            const double end = m_trim.trimLength();
            // Snapping moves each position separately, so neighbours may have met or swapped
            // places.
            std::sort(snapped.begin(), snapped.end());
            std::vector<double> kept;
            // Drops a marker at the end, which would open an empty slice, and one too close to the
            // last kept. Of 1.0, 1.0004 and 1.002 the first and third remain: the distance is
            // measured from the kept marker, not the dropped one.
            for (const double p : snapped) {
                if (p < end && (kept.empty() || p - kept.back() >= kMinimumGap))
                    kept.push_back(p);
            }
            landed(std::move(kept));
            m_sliceSetPending = false;
            Q_EMIT sliceSetLanded();
        });
    // Set after the call and from its result, since a callback that ran at once has already
    // reported the set as landed.
    m_sliceSetPending = !landedAtOnce;
}

void SampleEditorSlices::addSliceMarker(double position)
{
    requestSliceMarker(position);
}

// True means added, or still being read and possibly added later; a refusal at landing is then not
// reported through this result.
bool SampleEditorSlices::requestSliceMarker(double position)
{
    const double length = m_trim.trimLength();
    // Half-open range: a marker exactly at the end is refused. The negated forms also refuse NaN.
    if (!(length > 0) || !(position >= 0 && position < length))
        return false;
    // On the heap, because the callback can outlive this call and still writes to it.
    const auto added = std::make_shared<bool>(false);
    // No lane, so two markers added in quick succession both land instead of the second replacing
    // the first.
    const bool now = snapSlicePositions(
        {position}, std::nullopt, [] { return true; },
        [this, added](std::vector<double> snapped) { *added = placeSliceMarker(snapped.front()); });
    return !now || *added;
}

bool SampleEditorSlices::placeSliceMarker(double p)
{
    // Tested on the snapped position, as two different requests can snap to the same crossing. The
    // refusal is silent, unlike the one for too many markers.
    if (std::any_of(m_recipe.processing().slices.begin(), m_recipe.processing().slices.end(),
                    [p](const SampleSlice &s) { return std::abs(s.position - p) < kMinimumGap; }))
        return false;
    if (static_cast<int>(m_recipe.processing().slices.size()) >= kMaxSlices) {
        m_edits.setRenderError(maxSlicesMessage());
        return false;
    }
    m_edits.mutateProcessing([p](SampleProcessing &recipe) {
        SampleSlice slice;
        slice.position = p;
        recipe.slices.push_back(slice);
        sortByPosition(recipe.slices);
    });
    // `p` counts from the trim start, the touch point from the start of the display: 1.5 with a
    // display trim start of 2 is stored as 3.5.
    m_selection.setLastTouched(TouchPoint::marker(p + m_trim.displayTrimStart()));
    m_edits.setRenderError(std::nullopt);
    return true;
}

void SampleEditorSlices::moveSliceMarker(int index, double position)
{
    const int count = static_cast<int>(m_recipe.processing().slices.size());
    const double length = m_trim.trimLength();
    if (index < 0 || index >= count || !(length > 0))
        return;
    const auto i = static_cast<std::size_t>(index);
    // The marker stays between its neighbours, so the order and every index hold. Between markers
    // at 1.0 and 2.0 it can move from 1.001 to 1.999; the first may reach 0, and the last ends 1
    // ms before the sound does. Without that much room the move is refused.
    const double lo = index == 0 ? 0 : m_recipe.processing().slices[i - 1].position + kMinimumGap;
    const double hi = index == count - 1 ? length : m_recipe.processing().slices[i + 1].position;
    if (!(lo <= hi - kMinimumGap))
        return;
    // Any newer move, snapped or not, drops a snapped one still reading.
    m_snap.supersede(kSliceMoveLane);
    const double present = m_recipe.processing().slices[i].position;
    // `i`, `lo` and `hi` were computed for this marker list. If a marker was added, removed or
    // this one moved while the worker read, the result must not be applied. The exact comparison
    // is intended: an untouched position is the same value.
    const auto current = [this, i, count, present] {
        return static_cast<int>(m_recipe.processing().slices.size()) == count &&
               m_recipe.processing().slices[i].position == present;
    };
    snapSlicePositions(
        {position}, kSliceMoveLane, current, [this, i, lo, hi](std::vector<double> snapped) {
            // Limited after snapping, since the nearest crossing may lie beyond a neighbour.
            const double p = std::min(std::max(snapped.front(), lo), hi - kMinimumGap);
            m_edits.mutateProcessing(
                [i, p](SampleProcessing &recipe) { recipe.slices[i].position = p; });
            m_selection.setLastTouched(TouchPoint::marker(p + m_trim.displayTrimStart()));
        });
}

bool SampleEditorSlices::deleteSelectedSlice()
{
    // The count before the deletion, so `count > 1` below means that a slice remains.
    const int count = static_cast<int>(m_recipe.processing().slices.size());
    const std::optional<int> selected = m_selection.selectedSlice();
    if (!selected || *selected < 0 || *selected >= count)
        return false;
    const int index = *selected;
    m_edits.mutateProcessing(
        [index](SampleProcessing &recipe) { recipe.slices.erase(recipe.slices.begin() + index); });
    m_edits.setRenderError(std::nullopt);
    // The recipe has shrunk by now, so the new index is valid. Deleting slice 3 selects slice 2;
    // deleting slice 0 selects 0 again, now another slice, which setSelectedSlice publishes even
    // though the number is the same.
    m_selection.setSelectedSlice(count > 1 ? std::optional<int>(std::max(index - 1, 0))
                                           : std::nullopt);
    return true;
}

void SampleEditorSlices::deleteSlice(int index)
{
    // Leaves the selection as it is; an index past the new last slice is what
    // SampleEditorSelection::clampSelectedSlice corrects.
    if (index < 0 || index >= static_cast<int>(m_recipe.processing().slices.size()))
        return;
    m_edits.mutateProcessing(
        [index](SampleProcessing &recipe) { recipe.slices.erase(recipe.slices.begin() + index); });
    m_edits.setRenderError(std::nullopt);
}

void SampleEditorSlices::clearSlices()
{
    // With nothing to remove, neither the recipe nor a shown render error is touched.
    if (m_recipe.processing().slices.empty())
        return;
    m_edits.mutateProcessing([](SampleProcessing &recipe) { recipe.slices.clear(); });
    if (m_selection.selectedSlice())
        m_selection.setSelectedSlice(std::nullopt);
    m_edits.setRenderError(std::nullopt);
}

// --- Per-slice settings ---

void SampleEditorSlices::editSlice(int index, bool clearsError,
                                   const std::function<void(SampleSlice &)> &change)
{
    // The shared path of the per-slice setters: a bad index is ignored, so they needn't check it.
    // Gain, reverse and normalize clear the render error, while fades and their curves leave it
    // standing.
    if (index < 0 || index >= static_cast<int>(m_recipe.processing().slices.size()))
        return;
    m_edits.mutateProcessing(
        [&](SampleProcessing &recipe) { change(recipe.slices[static_cast<std::size_t>(index)]); });
    if (clearsError)
        m_edits.setRenderError(std::nullopt);
}

void SampleEditorSlices::toggleSliceReverse(int index)
{
    editSlice(index, true, [](SampleSlice &s) { s.reverse = !s.reverse; });
}

void SampleEditorSlices::setSliceNormalize(bool on, int index)
{
    editSlice(index, true, [on](SampleSlice &s) { s.normalize = on; });
}

void SampleEditorSlices::toggleSliceNormalize(int index)
{
    // Checked here as well, because the present value is read before editSlice gets to its own
    // check.
    if (index < 0 || index >= static_cast<int>(m_recipe.processing().slices.size()))
        return;
    setSliceNormalize(!m_recipe.processing().slices[static_cast<std::size_t>(index)].normalize,
                      index);
}

void SampleEditorSlices::setSliceGain(int index, double db)
{
    // Limited to ±24 dB: a request for 30 stores 24.
    editSlice(index, true, [db](SampleSlice &s) { s.gainDB = clamped(db, -24, 24); });
}

void SampleEditorSlices::setSliceFadeIn(int index, double seconds, double regionStart,
                                        double regionEnd)
{
    // A fade can't outlast its region: in a region from 1.0 to 1.5 a fade of 0.8 becomes 0.5. A
    // region given backwards leaves no room, and the fade becomes 0.
    const double room = std::max(regionEnd - regionStart, 0.0);
    editSlice(index, false,
              [=](SampleSlice &s) { s.fadeIn = std::min(std::max(seconds, 0.0), room); });
}

void SampleEditorSlices::setSliceFadeOut(int index, double seconds, double regionStart,
                                         double regionEnd)
{
    const double room = std::max(regionEnd - regionStart, 0.0);
    editSlice(index, false,
              [=](SampleSlice &s) { s.fadeOut = std::min(std::max(seconds, 0.0), room); });
}

void SampleEditorSlices::setSliceFadeInCurve(int index, double curve)
{
    editSlice(index, false, [curve](SampleSlice &s) { s.fadeInCurve = clamped(curve, -1, 1); });
}

void SampleEditorSlices::setSliceFadeOutCurve(int index, double curve)
{
    editSlice(index, false, [curve](SampleSlice &s) { s.fadeOutCurve = clamped(curve, -1, 1); });
}

// --- Even and onset slicing ---

void SampleEditorSlices::replaceSlices(const std::vector<double> &positions)
{
    // Each slice starts from default settings, so gain, fades and flags of the old markers don't
    // carry over.
    std::vector<SampleSlice> slices;
    slices.reserve(positions.size());
    for (const double p : positions) {
        SampleSlice slice;
        slice.position = p;
        slices.push_back(slice);
    }
    // Finding the same slices again makes no edit.
    if (slices == m_recipe.processing().slices)
        return;
    m_edits.mutateProcessing([&slices](SampleProcessing &recipe) { recipe.slices = slices; });
    m_edits.setRenderError(std::nullopt);
}

void SampleEditorSlices::sliceEvenly(int count)
{
    const int n = std::clamp(count, 2, kMaxSlices);
    const double length = m_trim.trimLength();
    if (!(length > 0))
        return;
    std::vector<double> positions;
    positions.reserve(static_cast<std::size_t>(n));
    // For 8 seconds and 4 slices the markers are 0, 2, 4 and 6. The first slice begins at the very
    // start, and no marker sits at the end.
    for (int k = 0; k < n; ++k)
        positions.push_back(length * k / n);
    snapSliceSet(std::move(positions), [this](std::vector<double> snapped) {
        std::vector<SampleSlice> slices;
        for (const double p : snapped) {
            SampleSlice slice;
            slice.position = p;
            slices.push_back(slice);
        }
        // Written even when nothing differs, unlike in replaceSlices.
        m_edits.mutateProcessing([&slices](SampleProcessing &recipe) { recipe.slices = slices; });
        m_edits.setRenderError(std::nullopt);
    });
}

void SampleEditorSlices::sliceAtOnsets(double thresholdDB)
{
    if (!hasOnsets() || !(m_trim.trimLength() > 0))
        return;
    // The detector gets the linear factor that input gain and normalizing apply together, so the
    // threshold refers to the level after them. An input gain of -20 dB gives 0.1.
    double scale = std::pow(10.0, m_recipe.processing().inputGainDB.value_or(0) / 20);
    const double duration = m_loader.durationSeconds();
    const std::optional<SampleWaveform> &waveform = m_loader.waveform();
    if (m_recipe.processing().normalize && waveform && !waveform->peaks.empty() && duration > 0) {
        const auto n = static_cast<std::int64_t>(waveform->peaks.size());
        // Bins are widened outwards to cover the whole trim. With 1000 peaks over 10 seconds, a
        // trim from 2.345 to 5.001 gives first 234 and last 501, the latter exclusive. The limit
        // comes before the cast because converting a double that doesn't fit the integer is
        // undefined.
        const auto bin = [&](double seconds, bool up) {
            const double x = seconds / duration * static_cast<double>(n);
            return static_cast<std::int64_t>(
                clamped(up ? std::ceil(x) : std::floor(x), -1e18, 1e18));
        };
        const std::int64_t first =
            std::clamp<std::int64_t>(bin(m_recipe.processing().trim.lower, false), 0, n);
        const std::int64_t last =
            std::min(std::max(bin(m_recipe.processing().trim.upper, true), first), n);
        // max_element on an empty range would return its end, which must not be dereferenced.
        if (first < last) {
            const float peak =
                *std::max_element(waveform->peaks.begin() + first, waveform->peaks.begin() + last);
            // Normalizing raises the loudest peak to full level, so a peak of 0.5 doubles the
            // scale. Silence keeps the gain alone and avoids dividing by zero.
            if (peak > 0)
                scale /= peak;
        }
    }
    snapSliceSet(OnsetDetector::slicePositions(*m_loopGrid.loopEvidence()->onsets,
                                               m_recipe.processing(), thresholdDB, scale,
                                               kMinimumGap),
                 [this](std::vector<double> snapped) { replaceSlices(snapped); });
}

bool SampleEditorSlices::hasOnsets() const
{
    // Guards both dereferences in sliceAtOnsets.
    return m_loopGrid.loopEvidence() && m_loopGrid.loopEvidence()->onsets;
}

// --- Onset analysis ---

void SampleEditorSlices::startOnsetAnalysis()
{
    if (m_onsetStarted || !m_loader.waveform() || !m_loopGrid.loopEvidence() ||
        m_loopGrid.loopEvidence()->onsets)
        return;
    // Stays set after success and after failure, so the analysis runs once until
    // cancelOnsetAnalysis clears it.
    m_onsetStarted = true;
    const std::uint64_t generation = ++m_onsetGeneration;
    // A stop request can't be withdrawn, so each run needs a fresh source.
    m_onsetStop = std::stop_source();
    m_workers.run(
        m_onsetStop,
        [path = m_sourcePath](std::stop_token stop) {
            return SampleAnalyzer::detectOnsets(path, stop);
        },
        [this, generation](std::vector<OnsetDetector::Onset> onsets) {
            onsetsArrived(generation, std::move(onsets));
        },
        [](std::exception_ptr error) {
            qCDebug(lcEditor) << "onset analysis failed:" << describeException(error);
        });
}

void SampleEditorSlices::cancelOnsetAnalysis()
{
    // Stopping is cooperative and a finished result may already be on its way; the raised
    // generation makes onsetsArrived discard it. A run started as 1 and cancelled leaves the
    // counter at 2.
    m_onsetStop.request_stop();
    ++m_onsetGeneration;
    m_onsetStarted = false;
}

void SampleEditorSlices::onsetsArrived(std::uint64_t generation,
                                       std::vector<OnsetDetector::Onset> onsets)
{
    if (generation != m_onsetGeneration)
        return;
    m_loopGrid.setOnsets(std::move(onsets));
    m_loopGrid.followSuggestedBars(m_loader.metadata());
}

// --- Queries ---

std::optional<int> SampleEditorSlices::sliceIndex(double position) const
{
    for (const auto &region : m_recipe.processing().sliceRegions(m_trim.trimLength())) {
        // Half-open, so a position exactly on a marker belongs to the slice that begins there.
        // Sound before the first marker belongs to none.
        if (region.start <= position && position < region.end)
            return static_cast<int>(region.index);
    }
    return std::nullopt;
}

std::optional<int> SampleEditorSlices::sliceNear(double position, double tolerance) const
{
    std::optional<int> best;
    double bestDistance = 0;
    for (std::size_t i = 0; i < m_recipe.processing().slices.size(); ++i) {
        const double distance = std::abs(m_recipe.processing().slices[i].position - position);
        // The tolerance is inclusive and a tie goes to the earlier marker: 1.5 between markers at
        // 1.0 and 2.0, with tolerance 0.5, gives index 0.
        if (distance <= tolerance && (!best || distance < bestDistance)) {
            best = static_cast<int>(i);
            bestDistance = distance;
        }
    }
    return best;
}

std::optional<std::pair<double, double>> SampleEditorSlices::sliceSpan(int index) const
{
    const double length =
        std::max(m_recipe.processing().trim.upper - m_recipe.processing().trim.lower, 0.0);
    const auto regions = m_recipe.processing().sliceRegions(length);
    if (index < 0 || index >= static_cast<int>(regions.size()))
        return std::nullopt;
    const auto &region = regions[static_cast<std::size_t>(index)];
    if (!(region.start < region.end))
        return std::nullopt;
    // Start and length, not start and end: a region from 2 to 5 gives 2 and 3.
    return std::pair{region.start, region.end - region.start};
}

std::optional<SampleProcessing> SampleEditorSlices::sliceProcessing(int index) const
{
    const double length = m_trim.trimLength();
    const auto regions = m_recipe.processing().sliceRegions(length);
    if (index < 0 || index >= static_cast<int>(regions.size()))
        return std::nullopt;
    const SampleProcessing::SliceRegion &region = regions[static_cast<std::size_t>(index)];
    const double a = region.start;
    const double b = region.end;
    if (!(a < b))
        return std::nullopt;
    const SampleProcessing &r = m_recipe.processing();
    // Region times are output seconds, so a reversed sample mirrors them within the trim. For a
    // trim of 10 to 20 and a slice of 2 to 5, the source is 12 to 15 played forward and 15 to 18
    // reversed.
    const ClosedRange trim =
        r.reverse ? ClosedRange{r.trim.lower + (length - b), r.trim.lower + (length - a)}
                  : ClosedRange{r.trim.lower + a, r.trim.lower + b};
    // Tested again, since adding the trim start can round a tiny slice to nothing.
    if (!(trim.lower < trim.upper))
        return std::nullopt;

    // Starts from defaults and copies field by field: a setting added to the recipe reaches slices
    // only when it is copied here too.
    SampleProcessing slice = SampleProcessing::defaultRecipe(trim);
    slice.fadeIn = region.fadeIn;
    slice.fadeOut = region.fadeOut;
    slice.fadeInCurve = region.fadeInCurve;
    slice.fadeOutCurve = region.fadeOutCurve;
    // Left unset when neither the recipe nor the slice has a gain. Otherwise the decibels add up:
    // -3 and 5 make 2.
    if (r.inputGainDB || region.gainDB != 0)
        slice.inputGainDB = r.inputGainDB.value_or(0) + region.gainDB;
    slice.gainDB = r.gainDB;
    slice.normalize = r.normalize || region.normalize;
    // Two reversals cancel out: a reversed slice of a reversed sample plays its source forward.
    slice.reverse = r.reverse != region.reverse;
    slice.loopWholeSample = r.loopWholeSample;
    if (r.loopRegion) {
        // The loop is shifted to slice time and cut to the slice. A loop from 3 to 8 in a slice
        // from 5 to 7 becomes 0 to 2; one that lies wholly outside comes out with its end before
        // its start and is dropped.
        const double start = std::max(r.loopRegion->start - a, 0.0);
        const double end = std::min(r.loopRegion->end - a, b - a);
        if (end - start >= kMinimumGap)
            slice.loopRegion = SampleLoopRegion{start, end};
    }
    slice.limit = r.limit;
    slice.limiterCeilingDB = r.limiterCeilingDB;
    slice.limiterReleaseMS = r.limiterReleaseMS;
    slice.limiterAutoRelease = r.limiterAutoRelease;
    slice.limiterStyle = r.limiterStyle;
    slice.compressor = r.compressor;
    slice.tape = r.tape;
    slice.effectTail = r.effectTail;
    slice.effects = r.effects;
    // Offsets accumulate: a slice starting at 2 in a recipe that is itself offset by 4 gets 6.
    // Only lofi tape receives it.
    const double offset = a + r.positionOffset.value_or(0);
    if (offset > 0 && r.tape && r.tape->mode == TapeMode::lofi)
        slice.positionOffset = offset;
    slice.leadIn = sliceLeadIn(index);
    return slice;
}

std::optional<SampleLeadIn> SampleEditorSlices::sliceLeadIn(int index) const
{
    const SampleProcessing &r = m_recipe.processing();
    const double length = m_trim.trimLength();
    const auto regions = r.sliceRegions(length);
    // Indexed without a check; sliceProcessing has already verified `index` against the same
    // regions.
    const double a = regions[static_cast<std::size_t>(index)].start;
    if ((!r.compressor && !r.tape) || !r.activeEffects().empty() || !(a > 0))
        return std::nullopt;
    // With both present, the compressor decides the lead length.
    const double lead =
        r.compressor ? SampleProcessor::leadInSeconds(*r.compressor, DynamicsTuning::standard())
                     : kTapeLeadSeconds;
    const double leadStart = std::max(a - lead, 0.0);

    struct Piece {
        double start = 0; // output seconds
        double end = 0;
        double gainDB = 0;
        bool reverse = false;
        bool normalize = false;
    };
    std::vector<Piece> pieces;
    // Sound before the first marker belongs to no region but is still heard ahead of the slice, so
    // it enters with neutral settings.
    if (regions.front().start > 0)
        pieces.push_back({0, regions.front().start});
    for (int k = 0; k < index; ++k) {
        const auto &piece = regions[static_cast<std::size_t>(k)];
        pieces.push_back({piece.start, piece.end, piece.gainDB, piece.reverse, piece.normalize});
    }

    // Trim-relative seconds to the source, mirrored within the trim while reversed.
    const auto source = [&r, length](double from, double to) {
        return r.reverse ? ClosedRange{r.trim.lower + (length - to), r.trim.lower + (length - from)}
                         : ClosedRange{r.trim.lower + from, r.trim.lower + to};
    };
    // A slice that normalizes by itself doesn't follow the recipe's normalizing, so neither does
    // its lead-in.
    const bool followsNormalize =
        r.normalize && !regions[static_cast<std::size_t>(index)].normalize;
    SampleLeadIn leadIn;
    for (const Piece &piece : pieces) {
        if (!(piece.end > leadStart))
            continue;
        // With the slice at 10 and a lead of 3, leadStart is 7, and a piece from 5 to 9 keeps 2
        // seconds. Forward these are 7 to 9, reversed 5 to 7.
        const double kept = piece.end - std::max(piece.start, leadStart);
        // A reversed piece plays its end first: what is heard last is its source beginning.
        const ClosedRange range = piece.reverse ? source(piece.start, piece.start + kept)
                                                : source(piece.end - kept, piece.end);
        SampleLeadIn::Stretch stretch;
        stretch.start = range.lower;
        stretch.end = range.upper;
        stretch.reverse = piece.reverse != r.reverse;
        stretch.gainDB = r.inputGainDB.value_or(0) + piece.gainDB;
        // The whole piece, not just the kept part.
        if (piece.normalize)
            stretch.normalizing = source(piece.start, piece.end);
        stretch.followsNormalize = followsNormalize;
        leadIn.stretches.push_back(stretch);
    }
    // Happens with a lead of 0, when no piece ends after leadStart.
    if (leadIn.stretches.empty())
        return std::nullopt;
    return leadIn;
}

bool SampleEditorSlices::reset(SampleEditorResettableControl control)
{
    using Kind = SampleEditorResettableControl::Kind;
    // The result says whether the control belongs to a slice, not whether anything changed: a
    // slice control with a bad index still returns true.
    const int i = control.index;
    const auto sliceChange = [this, i](const std::function<void(SampleSlice &)> &change,
                                       bool clearsError) {
        if (i < 0 || i >= static_cast<int>(m_recipe.processing().slices.size()))
            return;
        m_edits.mutateProcessing(
            [&](SampleProcessing &p) { change(p.slices[static_cast<std::size_t>(i)]); });
        if (clearsError)
            m_edits.setRenderError(std::nullopt);
    };
    switch (control.kind) {
    case Kind::sliceGain:
        sliceChange([](SampleSlice &s) { s.gainDB = 0; }, true);
        return true;
    case Kind::sliceFadeIn:
        // Resetting a fade straightens its curve as well, while the curve controls below leave the
        // length alone.
        sliceChange([](SampleSlice &s) { s.fadeIn = 0, s.fadeInCurve = 0; }, false);
        return true;
    case Kind::sliceFadeOut:
        sliceChange([](SampleSlice &s) { s.fadeOut = 0, s.fadeOutCurve = 0; }, false);
        return true;
    case Kind::sliceFadeInCurve:
        sliceChange([](SampleSlice &s) { s.fadeInCurve = 0; }, false);
        return true;
    case Kind::sliceFadeOutCurve:
        sliceChange([](SampleSlice &s) { s.fadeOutCurve = 0; }, false);
        return true;
    case Kind::sliceReverse:
        // A slice that isn't reversed causes no edit and keeps the render error.
        if (i >= 0 && i < static_cast<int>(m_recipe.processing().slices.size()) &&
            m_recipe.processing().slices[static_cast<std::size_t>(i)].reverse)
            sliceChange([](SampleSlice &s) { s.reverse = false; }, true);
        return true;
    case Kind::sliceNormalize:
        sliceChange([](SampleSlice &s) { s.normalize = false; }, true);
        return true;
    case Kind::slice:
        sliceChange(
            [](SampleSlice &s) {
                // The position survives the reset; otherwise the marker would jump and break the
                // order.
                const double position = s.position;
                s = SampleSlice{};
                s.position = position;
            },
            true);
        return true;
    default:
        return false;
    }
}

} // namespace quillo
