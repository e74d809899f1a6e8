#pragma once

#include "design/components/MeterGeometry.h"

#include <QColor>
#include <QFont>
#include <QLineF>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <array>
#include <optional>

namespace quillo {

// The level meter's dB scale: ticks at 0, −6, −12, −24 and −48 dB with their labels, the −6 dB
// reference line in the accent, and lane labels (vertical) or the ceiling mark (horizontal).
// Its geometry is the meter's, so the ticks line up with the bars drawn over or under it.
//
// The picture is kept in a pixmap and drawn again only when the configuration, the size or the
// theme changes, so meters that update many times a second do not lay out their text again.
// Clicks pass through it. GUI thread.
class M8MeterScale : public QWidget
{
public:
    using Axis = MeterGeometry::Axis;

    // What the picture depends on besides size and theme.
    struct Config {
        Axis axis = Axis::vertical;
        // The meter has a loudness lane: ticks run over it and "LU" is labelled.
        bool showsSum = false;
        // Gain-reduction lanes under a horizontal meter: they lengthen its ticks.
        int lanes = 0;
        // Drawn by the horizontal scale only.
        std::optional<double> ceilingDB;

        bool operator==(const Config &) const = default;
    };

    static constexpr std::array<int, 5> kTicksDB{0, -6, -12, -24, -48};

    // A text placed by one point: `alignment` says which edges or centre lines lie on `anchor`.
    struct Label {
        QString text;
        QPointF anchor;
        Qt::Alignment alignment;

        bool operator==(const Label &) const = default;
    };

    // Everything the scale draws for `config` in a canvas of `size`.
    struct Layout {
        QList<QLineF> ticks;           // 0.5 wide, ink3
        QLineF reference;              // the −6 dB line: 1 wide, the accent at 60 %
        std::optional<QLineF> ceiling; // 1 wide, warn
        QList<Label> levelLabels;      // ink1
        QList<Label> laneLabels;       // ink2
    };
    static Layout layout(const Config &config, QSizeF size);

    // Lane labels as drawn: centred on their anchors, neighbours at least kCaptionGap apart.
    // Where `font` would bring two closer, a smaller size is used (down to kMinCaptionPixels)
    // and, when even that does not fit, the later one of the pair is left out.
    struct Captions {
        QFont font;
        QList<Label> labels;
    };
    static constexpr double kCaptionGap = 4;
    static constexpr int kMinCaptionPixels = 7;
    static Captions fittedCaptions(const QList<Label> &labels, const QFont &font);

    explicit M8MeterScale(QWidget *parent = nullptr);

    const Config &config() const { return m_config; }
    // Draws again only when `config` differs from the current one.
    void setConfig(const Config &config);

    // How many times the picture was drawn (not merely shown).
    int renderCount() const { return m_renders; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void invalidate();
    void render();

    Config m_config;
    QPixmap m_picture;
    bool m_pictureValid = false;
    int m_renders = 0;
};

} // namespace quillo
