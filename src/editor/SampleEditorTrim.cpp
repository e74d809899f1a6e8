/*
 * Turns trim, fade and direction requests into edits of the recipe. Callers speak of a start and
 * an end as displayed, while the recipe stores a lower and an upper bound in source time, so
 * reversing swaps which bound a request moves. A bound goes through setTrimBound(), which either
 * moves it at once or lets a worker look for a zero crossing first; both ways end in
 * setTrimRange(), which orders the bounds and carries the markers along. A snap's result is
 * applied on the GUI thread only if its edge and the direction are still as they were when it was
 * asked for.
 */
#include "editor/SampleEditorTrim.h"

#include "editor/EditorViewportMath.h"
#include "editor/SampleEditorEditPath.h"
#include "editor/SampleEditorLoader.h"
#include "editor/SampleEditorRecipe.h"
#include "editor/SampleEditorSelection.h"
#include "editor/SampleEditorSnap.h"
#include "editor/ZeroCrossingSnap.h"
#include "samples/SampleAnalyzer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

namespace quillo {
namespace {

using EditorViewportMath::clamped;
using TouchPoint = SampleEditorSelection::TouchPoint;

// A trim edge's snap read: nothing when a newer request of the edge came first, else the
// window's frames (none when the file could not be read).
struct EdgeRead {
    bool superseded = false;
    std::optional<SampleAnalyzer::FrameRange> frames;
};

} // namespace

SampleEditorTrim::SampleEditorTrim(SampleEditorEditPath &edits, const SampleEditorRecipe &recipe,
                                   const SampleEditorLoader &loader, SampleEditorSnap &snap,
                                   SampleEditorSelection &selection, QObject *parent)
    : QObject(parent), m_edits(edits), m_recipe(recipe), m_loader(loader), m_snap(snap),
      m_selection(selection)
{}

double SampleEditorTrim::trimLength() const
{
    return std::max(m_recipe.processing().trim.upper - m_recipe.processing().trim.lower, 0.0);
}

// Its own inverse, so it also turns source time into display time: in a reversed file of 10 s, 3
// gives 7 and 7 gives 3.
double SampleEditorTrim::sourceSeconds(double displaySeconds) const
{
    if (!m_recipe.processing().reverse)
        return displaySeconds;
    const double duration = m_loader.durationSeconds();
    return duration - displaySeconds;
}

double SampleEditorTrim::displayTrimStart() const
{
    // Reversed, the upper bound plays first: a trim of 2 to 5 s in a file of 10 s is displayed
    // from 5 to 8.
    return m_recipe.processing().reverse ? sourceSeconds(m_recipe.processing().trim.upper)
                                         : m_recipe.processing().trim.lower;
}

double SampleEditorTrim::displayTrimEnd() const
{
    return displayTrimStart() +
           std::max(m_recipe.processing().trim.upper - m_recipe.processing().trim.lower, 0.0);
}

void SampleEditorTrim::setTrimBound(bool start, double seconds, bool fromCurrent)
{
    // The displayed start is the lower bound when playing forwards and the upper one when
    // reversed; the end is the other way round.
    const bool lower = start != m_recipe.processing().reverse;
    const double present =
        lower ? m_recipe.processing().trim.lower : m_recipe.processing().trim.upper;
    const std::size_t edge = lower ? SampleEditorSnap::kLowerLane : SampleEditorSnap::kUpperLane;
    // Raised even when no snap follows, so that a direct move also outdates a read that is still
    // running for this edge.
    const std::uint64_t generation = m_snap.supersede(edge);
    const double rate = m_loader.sampleRate();
    const std::optional<ZeroCrossingSnap::Window> window =
        m_snap.snapToZero()
            ? ZeroCrossingSnap::window(seconds,
                                       fromCurrent ? std::optional<double>(present) : std::nullopt,
                                       rate, m_loader.frameCount())
            : std::nullopt;
    if (!window) {
        setTrimEdge(lower, seconds);
        return;
    }
    const std::shared_ptr<ZeroCrossingSnap::Reader> reader = m_snap.reader();
    // The worker cannot read the snap's plain counter, so it gets the number through this atomic.
    // Relaxed order is enough: only the number is compared, and no other data is published with
    // it.
    reader->wanted[edge].store(generation, std::memory_order_relaxed);
    const bool reverse = m_recipe.processing().reverse;
    m_workers.run(
        [reader, window = *window, edge, generation](std::stop_token) {
            // A drag asks on every movement: only the newest request of the edge reads.
            if (reader->wanted[edge].load(std::memory_order_relaxed) != generation)
                return EdgeRead{true, std::nullopt};
            return EdgeRead{false, reader->read(window)};
        },
        [this, window = *window, edge, generation, lower, present, reverse](const EdgeRead &read) {
            const SampleProcessing &now = m_recipe.processing();
            // Checked again here because a newer request, an undo or a change of direction can
            // come during the read. A bound that no longer has its `present` value was moved by
            // something else, and that move wins.
            if (read.superseded || m_snap.generation(edge) != generation ||
                now.reverse != reverse || (lower ? now.trim.lower : now.trim.upper) != present)
                return;
            const std::optional<std::int64_t> best =
                read.frames ? ZeroCrossingSnap::bestCrossing(window, *read.frames) : std::nullopt;
            // Without frames or a crossing, `best` is empty and the edge goes to the requested
            // time, so an unreadable file can still be trimmed.
            setTrimEdge(lower, snapLanded(window.seconds, window.centre, window.rate, best));
        });
}

void SampleEditorTrim::setTrimEdge(bool lower, double seconds)
{
    if (lower)
        setTrimRange(seconds, m_recipe.processing().trim.upper);
    else
        setTrimRange(m_recipe.processing().trim.lower, seconds);
}

void SampleEditorTrim::setTrimStart(double sourceSeconds, bool fromCurrent)
{
    setTrimBound(true, sourceSeconds, fromCurrent);
}

void SampleEditorTrim::setTrimEnd(double sourceSeconds, bool fromCurrent)
{
    setTrimBound(false, sourceSeconds, fromCurrent);
}

void SampleEditorTrim::setTrimRange(double lower, double upper)
{
    const double duration = m_loader.durationSeconds();
    // Written as a negation so that a NaN duration is turned away along with zero.
    if (!(duration > 0))
        return;
    double a = clamped(lower, 0, duration);
    double b = clamped(upper, 0, duration);
    // An edge dragged past the other one trades places with it: 7 and 5 become a trim of 5 to 7.
    if (b < a)
        std::swap(a, b);
    // Keeps at least 1 ms. At the end of a 10 s file, 9.9995 to 10 cannot grow to the right, so
    // the start moves back to 9.999. A file shorter than 1 ms is kept whole.
    if (b - a < 0.001) {
        b = std::min(a + 0.001, duration);
        a = std::max(b - 0.001, 0.0);
    }
    const std::size_t slicesBefore = m_recipe.processing().slices.size();
    m_edits.mutateProcessing([a, b](SampleProcessing &recipe) {
        // Markers and the loop region stay on the same audio: they move with the displayed
        // trim start.
        const double shift = recipe.reverse ? b - recipe.trim.upper : recipe.trim.lower - a;
        const double length = b - a;
        // Positions count from the displayed trim start. Moving the lower bound from 2 to 3 gives
        // a shift of -1: a marker at 1.5 goes to 0.5 and stays at 3.5 s in the file, while one at
        // 0.4 goes to -0.6 and is removed below.
        for (SampleSlice &slice : recipe.slices)
            slice.position += shift;
        // The range is half open, so a marker exactly at the trim's end goes too, as it would have
        // no audio after it.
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
        recipe.trim = {a, b};
    });
    // Signalled after the edit, so a listener that reads the recipe finds the remaining slices.
    if (const std::size_t left = m_recipe.processing().slices.size(); left < slicesBefore)
        Q_EMIT slicesDropped(static_cast<int>(slicesBefore - left), static_cast<int>(left));
}

double SampleEditorTrim::snapLanded(double seconds, std::int64_t centre, double rate,
                                    std::optional<std::int64_t> best)
{
    if (!best)
        return seconds;
    const double result = static_cast<double>(*best) / rate;
    // The hint is shown only when the point left the frame it was asked for. With centre 44100 and
    // a crossing at 44136, both at 44100 Hz, the result is about 1.0008 s, turned into display
    // time for the hint.
    if (*best != centre)
        m_snap.showSnapHint(sourceSeconds(result));
    return result;
}

void SampleEditorTrim::setNearestTrimEdge(double displaySeconds)
{
    const double start = displayTrimStart();
    const double end = displayTrimEnd();
    // A tie goes to the start: with a displayed trim of 2 to 6, a click at 4 moves the start.
    if (std::abs(displaySeconds - start) <= std::abs(displaySeconds - end)) {
        setTrimStart(sourceSeconds(displaySeconds), false);
        m_selection.setLastTouched(TouchPoint::trimStart());
    } else {
        setTrimEnd(sourceSeconds(displaySeconds), false);
        m_selection.setLastTouched(TouchPoint::trimEnd());
    }
    m_selection.focusTrim();
}

// --- Fades and direction ---

void SampleEditorTrim::setFadeIn(double seconds)
{
    m_edits.mutateProcessing([seconds](SampleProcessing &p) {
        const double length = std::max(p.trim.upper - p.trim.lower, 0.0);
        // The two fades share the trim's length, and the one being set gives way: in a trim of 2 s
        // with a fade out of 0.5, a request for 1.8 becomes 1.5.
        p.fadeIn = std::min(std::max(seconds, 0.0), std::max(length - p.fadeOut, 0.0));
    });
}

void SampleEditorTrim::setFadeOut(double seconds)
{
    m_edits.mutateProcessing([seconds](SampleProcessing &p) {
        const double length = std::max(p.trim.upper - p.trim.lower, 0.0);
        p.fadeOut = std::min(std::max(seconds, 0.0), std::max(length - p.fadeIn, 0.0));
    });
}

void SampleEditorTrim::setFadeInCurve(double curve)
{
    m_edits.mutateProcessing(
        [curve](SampleProcessing &p) { p.fadeInCurve = clamped(curve, -1, 1); });
}

void SampleEditorTrim::setFadeOutCurve(double curve)
{
    m_edits.mutateProcessing(
        [curve](SampleProcessing &p) { p.fadeOutCurve = clamped(curve, -1, 1); });
}

void SampleEditorTrim::setReverse(bool on)
{
    m_edits.mutateProcessing([on](SampleProcessing &p) { p.reverse = on; });
}

// Returns false for a control of another part, which lets the view model go on to the next one.
bool SampleEditorTrim::reset(SampleEditorResettableControl control)
{
    using Kind = SampleEditorResettableControl::Kind;
    const auto recipe = [this](const std::function<void(SampleProcessing &)> &change) {
        m_edits.mutateProcessing(change);
    };
    switch (control.kind) {
    case Kind::trimStart: {
        const double duration = m_loader.durationSeconds();
        // The displayed start is the upper bound while reversed, so that one goes to the file's
        // end. The bound is set directly, without looking for a crossing.
        if (m_recipe.processing().reverse)
            setTrimRange(m_recipe.processing().trim.lower, duration);
        else
            setTrimRange(0, m_recipe.processing().trim.upper);
        return true;
    }
    case Kind::trimEnd: {
        const double duration = m_loader.durationSeconds();
        if (m_recipe.processing().reverse)
            setTrimRange(0, m_recipe.processing().trim.upper);
        else
            setTrimRange(m_recipe.processing().trim.lower, duration);
        return true;
    }
    case Kind::fadeIn:
        // Resetting a fade also straightens its curve, while resetting the curve alone keeps the
        // fade's length.
        recipe([](SampleProcessing &p) { p.fadeIn = 0, p.fadeInCurve = 0; });
        return true;
    case Kind::fadeOut:
        recipe([](SampleProcessing &p) { p.fadeOut = 0, p.fadeOutCurve = 0; });
        return true;
    case Kind::fadeInCurve:
        recipe([](SampleProcessing &p) { p.fadeInCurve = 0; });
        return true;
    case Kind::fadeOutCurve:
        recipe([](SampleProcessing &p) { p.fadeOutCurve = 0; });
        return true;
    case Kind::reverse:
        recipe([](SampleProcessing &p) { p.reverse = false; });
        return true;
    default:
        return false;
    }
}

} // namespace quillo
