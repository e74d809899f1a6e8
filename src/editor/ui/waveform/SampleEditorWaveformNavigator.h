#pragma once

#include "editor/ui/waveform/NavigatorGeometry.h"

#include <QWidget>

#include <optional>
#include <vector>

namespace quillo {

class M8IconButton;
class SampleEditorViewModel;

// The strip under the waveform: the trim window's bars, the visible span's box to drag, its
// edges to zoom, and the zoom buttons. Keeps no zoom or scroll of its own: it reads and writes
// the model's viewport. A child of the waveform view. GUI thread.
class SampleEditorWaveformNavigator : public QWidget
{
public:
    static constexpr int kHeight = 28;
    static inline const QString kFocusZoomHelp =
        QStringLiteral("Zoom to the handle or marker moved last, or the playhead (X)");
    static inline const QString kZoomOutHelp = QStringLiteral("Zoom out");
    static inline const QString kZoomInHelp = QStringLiteral("Zoom in");
    static inline const QString kLeadingHelp = QStringLiteral("Drag to zoom from the left");
    static inline const QString kTrailingHelp = QStringLiteral("Drag to zoom from the right");

    explicit SampleEditorWaveformNavigator(SampleEditorViewModel &model, QWidget *parent = nullptr);

    QSize sizeHint() const override;

    // The strip that shows the bars and the box, and takes the drags.
    QWidget *strip() const { return m_strip; }
    M8IconButton *focusZoomButton() const { return m_focusZoom; }
    M8IconButton *zoomOutButton() const { return m_zoomOut; }
    M8IconButton *zoomInButton() const { return m_zoomIn; }
    // The bars as drawn: the trim window's overview, one per strip point (at least 24).
    const std::vector<float> &bars() const { return m_bars; }
    // The box over the strip at the model's zoom and offset.
    NavigatorGeometry::Box box() const;

    // The waveform's visible width: the model's, which the waveform view keeps.
    double visibleWidth() const;

private:
    friend class NavigatorStrip;

    void refreshBars();
    void stripPressed(double x);
    void stripMoved(double x);
    void stripReleased();

    SampleEditorViewModel &m_model;
    QWidget *m_strip = nullptr;          // child
    M8IconButton *m_focusZoom = nullptr; // child
    M8IconButton *m_zoomOut = nullptr;   // child
    M8IconButton *m_zoomIn = nullptr;    // child
    std::vector<float> m_bars;
    std::optional<NavigatorGeometry::Drag> m_drag;
    double m_pressX = 0;
};

} // namespace quillo
