#pragma once

#include "editor/WaveformScrollOffset.h"

#include <QObject>

#include <cstdint>
#include <optional>

namespace quillo {

// The sample editor's view onto the waveform: zoom, horizontal scroll, the view's width, the
// level zoom and the zoom to go back to. Times are display seconds over the file's duration;
// widths and offsets are points. The content is the visible width times the zoom wide; the
// scroll offset stays within 0 … visible width × (zoom − 1). The editor's view model owns it
// and tells it the file's length; screens read it. GUI thread.
class SampleEditorViewport : public QObject
{
    Q_OBJECT

public:
    enum class ZoomMemoryKey { slice, playhead };

    // The zoom and view centre from before a zoom-to command, so the same command goes back.
    struct ZoomMemory {
        double zoom = 1;
        double centreSeconds = 0;
        ZoomMemoryKey key = ZoomMemoryKey::slice;
        friend bool operator==(const ZoomMemory &, const ZoomMemory &) = default;
    };

    static constexpr double kMinimumMaximumZoom = 64;
    static constexpr double kDisplayZoomLimitDB = 24;

    explicit SampleEditorViewport(QObject *parent = nullptr);

    // The file's length in frames and seconds; none yet: 0.
    void setFileLength(std::int64_t frames) { m_frameCount = frames; }
    void setDuration(double seconds) { m_duration = seconds; }

    double zoom() const { return m_zoom; }
    double displayZoomDB() const { return m_displayZoomDB; }
    double visibleWidth() const { return m_visibleWidth; }
    WaveformScrollOffset &scrollOffset() const { return *m_scrollOffset; }
    const std::optional<ZoomMemory> &zoomMemory() const { return m_zoomMemory; }

    // max(frames × 4 / width, 64): one frame 4 points wide, never below 64; 64 without frames
    // or width.
    double maximumZoom(double width) const;
    // The waveform view's width; ≤ 0 or unchanged does nothing. Lowers a zoom (and a remembered
    // zoom) above the new maximum.
    void setVisibleWidth(double width);
    // Forgets the zoom memory; clamps into 1 … maximum zoom of the visible width.
    void setZoom(double zoom);
    // Takes `zoom` as it is, keeping the memory; the scroll offset is clamped to the new range.
    void applyZoom(double zoom);
    // Zoom 1, nothing remembered.
    void resetZoom();
    void remember(ZoomMemory memory) { m_zoomMemory = memory; }
    void forgetZoomMemory() { m_zoomMemory.reset(); }
    // Puts `seconds` at `fraction` of a view `width` points wide, as far as the content allows.
    void scrollTo(double seconds, double fraction, double width);
    // Scrolls so that `seconds` sits `margin` of the view from the edge it left; nothing while
    // it lies inside the middle (1 − 2 × margin) of the view or at zoom 1.
    void keepTimeVisible(double seconds, double margin = 0.1);
    // Scrolls to the file's start (fraction 0) or end (fraction 1) unless the view is within
    // 0.5 points of that edge and `selectionChanged` is false; true when it scrolled.
    bool scrollToEdge(bool toEnd, bool selectionChanged);
    // The display time at the middle of a view `width` points wide; 0 without a duration.
    double visibleCentreSeconds(double width) const;
    // Clamped to ±24 dB; signals only on a change.
    void setDisplayZoomDB(double db);

Q_SIGNALS:
    void zoomChanged();
    void displayZoomDBChanged();

private:
    void clampScrollOffset();

    std::int64_t m_frameCount = 0;
    double m_duration = 0;
    double m_zoom = 1.0;
    double m_displayZoomDB = 0;
    double m_visibleWidth = 0;
    std::optional<ZoomMemory> m_zoomMemory;
    WaveformScrollOffset *m_scrollOffset = new WaveformScrollOffset(this); // child
};

} // namespace quillo
