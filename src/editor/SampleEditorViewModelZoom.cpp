/*
 * Controls which part of the waveform is on screen, through a zoom factor and a scroll offset. At
 * zoom 1 the whole file fits the width, and the content is width times zoom wide. New zoom values
 * pass through applyZoom, which then pulls the offset back into range; scrollTo works with the
 * current zoom and so has to come after it. m_zoomMemory holds the view that the focus and slice
 * toggles return to, and zooming by hand discards it. Times are in display seconds.
 */
#include "editor/SampleEditorPlayback.h"
#include "editor/SampleEditorViewModel.h"

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {

constexpr double kFocusWindowSeconds = 0.1;
// Share of the width that a zoomed slice takes up, leaving a little of its surroundings in view.
constexpr double kSliceFill = 0.9;
constexpr double kEdgeTolerance = 0.5; // points

} // namespace

// Allows four points per frame: 48000 frames in a width of 800 give 240. Short samples and a width
// not yet known get the fixed minimum instead.
double SampleEditorViewModel::maximumZoom(double width) const
{
    if (m_frameCount < 1 || !(width > 0))
        return kMinimumMaximumZoom;
    return std::max(static_cast<double>(m_frameCount) * 4 / width, kMinimumMaximumZoom);
}

// Does not limit the zoom itself; callers pass a value already in range. The offset is clamped
// even if the zoom stays the same, because the width may have changed.
void SampleEditorViewModel::applyZoom(double zoom)
{
    if (zoom != m_zoom) {
        m_zoom = zoom;
        Q_EMIT zoomChanged();
    }
    clampScrollOffset();
}

void SampleEditorViewModel::clampScrollOffset()
{
    // Before the screen reports a width there is no range to keep.
    if (!(m_visibleWidth > 0))
        return;
    const double largest = std::max(m_visibleWidth * (m_zoom - 1), 0.0);
    m_scrollOffset->setValue(std::clamp(m_scrollOffset->value(), 0.0, largest));
}

void SampleEditorViewModel::resetZoom()
{
    m_zoomMemory.reset();
    applyZoom(1);
}

void SampleEditorViewModel::setVisibleWidth(double width)
{
    if (!(width > 0) || width == m_visibleWidth)
        return;
    m_visibleWidth = width;
    // A wider view lowers the largest zoom, so the remembered zoom is cut down along with the
    // current one.
    const double most = maximumZoom(width);
    if (m_zoomMemory && m_zoomMemory->zoom > most)
        m_zoomMemory->zoom = most;
    applyZoom(std::min(m_zoom, most));
}

void SampleEditorViewModel::setZoom(double zoom)
{
    if (std::isnan(zoom))
        return;
    m_zoomMemory.reset();
    applyZoom(std::min(std::max(zoom, 1.0), maximumZoom(m_visibleWidth)));
}

void SampleEditorViewModel::stepZoom(int direction, double width)
{
    // The anchor must be read before the zoom changes, since it can depend on the old zoom and
    // offset.
    const ZoomAnchor anchor = zoomAnchor(width);
    m_zoomMemory.reset();
    applyZoom(EditorViewportMath::steppedZoom(direction, m_zoom, maximumZoom(width)));
    scrollTo(anchor.seconds, anchor.fraction, width);
}

bool SampleEditorViewModel::toggleZoomToFocus(double width)
{
    const double duration = m_metadata ? m_metadata->durationSeconds : 0;
    if (!(duration > 0) || !(width > 0))
        return false;
    // Only a memory left by this toggle leads back. One left by the slice toggle is replaced below
    // by the present view.
    if (m_zoomMemory && m_zoomMemory->key == ZoomMemoryKey::playhead) {
        const ZoomMemory back = *m_zoomMemory;
        m_zoomMemory.reset();
        applyZoom(back.zoom);
        scrollTo(back.centreSeconds, 0.5, width);
        return true;
    }
    const double centre = visibleCentreSeconds(width);
    // The last touched item wins over the playhead, and the view's centre is the fallback. The
    // playhead comes in source time and is converted.
    double focus = centre;
    if (const auto touched = touchedDisplaySeconds())
        focus = *touched;
    else if (const auto playhead = playheadSourceSeconds())
        focus = sourceSeconds(*playhead);
    m_zoomMemory = ZoomMemory{m_zoom, centre, ZoomMemoryKey::playhead};
    applyZoom(
        std::min(std::max(duration / kFocusWindowSeconds, 1.0), std::max(maximumZoom(width), 1.0)));
    scrollTo(focus, 0.5, width);
    return true;
}

std::optional<SampleEditorViewModel::ZoomTarget>
SampleEditorViewModel::sliceZoomTarget(int index) const
{
    const auto span = sliceSpan(index);
    if (!span || !(span->second > 0))
        return std::nullopt;
    const double duration = m_metadata ? m_metadata->durationSeconds : 0;
    ZoomTarget target;
    if (duration > 0) {
        // A 0.5 s slice in a 10 s file asks for 10 / 0.5 * 0.9 = 18, then limited to between 1 and
        // the largest zoom.
        target.zoom = std::min(std::max(maximumZoom(m_visibleWidth), 1.0),
                               std::max(duration / span->second * kSliceFill, 1.0));
    }
    target.centreSeconds = displayTrimStart() + span->first + span->second * 0.5;
    return target;
}

// Changes the zoom but leaves the scrolling to the caller, who gets the centre to scroll to. An
// empty result means that nothing changed. Without a usable selected slice, the trimmed range is
// zoomed instead.
std::optional<double> SampleEditorViewModel::toggleSliceZoom(double currentCentre)
{
    if (m_zoomMemory && m_zoomMemory->key == ZoomMemoryKey::slice) {
        const ZoomMemory back = *m_zoomMemory;
        m_zoomMemory.reset();
        applyZoom(back.zoom);
        return back.centreSeconds;
    }
    if (m_selectedSlice) {
        if (const auto target = sliceZoomTarget(*m_selectedSlice)) {
            m_zoomMemory = ZoomMemory{m_zoom, currentCentre, ZoomMemoryKey::slice};
            applyZoom(target->zoom);
            return target->centreSeconds;
        }
    }
    const double duration = m_metadata ? m_metadata->durationSeconds : 0;
    const double length = m_recipe->processing().trim.upper - m_recipe->processing().trim.lower;
    if (!(length > 0) || !(duration > 0))
        return std::nullopt;
    m_zoomMemory = ZoomMemory{m_zoom, currentCentre, ZoomMemoryKey::slice};
    applyZoom(std::min(std::max(duration / length * kSliceFill, 1.0),
                       std::max(maximumZoom(m_visibleWidth), 1.0)));
    return displayTrimStart() + length * 0.5;
}

void SampleEditorViewModel::selectSliceKeepingZoom(int index)
{
    // Copied before the selection discards it. Putting it back means that leaving the zoom returns
    // to the view before the first slice was zoomed, not to the previous slice.
    std::optional<ZoomMemory> kept;
    if (m_zoomMemory && m_zoomMemory->key == ZoomMemoryKey::slice)
        kept = m_zoomMemory;
    setPage(EditorPage::slice);
    const bool exists =
        index >= 0 && index < static_cast<int>(m_recipe->processing().slices.size());
    selectSlice(exists ? std::optional(index) : std::nullopt); // forgets the memory
    if (!kept)
        return;
    if (const auto target = sliceZoomTarget(index)) {
        m_zoomMemory = kept;
        applyZoom(target->zoom);
        scrollTo(target->centreSeconds, 0.5, m_visibleWidth);
    }
}

// Places a time at a fraction of the width. With 10 s, width 800 and zoom 4, the content is 3200
// wide, and 5 s at fraction 0.5 gives 1600 - 400 = 1200. Content that fits the width gets offset
// 0.
void SampleEditorViewModel::scrollTo(double seconds, double fraction, double width)
{
    const double duration = m_metadata ? m_metadata->durationSeconds : 0;
    const double content = width * m_zoom;
    const double largest = std::max(content - width, 0.0);
    double offset = 0;
    if (duration > 0 && width > 0 && content > width) {
        offset = std::clamp(seconds / duration, 0.0, 1.0) * content -
                 std::clamp(fraction, 0.0, 1.0) * width;
        offset = std::clamp(offset, 0.0, largest);
    }
    m_scrollOffset->setValue(std::clamp(offset, 0.0, largest));
}

void SampleEditorViewModel::keepTimeVisible(double seconds, double margin)
{
    const double duration = m_metadata ? m_metadata->durationSeconds : 0;
    if (!(m_visibleWidth > 0) || !(m_zoom > 1) || !(duration > 0))
        return;
    // The time's place in the content. With width 800 and margin 0.1 it may lie from 80 to 720
    // points into the view without any scrolling; beyond that it is brought to the nearer margin.
    const double x = m_visibleWidth * m_zoom * std::clamp(seconds / duration, 0.0, 1.0);
    const double offset = m_scrollOffset->value();
    if (x < offset + margin * m_visibleWidth)
        scrollTo(seconds, margin, m_visibleWidth);
    else if (x > offset + (1 - margin) * m_visibleWidth)
        scrollTo(seconds, 1 - margin, m_visibleWidth);
}

// Returns false when the view is already at the edge and the selection did not change. The
// tolerance absorbs rounding in the offset.
bool SampleEditorViewModel::scrollToEdge(bool toEnd, bool selectionChanged)
{
    const double offset = m_scrollOffset->value();
    const double largest = std::max(m_visibleWidth * (m_zoom - 1), 0.0);
    const bool atEdge = toEnd ? offset >= largest - kEdgeTolerance : offset <= kEdgeTolerance;
    if (atEdge && !selectionChanged)
        return false;
    const double duration = m_metadata ? m_metadata->durationSeconds : 0;
    scrollTo(toEnd ? duration : 0, toEnd ? 1 : 0, m_visibleWidth);
    return true;
}

double SampleEditorViewModel::visibleCentreSeconds(double width) const
{
    const double content = width * m_zoom;
    if (!m_metadata || !(content > 0))
        return 0;
    // The reverse of scrollTo at fraction 0.5: offset 1200, width 800 and content 3200 give 0.5,
    // the middle of the file.
    const double at = (m_scrollOffset->value() + width * 0.5) / content;
    return std::clamp(at, 0.0, 1.0) * m_metadata->durationSeconds;
}

SampleEditorViewModel::ZoomAnchor SampleEditorViewModel::zoomAnchor(double width) const
{
    if (m_selectedSlice) {
        if (const auto span = sliceSpan(*m_selectedSlice))
            return {displayTrimStart() + span->first + span->second * 0.5, 0.5};
    }
    if (const auto cursor = m_playback->cursorSourceSeconds())
        return {sourceSeconds(*cursor), 0.5};
    return {visibleCentreSeconds(width), 0.5};
}

void SampleEditorViewModel::setDisplayZoomDB(double db)
{
    // NaN is unequal to everything, so it would get past the comparison below and be stored.
    if (std::isnan(db))
        return;
    const double clamped = std::clamp(db, -kDisplayZoomLimitDB, kDisplayZoomLimitDB);
    if (clamped == m_displayZoomDB)
        return;
    m_displayZoomDB = clamped;
    Q_EMIT displayZoomDBChanged();
}

int SampleEditorViewModel::geometryBins(double width) const
{
    const std::optional<int> peaks =
        m_waveform ? std::optional(static_cast<int>(m_waveform->peaks.size())) : std::nullopt;
    return EditorViewportMath::geometryBins(peaks, width, m_zoom);
}

bool SampleEditorViewModel::needsDetailTiles(double width) const
{
    const int peaks = m_waveform ? static_cast<int>(m_waveform->peaks.size()) : 0;
    return EditorViewportMath::needsDetail(peaks, width, m_zoom);
}

EditorViewportMath::FrameMapping SampleEditorViewModel::frameMapping() const
{
    return EditorViewportMath::frameMapping(m_recipe->processing(), m_frameCount,
                                            m_metadata ? m_metadata->sampleRate : 0.0);
}

} // namespace quillo
