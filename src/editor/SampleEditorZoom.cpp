/*
 * Turns zoom commands into calls on the viewport: a command works out a zoom and a time, applies
 * the zoom, then scrolls there or hands the time back to its caller. The viewport has a single
 * zoom memory, whose key tells the two toggles apart: a toggle goes back only through a memory
 * with its own key, and otherwise replaces the memory when it zooms in. Apart from references to
 * its collaborators this class holds no state, so recipe, file length and selection are read
 * afresh on each call.
 */
#include "editor/SampleEditorZoom.h"

#include "editor/SampleEditorLoader.h"
#include "editor/SampleEditorPlayback.h"
#include "editor/SampleEditorRecipe.h"
#include "editor/SampleEditorSelection.h"
#include "editor/SampleEditorSlices.h"
#include "editor/SampleEditorTrim.h"
#include "editor/SampleEditorViewport.h"

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {

constexpr double kFocusWindowSeconds = 0.1;
// The share of the view a zoomed slice or trim fills; the rest stays free around it.
constexpr double kSliceFill = 0.9;

using EditorPage = SampleEditorSelection::EditorPage;
using ZoomMemory = SampleEditorViewport::ZoomMemory;
using ZoomMemoryKey = SampleEditorViewport::ZoomMemoryKey;

} // namespace

SampleEditorZoom::SampleEditorZoom(SampleEditorViewport &viewport, SampleEditorSelection &selection,
                                   const SampleEditorRecipe &recipe,
                                   const SampleEditorLoader &loader, const SampleEditorTrim &trim,
                                   const SampleEditorSlices &slices,
                                   const SampleEditorPlayback &playback, QObject *parent)
    : QObject(parent), m_viewport(viewport), m_selection(selection), m_recipe(recipe),
      m_loader(loader), m_trim(trim), m_slices(slices), m_playback(playback)
{}

void SampleEditorZoom::stepZoom(int direction, double width)
{
    // Taken before the zoom changes: the view centre is computed from the current zoom and offset.
    const ZoomAnchor anchor = zoomAnchor(width);
    m_viewport.forgetZoomMemory();
    m_viewport.applyZoom(EditorViewportMath::steppedZoom(direction, m_viewport.zoom(),
                                                         m_viewport.maximumZoom(width)));
    m_viewport.scrollTo(anchor.seconds, anchor.fraction, width);
}

bool SampleEditorZoom::toggleZoomToFocus(double width, std::optional<double> focusSeconds)
{
    const double duration = m_loader.durationSeconds();
    if (!(duration > 0) || !(width > 0))
        return false;
    if (m_viewport.zoomMemory() && m_viewport.zoomMemory()->key == ZoomMemoryKey::playhead) {
        // A copy, since forgetZoomMemory empties the optional this would otherwise refer to.
        const ZoomMemory back = *m_viewport.zoomMemory();
        m_viewport.forgetZoomMemory();
        m_viewport.applyZoom(back.zoom);
        m_viewport.scrollTo(back.centreSeconds, 0.5, width);
        return true;
    }
    const double centre = m_viewport.visibleCentreSeconds(width);
    const double focus = focusSeconds.value_or(centre);
    // Stores the zoom still in force, so it has to come before applyZoom. A slice memory held
    // until now is lost.
    m_viewport.remember(ZoomMemory{m_viewport.zoom(), centre, ZoomMemoryKey::playhead});
    // A 30 s file gives 30 / 0.1 = 300, if the maximum allows it; a 0.05 s file gives 0.5, raised
    // to 1.
    m_viewport.applyZoom(std::min(std::max(duration / kFocusWindowSeconds, 1.0),
                                  std::max(m_viewport.maximumZoom(width), 1.0)));
    m_viewport.scrollTo(focus, 0.5, width);
    return true;
}

std::optional<SampleEditorZoom::ZoomTarget> SampleEditorZoom::sliceZoomTarget(int index) const
{
    const auto span = m_slices.sliceSpan(index);
    if (!span || !(span->second > 0))
        return std::nullopt;
    const double duration = m_loader.durationSeconds();
    ZoomTarget target;
    if (duration > 0) {
        // A 1.5 s slice of a 60 s file: 60 / 1.5 × 0.9 = 36. Without a duration the target keeps
        // zoom 1.
        target.zoom = std::min(std::max(m_viewport.maximumZoom(m_viewport.visibleWidth()), 1.0),
                               std::max(duration / span->second * kSliceFill, 1.0));
    }
    // Spans count from the trim start: with the trim at 2 s, a slice at 3 s lasting 1.5 s has its
    // middle at 2 + 3 + 0.75 = 5.75 s.
    target.centreSeconds = m_trim.displayTrimStart() + span->first + span->second * 0.5;
    return target;
}

std::optional<double> SampleEditorZoom::toggleSliceZoom(double currentCentre)
{
    if (m_viewport.zoomMemory() && m_viewport.zoomMemory()->key == ZoomMemoryKey::slice) {
        const ZoomMemory back = *m_viewport.zoomMemory();
        m_viewport.forgetZoomMemory();
        m_viewport.applyZoom(back.zoom);
        // Only the zoom is back at this point; applyZoom merely clamps the offset, so the old
        // position returns once the caller centres this time.
        return back.centreSeconds;
    }
    // A selected slice without a span, or with an empty one, falls through to the trim.
    if (const std::optional<int> selected = m_selection.selectedSlice()) {
        if (const auto target = sliceZoomTarget(*selected)) {
            m_viewport.remember(ZoomMemory{m_viewport.zoom(), currentCentre, ZoomMemoryKey::slice});
            m_viewport.applyZoom(target->zoom);
            return target->centreSeconds;
        }
    }
    const double duration = m_loader.durationSeconds();
    const double length = m_recipe.processing().trim.upper - m_recipe.processing().trim.lower;
    // Tested before remember, so a toggle that can do nothing leaves an existing memory alone.
    if (!(length > 0) || !(duration > 0))
        return std::nullopt;
    m_viewport.remember(ZoomMemory{m_viewport.zoom(), currentCentre, ZoomMemoryKey::slice});
    // A 20 s trim in a 60 s file gives 2.7. A trim as long as the file gives 0.9, raised to 1.
    m_viewport.applyZoom(
        std::min(std::max(duration / length * kSliceFill, 1.0),
                 std::max(m_viewport.maximumZoom(m_viewport.visibleWidth()), 1.0)));
    return m_trim.displayTrimStart() + length * 0.5;
}

void SampleEditorZoom::selectSliceKeepingZoom(int index)
{
    // Copied before the selection changes, because the memory does not survive that.
    std::optional<ZoomMemory> kept;
    if (m_viewport.zoomMemory() && m_viewport.zoomMemory()->key == ZoomMemoryKey::slice)
        kept = m_viewport.zoomMemory();
    m_selection.setPage(EditorPage::slice);
    // An index outside the recipe's slices, such as −1, clears the selection.
    const bool exists = index >= 0 && index < static_cast<int>(m_recipe.processing().slices.size());
    m_selection.selectSlice(exists ? std::optional(index) : std::nullopt); // forgets the memory
    if (!kept)
        return;
    if (const auto target = sliceZoomTarget(index)) {
        // Puts back the original memory, not the current view, so after moving across several
        // slices one toggle still returns to the view from before the first zoom.
        m_viewport.remember(*kept);
        m_viewport.applyZoom(target->zoom);
        m_viewport.scrollTo(target->centreSeconds, 0.5, m_viewport.visibleWidth());
    }
}

SampleEditorZoom::ZoomAnchor SampleEditorZoom::zoomAnchor(double width) const
{
    if (const std::optional<int> selected = m_selection.selectedSlice()) {
        if (const auto span = m_slices.sliceSpan(*selected))
            return {m_trim.displayTrimStart() + span->first + span->second * 0.5, 0.5};
    }
    if (const auto cursor = m_playback.cursorSourceSeconds())
        return {m_trim.sourceSeconds(*cursor), 0.5};
    return {m_viewport.visibleCentreSeconds(width), 0.5};
}

int SampleEditorZoom::geometryBins(double width) const
{
    const std::optional<SampleWaveform> &waveform = m_loader.waveform();
    // No waveform is passed on as an absent count, distinct from a waveform with 0 peaks;
    // needsDetailTiles treats both as 0.
    const std::optional<int> peaks =
        waveform ? std::optional(static_cast<int>(waveform->peaks.size())) : std::nullopt;
    return EditorViewportMath::geometryBins(peaks, width, m_viewport.zoom());
}

bool SampleEditorZoom::needsDetailTiles(double width) const
{
    const std::optional<SampleWaveform> &waveform = m_loader.waveform();
    const int peaks = waveform ? static_cast<int>(waveform->peaks.size()) : 0;
    return EditorViewportMath::needsDetail(peaks, width, m_viewport.zoom());
}

EditorViewportMath::FrameMapping SampleEditorZoom::frameMapping() const
{
    // FrameMapping is also part of WaveformDetailLoader's key, so a tile requested with a changed
    // mapping does not match one cached for the old mapping.
    return EditorViewportMath::frameMapping(m_recipe.processing(), m_loader.frameCount(),
                                            m_loader.sampleRate());
}

} // namespace quillo
