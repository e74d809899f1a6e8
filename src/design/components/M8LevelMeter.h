#pragma once

#include "core/Clock.h"
#include "design/M8Accessible.h"
#include "design/M8ThemePalette.h"
#include "design/components/M8MeterBallistics.h"
#include "design/components/MeterGeometry.h"
#include "design/components/OverhangContainer.h"

#include <QColor>
#include <QLineF>
#include <QPixmap>
#include <QRectF>

#include <functional>
#include <optional>
#include <vector>

namespace quillo {

class M8MeterScale;
class M8PressableButton;

// The stereo level meter: per lane a track, the falling peak bar, the RMS level and the peak
// hold (see M8MeterBallistics), over or under its dB scale (M8MeterScale). Vertical: scale on the
// left, lane labels below, optional loudness lane, ceiling line and gain-reduction lanes on the
// right. Horizontal: scale below, gain-reduction lanes under the level lanes and, when the owner
// can clear it, a CLIP indicator to the right. Levels run from −48 dB to 0 dB; the meter takes
// the size it is given.
//
// Levels are set on the GUI thread: setChannels() and the other setters only store, feed the
// ballistics and schedule a repaint of the bars; the scale is not drawn again unless its own
// inputs change, nor the tracks (kept in a picture of their own) unless they do. A hold fades as
// far as the repaints brought by new levels show it; there is no timer. The holds fade by clock()
// (setClock() for tests).
class M8LevelMeter : public OverhangContainer, public M8Accessible
{
public:
    using Axis = MeterGeometry::Axis;
    using Channel = M8LevelMeterChannel;

    struct Loudness {
        std::optional<double> shortTermLUFS;
        std::optional<double> momentaryLUFS;

        bool operator==(const Loudness &) const = default;
    };

    // Everything the owner gives the meter.
    struct Inputs {
        Axis axis = Axis::vertical;
        // The first two are drawn: lane 0 left, lane 1 right.
        std::vector<Channel> channels;
        std::optional<Loudness> loudness;
        std::optional<double> ceilingDB;
        // Gain reduction per dynamics stage in dB (positive); none draws an empty lane.
        std::optional<std::vector<std::optional<double>>> reductionsDB;
        // Reduction lanes the scale keeps room for even when fewer are given.
        int reservedLanes = 0;
        bool clipped = false;
    };

    // One filled rectangle, or a line when `lineWidth` is above 0. A still shape (a lane's
    // track) stays the same from frame to frame while the size, theme and lanes do, and lies
    // behind every shape that is not still.
    struct Shape {
        QRectF rect;
        QLineF line;
        QColor colour;
        double lineWidth = 0;
        bool still = false;

        bool operator==(const Shape &) const = default;
    };

    // The bars, marks and lanes for `inputs` on a canvas of `size`, back to front. The bars
    // show the ballistics' falls and holds (read as they are: update them first); `now` fades
    // the holds. A vertical peak bar is translucent and drawn only above an opaque RMS level,
    // which covers the rest of it.
    static std::vector<Shape> drawing(const Inputs &inputs, QSizeF size,
                                      const M8MeterBallistics &ballistics, Clock::TimePoint now,
                                      const M8Theme::Palette &palette, const QColor &accent);

    static constexpr double kClipSpacing = 8;
    static constexpr double kClipFrame = 32;

    explicit M8LevelMeter(Axis axis = Axis::vertical, QWidget *parent = nullptr);
    ~M8LevelMeter() override;

    const Inputs &inputs() const { return m_inputs; }
    const M8MeterBallistics &ballistics() const { return m_ballistics; }

    void setAxis(Axis axis);
    void setChannels(const std::vector<Channel> &channels);
    void setLoudness(const std::optional<Loudness> &loudness);
    void setCeilingDB(std::optional<double> ceilingDB);
    void setReductionsDB(const std::optional<std::vector<std::optional<double>>> &reductionsDB);
    void setReservedLanes(int lanes);
    void setClipped(bool clipped);
    // With an action, a horizontal meter shows the CLIP indicator and a click on it runs the
    // action; without one there is no indicator (and no gap for it).
    void setOnClearClip(std::function<void()> onClearClip);

    // The parts: the scale layer, the layer with the bars, and the CLIP indicator (hidden when
    // not shown).
    M8MeterScale *scale() const { return m_scale; }
    QWidget *canvas() const { return m_canvas; }
    M8PressableButton *clipIndicator() const { return m_clip; }

    // Help texts of the CLIP indicator.
    static QString clipHelp(bool clipped);

    // A progress bar named "Level" unless given a name, valued by the louder drawn lane's peak
    // on the meter's range ("−18 dB"; nothing without channels); the CLIP indicator is its only
    // child. Level changes are not announced: they come many times a second.
    QAccessible::Role accessibleRole() const override { return QAccessible::ProgressBar; }
    QString accessibleFallbackName() const override { return QStringLiteral("Level"); }
    QString accessibleValueText() const override;
    std::optional<M8AccessibleRange> accessibleRange() const override;
    bool accessibleShowsChild(const QWidget *child) const override;

private:
    QSize areaSizeHint() const;
    void paintCanvas(QPainter &painter, QSizeF size);
    // Draws `shapes`' still ones into m_still unless it already holds them at this size.
    void updateStill(const std::vector<Shape> &shapes, QSizeF size, qreal ratio);
    void inputsChanged();
    void scaleChanged();
    void clipChanged();

    Inputs m_inputs;
    M8MeterBallistics m_ballistics;
    std::function<void()> m_onClearClip;
    QWidget *m_area = nullptr;
    M8MeterScale *m_scale = nullptr;
    QWidget *m_canvas = nullptr;
    M8PressableButton *m_clip = nullptr;
    // The still shapes as last drawn, and their picture.
    std::vector<Shape> m_stillShapes;
    QPixmap m_still;
};

} // namespace quillo
