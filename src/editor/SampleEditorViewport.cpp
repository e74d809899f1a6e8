/*
 * Keeps zoom and horizontal scroll consistent while the zoom, the position or the view's width
 * changes. The zoom is written in one place, applyZoom, which signals a change and then pulls the
 * scroll offset back into range. scrollTo derives its offset from the current zoom, so callers
 * apply the zoom first and scroll second.
 */
#include "editor/SampleEditorViewport.h"

#include <algorithm>
#include <cmath>

namespace quillo {
namespace {

constexpr double kEdgeTolerance = 0.5; // points

} // namespace

SampleEditorViewport::SampleEditorViewport(QObject *parent) : QObject(parent)
{}

double SampleEditorViewport::maximumZoom(double width) const
{
    if (m_frameCount < 1 || !(width > 0))
        return kMinimumMaximumZoom;
    // 480,000 frames in 1,000 points give 1,920; 10,000 frames give 40, raised to 64.
    return std::max(static_cast<double>(m_frameCount) * 4 / width, kMinimumMaximumZoom);
}

void SampleEditorViewport::applyZoom(double zoom)
{
    if (zoom != m_zoom) {
        m_zoom = zoom;
        Q_EMIT zoomChanged();
    }
    // Runs for an unchanged zoom as well, because setVisibleWidth relies on it to refit the offset
    // to a new width.
    clampScrollOffset();
}

void SampleEditorViewport::clampScrollOffset()
{
    // Before the screen reports a width there is no range to keep.
    if (!(m_visibleWidth > 0))
        return;
    const double largest = std::max(m_visibleWidth * (m_zoom - 1), 0.0);
    m_scrollOffset->setValue(std::clamp(m_scrollOffset->value(), 0.0, largest));
}

void SampleEditorViewport::resetZoom()
{
    m_zoomMemory.reset();
    applyZoom(1);
}

void SampleEditorViewport::setVisibleWidth(double width)
{
    if (!(width > 0) || width == m_visibleWidth)
        return;
    m_visibleWidth = width;
    const double most = maximumZoom(width);
    if (m_zoomMemory && m_zoomMemory->zoom > most)
        m_zoomMemory->zoom = most;
    applyZoom(std::min(m_zoom, most));
}

void SampleEditorViewport::setZoom(double zoom)
{
    // NaN would pass through std::max and std::min below and become the zoom.
    if (std::isnan(zoom))
        return;
    m_zoomMemory.reset();
    applyZoom(std::min(std::max(zoom, 1.0), maximumZoom(m_visibleWidth)));
}

void SampleEditorViewport::scrollTo(double seconds, double fraction, double width)
{
    const double content = width * m_zoom;
    const double largest = std::max(content - width, 0.0);
    double offset = 0;
    if (m_duration > 0 && width > 0 && content > width) {
        // Second 5 of 10 at fraction 0.5, width 800 and zoom 4: 0.5 × 3200 − 400 = 1200.
        offset = std::clamp(seconds / m_duration, 0.0, 1.0) * content -
                 std::clamp(fraction, 0.0, 1.0) * width;
        offset = std::clamp(offset, 0.0, largest);
    }
    m_scrollOffset->setValue(std::clamp(offset, 0.0, largest));
}

void SampleEditorViewport::keepTimeVisible(double seconds, double margin)
{
    if (!(m_visibleWidth > 0) || !(m_zoom > 1) || !(m_duration > 0))
        return;
    // The time's place in the content. With width 800, offset 1000 and margin 0.1 nothing moves
    // for x in 1080 … 1720; x = 1800 lies to the right, and the offset becomes 1800 − 720 = 1080.
    const double x = m_visibleWidth * m_zoom * std::clamp(seconds / m_duration, 0.0, 1.0);
    const double offset = m_scrollOffset->value();
    if (x < offset + margin * m_visibleWidth)
        scrollTo(seconds, margin, m_visibleWidth);
    else if (x > offset + (1 - margin) * m_visibleWidth)
        scrollTo(seconds, 1 - margin, m_visibleWidth);
}

bool SampleEditorViewport::scrollToEdge(bool toEnd, bool selectionChanged)
{
    const double offset = m_scrollOffset->value();
    const double largest = std::max(m_visibleWidth * (m_zoom - 1), 0.0);
    // At zoom 1 `largest` is 0, so offset 0 counts as both edges.
    const bool atEdge = toEnd ? offset >= largest - kEdgeTolerance : offset <= kEdgeTolerance;
    if (atEdge && !selectionChanged)
        return false;
    scrollTo(toEnd ? m_duration : 0, toEnd ? 1 : 0, m_visibleWidth);
    return true;
}

double SampleEditorViewport::visibleCentreSeconds(double width) const
{
    const double content = width * m_zoom;
    if (!(content > 0))
        return 0;
    const double at = (m_scrollOffset->value() + width * 0.5) / content;
    return std::clamp(at, 0.0, 1.0) * m_duration;
}

void SampleEditorViewport::setDisplayZoomDB(double db)
{
    // NaN compares unequal to everything, so it would count as a change below.
    if (std::isnan(db))
        return;
    const double clamped = std::clamp(db, -kDisplayZoomLimitDB, kDisplayZoomLimitDB);
    if (clamped == m_displayZoomDB)
        return;
    m_displayZoomDB = clamped;
    Q_EMIT displayZoomDBChanged();
}

} // namespace quillo
