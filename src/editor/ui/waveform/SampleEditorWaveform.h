#pragma once

#include "design/GlowCache.h"
#include "editor/WaveformGeometryBuilder.h"
#include "editor/ui/waveform/LaneTile.h"
#include "editor/ui/waveform/LoopGrid.h"
#include "editor/ui/waveform/WaveformOverlays.h"
#include "editor/ui/waveform/WaveformTile.h"
#include "editor/ui/waveform/WaveformTileCache.h"
#include "editor/ui/waveform/WaveformViewState.h"

#include <QPointer>
#include <QRegion>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

namespace quillo {

class Clock;
class SampleEditorViewModel;
class SampleEditorWaveformNavigator;
class WaveformInput;

// The editor's waveform: the 26 pt lane strip (ruler, trim and slice flags), the tiled waveform
// with its overlays (fade highlight, compressor trail, playhead, snap tick, threshold lines) and
// the 28 pt navigator below. Tiles are rendered once into images and blitted while the shared
// viewport scrolls; while playing only the playhead's strips (and the trail's band) repaint. Its
// width is the model's visible width; it claims the keyboard when shown and when its window is
// activated while no control of the window has the focus, but not when the window comes back
// from a popover of its own, which gives the focus back where it was as a popup does. With the
// focus, Tab steps through the slices (the editor's keys) and Ctrl+Tab moves on at once. Pointer
// input goes to WaveformInput. GUI thread.
class SampleEditorWaveform : public QWidget
{
public:
    static constexpr int kMinimumHeight = 120;
    static constexpr double kLaneHeight = 26;
    static constexpr double kNavigatorHeight = 28;
    static constexpr double kTileWidth = 1024;
    // Said with the sample's facts once it has slices.
    static inline const QString kSliceKeysHelp =
        QStringLiteral("Tab and Shift+Tab step through the slices, then move on; Ctrl+Tab "
                       "moves on at once.");

    // What the view is measured and drawn at.
    struct Layout {
        double width = 1;        // at least 1
        double waveHeight = 1;   // below the lane, above the navigator; at least 1
        double contentWidth = 1; // width × zoom
        double duration = 0;     // 0 without metadata
        double offset = 0;       // the shared scroll offset
    };

    // The zoomed-in detail the tiles use when the overview is too coarse.
    struct DetailTiles {
        double rungWidth = 0;
        double slot = 3;
        double tileWidth = kTileWidth;
        EditorViewportMath::FrameMapping mapping;
    };

    // Paints and tile renders, for checking what a frame costs.
    struct PaintStats {
        int paints = 0;
        int waveTilesRendered = 0; // new tile values, however many columns each was drawn in
        int laneTilesRendered = 0;
        std::int64_t waveColumnsDrawn = 0; // device columns of waveform tiles drawn
        QRegion painted;                   // every region painted since the last reset
    };

    explicit SampleEditorWaveform(SampleEditorViewModel &model, QWidget *parent = nullptr);
    ~SampleEditorWaveform() override;

    SampleEditorViewModel *model() const;
    const WaveformViewInputs &inputs() const { return m_inputs; }
    void setInputs(WaveformViewInputs inputs);
    const WaveformViewState &state() const { return m_state; }
    // For the input side; call stateChanged() after a change that shows.
    WaveformViewState &state() { return m_state; }
    void stateChanged();
    SampleEditorWaveformNavigator *navigator() const { return m_navigator; }
    // The clock of the delayed focus claim and the playhead; the steady clock unless set.
    void setClock(Clock &clock) { m_clock = &clock; }

    Layout layout() const;
    // The tempo grid for the layout, none without a tempo or a duration.
    std::optional<LoopGrid> loopGrid(const Layout &layout) const;
    std::optional<DetailTiles> detailTiles(const Layout &layout) const;
    // Display seconds at visible x of the waveform (0 at the left edge); 0 without a file.
    double displaySecondsAt(double x) const;
    // The playhead's visible x as last drawn, none when none shows.
    std::optional<double> playheadX() const { return m_playheadX; }
    // The view rectangle of the waveform area (below the lane).
    QRectF waveArea() const;

    // One frame of the playhead (the frame timer's, while playing): repaints the strips the line
    // leaves and enters, and the trail's band while the compressor runs.
    void playheadFrame();
    // Whether the frame timer runs (while playing).
    bool playheadFramesRun() const { return m_frameTimer.isActive(); }

    const PaintStats &paintStats() const { return m_stats; }
    void resetPaintStats() { m_stats = {}; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void connectModel(SampleEditorViewModel &model);
    // Schedules the lane and the waveform; the navigator below repaints on its own signals.
    void updateStrips();
    void claimKeyFocus();
    void followAnchorRequest();
    void playStateChanged();
    // The playhead's visible x for the layout; advances the playhead clock while playing.
    std::optional<double> computePlayheadX(const Layout &layout);
    QRect playheadStrip(double x) const;
    QRect trailBand() const;
    bool trailShows() const;
    std::shared_ptr<const WaveformGeometry> currentGeometry(const Layout &layout);
    void paintLane(QPainter &painter, const QRect &dirty, const Layout &layout,
                   const std::shared_ptr<const WaveformGeometry> &geometry,
                   const std::optional<LoopGrid> &grid);
    void paintWaveTiles(QPainter &painter, const QRect &dirty, const Layout &layout,
                        const std::shared_ptr<const WaveformGeometry> &geometry,
                        const std::optional<LoopGrid> &grid, const WaveformColors &colors);
    void paintOverlays(QPainter &painter, const Layout &layout, const WaveformGeometry *geometry,
                       const WaveformColors &colors);
    void paintReadout(QPainter &painter);
    Clock &clock() const;

    // What the tiles and overlays show of the recipe; other edits repaint nothing.
    struct Drawn {
        WaveformGeometryBuilder::GeometryKey::Drawn recipe;
        bool compressor = false;
        friend bool operator==(const Drawn &, const Drawn &) = default;
    };
    Drawn drawn() const;

    QPointer<SampleEditorViewModel> m_model;
    Drawn m_drawn;
    WaveformViewInputs m_inputs;
    WaveformViewState m_state;
    std::optional<WaveformViewState::AnchorRequest> m_appliedAnchor;
    std::unique_ptr<WaveformInput> m_input;
    SampleEditorWaveformNavigator *m_navigator = nullptr; // child
    Clock *m_clock = nullptr;
    QPointer<QWidget> m_watchedWindow;
    bool m_windowOverIt = false; // its window gave way to a window opened over it

    WaveformPaintBuffers m_buffers;
    GlowCache m_glows;
    WaveformTileCache<WaveformTile> m_waveTiles;
    WaveformTileCache<LaneTile> m_laneTiles;
    PlayheadClock m_playheadClock;
    std::optional<double> m_playheadX;
    QTimer m_frameTimer;
    PaintStats m_stats;
};

} // namespace quillo
