/*
 * Turns stereo levels into a list of coloured shapes and paints them with as little repeated work
 * as possible. The setters store into m_inputs, and setChannels() also feeds the ballistics. A
 * canvas repaint brings the ballistics up to the current time, lets drawing() build the shapes
 * back to front, and paints them over a cached picture of the tracks. Inputs that change the
 * layout also pass through scaleChanged(), which configures the scale and renews the size hints,
 * while clipChanged() decides whether the CLIP button is visible.
 */
#include "design/components/M8LevelMeter.h"

#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/M8MeterScale.h"
#include "design/components/M8PressableButton.h"
#include "design/components/Paint.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace quillo {

namespace {

using namespace MeterGeometry;

// Used for the tracks and the vertical peak bar; the horizontal peak bar keeps its full colour.
constexpr double kBarOpacity = 0.4;
// A bar must be above this to turn to the warn colour, but a hold turns to err on reaching it: at
// exactly −0.1 dB the bar still has the accent and the hold is already err.
constexpr double kHotDB = -0.1;

// Scales the alpha the colour already has instead of replacing it: alpha 0.5 faded by 0.4 gives
// 0.2.
QColor faded(QColor colour, double opacity)
{
    colour.setAlphaF(float(colour.alphaF() * opacity));
    return colour;
}

// The layer the bars are painted on: the whole meter area, transparent to clicks.
class MeterCanvas : public QWidget
{
public:
    using Paint = std::function<void(QPainter &, QSizeF)>;

    MeterCanvas(Paint paint, QWidget *parent) : QWidget(parent), m_paint(std::move(paint))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Nothing is filled behind the bars, so the scale lying under the canvas in a vertical
        // meter shows through.
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        m_paint(painter, size());
    }

private:
    // Called on every paint without a null check, so it must hold a function.
    Paint m_paint;
};

// The meter area: the scale and the canvas stacked over its whole size.
class MeterArea : public QWidget
{
public:
    // The hint is a callback because the preferred size follows the meter's inputs; scaleChanged()
    // calls updateGeometry() so that layouts ask for it again.
    MeterArea(std::function<QSize()> hint, QWidget *parent)
        : QWidget(parent), m_hint(std::move(hint))
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

    QSize sizeHint() const override { return m_hint(); }
    // Lets a layout squeeze the meter far below its preferred size.
    QSize minimumSizeHint() const override { return {1, 1}; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // Both layers get the same rectangle, so their stacking order alone decides which is on
        // top; scaleChanged() sets it. The type check matters because children() may also hold
        // objects that are not widgets.
        for (QObject *child : children())
            if (child->isWidgetType())
                static_cast<QWidget *>(child)->setGeometry(rect());
    }

private:
    std::function<QSize()> m_hint;
};

// CLIP: lit red while something went past full scale; a click asks the owner to clear it.
class ClipIndicator : public M8PressableButton
{
public:
    static constexpr double kLabelBase = 9;
    static constexpr double kTracking = 1;

    explicit ClipIndicator(std::function<void()> clicked, QWidget *parent)
        : M8PressableButton(parent), m_clicked(std::move(clicked))
    {
        setAccessibleName(QStringLiteral("Clip"));
        setOverhang(kFocusRingReach);
        refresh();
    }

    void setClipped(bool clipped)
    {
        // Setting the same state again must neither repaint nor announce a change to assistive
        // technology.
        if (clipped == m_clipped)
            return;
        m_clipped = clipped;
        refresh();
    }

    QString accessibleValueText() const override
    {
        return m_clipped ? QStringLiteral("Clipped") : QStringLiteral("Clear");
    }
    void addAccessibleStates(QAccessible::State &state) const override
    {
        // The lit state is reported as pressed, although a click does not toggle it: only
        // setClipped() does.
        state.pressed = m_clipped;
    }

protected:
    QSize boundsSizeHint() const override
    {
        const QSizeF label = labelSize();
        // The width grows with a label wider than kClipFrame, while the height stays fixed and the
        // label sits at its top.
        return {int(std::ceil(std::max(M8LevelMeter::kClipFrame, label.width()))),
                int(M8LevelMeter::kClipFrame)};
    }

    void paintLabel(QPainter &painter) override
    {
        const M8Theme::Palette &palette = theme().m8Palette();
        const QRectF frame = bounds();
        const QSizeF size = labelSize();
        const QRectF label(frame.center().x() - size.width() / 2, frame.top(), size.width(),
                           size.height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_clipped ? palette.err : palette.bg2);
        painter.drawRoundedRect(label, 2, 2);
        Paint::strokeInside(painter, label, 2, m_clipped ? palette.err : palette.border0);
        painter.setFont(font());
        painter.setPen(m_clipped ? palette.bgLCD : palette.ink3);
        // These insets undo the padding of 8 by 4 that labelSize() adds; change both together.
        painter.drawText(label.adjusted(4, 2, -4, -2), Qt::AlignCenter, text());
        if (KeyboardFocus::showsRing(*this))
            drawFocusRing(painter, label, 2);
    }

    // The light stays as it is here. It goes out when the owner answers the request with
    // setClipped(false).
    void click() override
    {
        if (m_clicked)
            m_clicked();
    }

private:
    static QString text() { return QStringLiteral("CLIP"); }

    QFont font() const
    {
        QFont font = theme().m8Typography().monoFont(kLabelBase, QFont::Bold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, kTracking);
        return font;
    }

    QSizeF labelSize() const
    {
        const QFontMetricsF metrics(font());
        return {metrics.horizontalAdvance(text()) + 8, metrics.height() + 4};
    }

    void refresh()
    {
        // Tooltip, picture and accessible value and state all follow m_clipped, so they are
        // renewed together; the constructor calls this for the first tooltip.
        setToolTip(M8LevelMeter::clipHelp(m_clipped));
        update();
        accessibleValueChanged();
        accessibleStateChanged();
    }

    std::function<void()> m_clicked;
    bool m_clipped = false;
};

void addFill(std::vector<M8LevelMeter::Shape> &shapes, const QRectF &rect, const QColor &colour)
{
    shapes.push_back({rect, {}, colour, 0});
}

// A track goes into the cached picture, so its rectangle and colour must not depend on a level, or
// the picture would be redrawn with each new reading.
void addMeterTrack(std::vector<M8LevelMeter::Shape> &shapes, const QRectF &rect,
                   const QColor &colour)
{
    shapes.push_back({rect, {}, colour, 0, true});
}

// Gain reduction drawn as a length along a lane of `full`: 48 dB fills it.
std::optional<double> reductionLength(std::optional<double> entry, double full)
{
    if (!entry)
        return std::nullopt;
    // A negative entry counts as zero, and so does NaN, because std::max keeps its first argument
    // when the comparison fails. Zero draws nothing, like a missing entry. On a lane of 240, 12 dB
    // gives 60 and 60 dB gives the full 240.
    const double reduction = std::max(0.0, *entry);
    if (reduction / 48 > 1)
        return full;
    const double length = full * reduction / 48;
    return length > 0 ? std::optional(length) : std::nullopt;
}

// Fills `rect` in bands of whole rows, at most kBandRows each. Qt hands a fill of more than
// about 96 rows to its thread pool, and waking the pool costs far more than a narrow meter bar
// takes to fill; the band edges on whole rows leave no seams.
void fillInBands(QPainter &painter, const QRectF &rect, const QColor &colour)
{
    constexpr double kBandRows = 24;
    double top = rect.top();
    while (rect.bottom() - top > kBandRows) {
        // Rounding down puts the cut on a whole row and still moves on by more than 23 rows, so
        // the loop ends. A bar from 10.5 to 70.5 is filled as 10.5 to 34, 34 to 58 and 58 to 70.5.
        const double end = std::floor(top + kBandRows);
        painter.fillRect(QRectF(rect.left(), top, rect.width(), end - top), colour);
        top = end;
    }
    painter.fillRect(QRectF(rect.left(), top, rect.width(), rect.bottom() - top), colour);
}

} // namespace

// The caller passes in the time and the colours; neither the clock nor the theme is read here. A
// lane without a channel gets its track alone, and channels past the lane count are ignored.
std::vector<M8LevelMeter::Shape>
M8LevelMeter::drawing(const Inputs &inputs, QSizeF size, const M8MeterBallistics &ballistics,
                      Clock::TimePoint now, const M8Theme::Palette &palette, const QColor &accent)
{
    std::vector<Shape> shapes;
    const QColor track = faded(palette.lcdDim, kBarOpacity);
    // The falling mark wins over the raw peak when the lane has one. The fallback indexes the
    // channels, so check the lane against their count before calling this.
    const auto barLevel = [&](int lane) {
        const std::optional<M8MeterBallistics::Mark> fall = ballistics.fall(lane);
        return fall ? fall->value : inputs.channels[std::size_t(lane)].peakDB;
    };
    const std::vector<std::optional<double>> reductions =
        inputs.reductionsDB.value_or(std::vector<std::optional<double>>{});

    if (inputs.axis == Axis::vertical) {
        const double height = size.height();
        const double bottom = verticalBottom(height);
        const double span = verticalSpan(height);
        for (int lane = 0; lane < M8MeterBallistics::kLaneCount; ++lane) {
            // Lanes are 12 wide with a gap of 3: lane 0 covers 24 to 36 and lane 1 covers 39 to
            // 51.
            const double x = 24 + 15 * lane;
            addMeterTrack(shapes, QRectF(x, kVerticalTop, 12, height - 30), track);
            if (std::size_t(lane) >= inputs.channels.size())
                continue;
            const double bar = barLevel(lane);
            const double rms = inputs.channels[std::size_t(lane)].rmsDB;
            // A level at the floor draws nothing, and neither does NaN, for which the comparison
            // is false. The other level checks here work the same way.
            if (bar > kFloorDB) {
                const double h = span * fraction(bar);
                // What an opaque RMS level covers is left out.
                const double covered =
                    rms > kFloorDB && accent.alpha() == 255 ? span * fraction(rms) : 0;
                // With a span of 100, a peak at fraction 0.8 and an RMS at 0.5, h is 80 and
                // covered is 50, which leaves a bar of 30 on top of the RMS level. With a
                // translucent accent covered is 0 and the bar reaches the bottom. An RMS at or
                // above the peak leaves no bar.
                if (h > covered)
                    addFill(shapes, QRectF(x, bottom - h, 12, h - covered),
                            faded(bar <= kHotDB ? accent : palette.warn, kBarOpacity));
            }
            if (rms > kFloorDB) {
                const double h = span * fraction(rms);
                addFill(shapes, QRectF(x, bottom - h, 12, h), accent);
                addFill(shapes, QRectF(x, bottom - h - 0.5, 12, 1), palette.ink0);
            }
            if (const std::optional<M8MeterBallistics::Mark> hold = ballistics.hold(lane)) {
                // A hold fades with time, so its level is worked out for `now`; once it has sunk
                // to the floor it is no longer drawn.
                const double shown = hold->shown(now);
                if (shown > kFloorDB)
                    addFill(shapes, QRectF(x, bottom - span * fraction(shown) - 1, 12, 2),
                            shown >= kHotDB ? palette.err : palette.ink0);
            }
        }
        if (inputs.loudness) {
            addMeterTrack(shapes, QRectF(55, kVerticalTop, 6, span), track);
            const std::optional<double> shortTerm = inputs.loudness->shortTermLUFS;
            if (shortTerm && *shortTerm > kFloorDB) {
                const double h = span * fraction(*shortTerm);
                addFill(shapes, QRectF(55, bottom - h, 6, h), palette.ink1);
            }
            const std::optional<double> momentary = inputs.loudness->momentaryLUFS;
            // The mark is 8 wide on a lane of 6, so it sticks out by 1 on each side and stays
            // visible over the short-term bar.
            if (momentary && *momentary > kFloorDB)
                addFill(shapes, QRectF(54, bottom - span * fraction(*momentary) - 0.75, 8, 1.5),
                        accent);
        }
        if (inputs.ceilingDB) {
            const double y = verticalY(*inputs.ceilingDB, height);
            // Spans both level lanes, from 24 to 51, and comes after their bars so that it lies
            // over them.
            shapes.push_back({{}, QLineF(24, y, 51, y), palette.warn, 1});
        }
        // The loudness lane ends at 61, so it pushes the reduction lanes from 55 to 64.
        // areaSizeHint() repeats these numbers and must change with them.
        const double firstReduction = inputs.loudness ? 64 : 55;
        for (std::size_t j = 0; j < reductions.size(); ++j) {
            const double x = firstReduction + 4.0 * double(j);
            addMeterTrack(shapes, QRectF(x, kVerticalTop, 3, span), track);
            // Reduction hangs from the top of its lane, while levels grow from the bottom.
            if (const std::optional<double> length = reductionLength(reductions[j], span))
                addFill(shapes, QRectF(x, kVerticalTop, 3, *length), palette.err);
        }
        return shapes;
    }

    const double length = horizontalLength(size.width());
    for (int lane = 0; lane < M8MeterBallistics::kLaneCount; ++lane) {
        // Rows are 4 high with a gap of 2: lane 0 covers 0 to 4 and lane 1 covers 6 to 10.
        const double y = 6 * lane;
        addMeterTrack(shapes, QRectF(0, y, length, 4), track);
        if (std::size_t(lane) >= inputs.channels.size())
            continue;
        const double bar = barLevel(lane);
        // The peak is the solid bar here and the RMS level only a thin line over it, so no part of
        // the bar is left out as it is in the vertical drawing.
        if (bar > kFloorDB)
            addFill(shapes, QRectF(0, y, length * fraction(bar), 4),
                    bar <= kHotDB ? accent : palette.warn);
        const double rms = inputs.channels[std::size_t(lane)].rmsDB;
        if (rms > kFloorDB)
            addFill(shapes, QRectF(length * fraction(rms) - 0.5, y, 1, 4), palette.ink0);
        if (const std::optional<M8MeterBallistics::Mark> hold = ballistics.hold(lane)) {
            const double shown = hold->shown(now);
            if (shown > kFloorDB)
                addFill(shapes, QRectF(length * fraction(shown) - 1, y, 2, 4),
                        shown >= kHotDB ? palette.err : palette.ink0);
        }
    }
    for (std::size_t j = 0; j < reductions.size(); ++j) {
        // The first reduction row starts 2 below the second level lane; rows are 2 high with a gap
        // of 1.
        const double y = 12 + 3.0 * double(j);
        addMeterTrack(shapes, QRectF(0, y, length, 2), track);
        if (const std::optional<double> reduction = reductionLength(reductions[j], length))
            addFill(shapes, QRectF(length - *reduction, y, *reduction, 2), palette.err);
    }
    // The ceiling has no shape in this layout, because scaleChanged() hands it to the scale
    // instead.
    return shapes;
}

M8LevelMeter::M8LevelMeter(Axis axis, QWidget *parent) : OverhangContainer(parent)
{
    setOverhang(kFocusRingReach);
    // Stored directly, because setAxis() would reach for parts that do not exist yet.
    m_inputs.axis = axis;

    m_area = new MeterArea([this] { return areaSizeHint(); }, this);
    m_scale = new M8MeterScale(m_area);
    m_canvas = new MeterCanvas(
        [this](QPainter &painter, QSizeF size) { paintCanvas(painter, size); }, m_area);
    // The action is looked up at the moment of the click, so one set or replaced later through
    // setOnClearClip() takes effect without touching the indicator.
    m_clip = new ClipIndicator(
        [this] {
            if (m_onClearClip)
                m_onClearClip();
        },
        this);

    auto *row = new QHBoxLayout;
    row->setSpacing(int(kClipSpacing));
    row->addWidget(m_area, 1);
    row->addWidget(m_clip, 0, Qt::AlignTop);
    setBoundsLayout(row);

    // A repaint is enough for the tracks too: their new colours no longer match the stored shapes,
    // so updateStill() draws the picture again. The canvas as context ends the connection when it
    // is destroyed.
    connect(&Theme::current(), &Theme::changed, m_canvas, [this] { m_canvas->update(); });
    // The setters act on changes, so the starting state has to be applied to the scale and the
    // indicator here.
    scaleChanged();
    clipChanged();
}

M8LevelMeter::~M8LevelMeter() = default;

QString M8LevelMeter::clipHelp(bool clipped)
{
    return clipped ? QStringLiteral("Something went past full scale — click to clear")
                   : QStringLiteral("Lights when something goes past full scale");
}

void M8LevelMeter::setAxis(Axis axis)
{
    if (axis == m_inputs.axis)
        return;
    m_inputs.axis = axis;
    scaleChanged();
    clipChanged();
    inputsChanged();
}

void M8LevelMeter::setChannels(const std::vector<Channel> &channels)
{
    // There is no early return for equal channels, since an unchanged level is still a new reading
    // for the ballistics.
    m_inputs.channels = channels;
    // Every new reading reaches the ballistics, even when several arrive between two repaints.
    m_ballistics.update(m_inputs.channels, clock().now());
    inputsChanged();
}

void M8LevelMeter::setLoudness(const std::optional<Loudness> &loudness)
{
    if (loudness == m_inputs.loudness)
        return;
    // The scale depends on whether there is a loudness lane, not on its values, so a new value
    // costs only a repaint of the canvas.
    const bool laneChanged = loudness.has_value() != m_inputs.loudness.has_value();
    m_inputs.loudness = loudness;
    if (laneChanged)
        scaleChanged();
    inputsChanged();
}

void M8LevelMeter::setCeilingDB(std::optional<double> ceilingDB)
{
    if (ceilingDB == m_inputs.ceilingDB)
        return;
    m_inputs.ceilingDB = ceilingDB;
    // A horizontal scale is given the ceiling's value, so each new value has to reach it.
    scaleChanged();
    inputsChanged();
}

void M8LevelMeter::setReductionsDB(
    const std::optional<std::vector<std::optional<double>>> &reductionsDB)
{
    // Counted before the old list is overwritten. No list and an empty list both count as 0 lanes,
    // so changing between them leaves the scale alone.
    const std::size_t lanes = m_inputs.reductionsDB ? m_inputs.reductionsDB->size() : 0;
    m_inputs.reductionsDB = reductionsDB;
    if ((reductionsDB ? reductionsDB->size() : 0) != lanes)
        scaleChanged();
    inputsChanged();
}

void M8LevelMeter::setReservedLanes(int lanes)
{
    if (lanes == m_inputs.reservedLanes)
        return;
    m_inputs.reservedLanes = lanes;
    // The canvas needs no repaint of its own, because drawing() does not read the reserved lanes.
    scaleChanged();
}

void M8LevelMeter::setClipped(bool clipped)
{
    m_inputs.clipped = clipped;
    // The cast holds because the constructor makes m_clip a ClipIndicator and nothing replaces it.
    // No shape depends on the flag, so the canvas is left alone.
    static_cast<ClipIndicator *>(m_clip)->setClipped(clipped);
}

void M8LevelMeter::setOnClearClip(std::function<void()> onClearClip)
{
    m_onClearClip = std::move(onClearClip);
    clipChanged();
}

QSize M8LevelMeter::areaSizeHint() const
{
    // The larger of the two counts is used, so the size stays steady while the given lanes do not
    // exceed the reserved ones.
    const int reductionLanes = std::max(
        m_inputs.reservedLanes, m_inputs.reductionsDB ? int(m_inputs.reductionsDB->size()) : 0);
    if (m_inputs.axis == Axis::vertical) {
        double right = m_inputs.loudness ? 62 : 52;
        // With loudness and three lanes the right edge is 64 + 12 = 76, and the hint is 78 wide;
        // with neither it is 54.
        if (reductionLanes > 0)
            right = (m_inputs.loudness ? 64 : 55) + 4.0 * reductionLanes;
        return {int(std::ceil(right)) + 2, 160};
    }
    // Three reduction lanes give 3 × 3 + 11 = 20 for the rows above the scale; the label height
    // then follows the theme's font.
    const double ticks = reductionLanes > 0 ? 3.0 * reductionLanes + 11 : 10;
    const double labels = QFontMetricsF(theme().m8Typography().monoFont(9, QFont::Bold)).height();
    return {240, int(std::ceil(ticks + 1 + labels))};
}

namespace {

void paintMeterShape(QPainter &painter, const M8LevelMeter::Shape &shape)
{
    if (shape.lineWidth > 0) {
        painter.setPen(QPen(shape.colour, shape.lineWidth));
        painter.drawLine(shape.line);
    } else {
        fillInBands(painter, shape.rect, shape.colour);
    }
}

} // namespace

void M8LevelMeter::paintCanvas(QPainter &painter, QSizeF size)
{
    const Clock::TimePoint now = clock().now();
    // Must come before drawing(), which takes falls and holds as they stand. Both get the same
    // `now`, so all marks belong to one instant.
    m_ballistics.update(m_inputs.channels, now);
    const Theme &theme = Theme::current();
    const std::vector<Shape> shapes =
        drawing(m_inputs, size, m_ballistics, now, theme.m8Palette(), theme.m8Accent());
    // The still shapes lie behind the rest, so their picture goes first.
    updateStill(shapes, size, painter.device()->devicePixelRatioF());
    painter.drawPixmap(0, 0, m_still);
    for (const Shape &shape : shapes) {
        if (!shape.still)
            paintMeterShape(painter, shape);
    }
}

void M8LevelMeter::updateStill(const std::vector<Shape> &shapes, QSizeF size, qreal ratio)
{
    // The picture is kept in device pixels: an area of 40 by 160 at a ratio of 1.5 needs 60 by
    // 240.
    const QSize pixels = (size * ratio).toSize();
    std::size_t matched = 0;
    bool same = m_still.size() == pixels && m_still.devicePixelRatio() == ratio;
    for (const Shape &shape : shapes) {
        if (!same)
            break;
        // Walks the still shapes in step with the stored ones, without building a new list while
        // nothing changes. The size check comes first, so the index stays in range when lanes were
        // added.
        if (shape.still)
            same = matched < m_stillShapes.size() && m_stillShapes[matched++] == shape;
    }
    // The count catches removed lanes: three tracks that match the first three of five stored ones
    // leave `same` true but `matched` at 3.
    if (same && matched == m_stillShapes.size())
        return;

    m_stillShapes.clear();
    std::copy_if(shapes.begin(), shapes.end(), std::back_inserter(m_stillShapes),
                 [](const Shape &shape) { return shape.still; });
    m_still = QPixmap(pixels);
    // Set before the painter is opened, so the shapes can be drawn in the same logical coordinates
    // as on the canvas.
    m_still.setDevicePixelRatio(ratio);
    m_still.fill(Qt::transparent);
    QPainter painter(&m_still);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Shape &shape : m_stillShapes)
        paintMeterShape(painter, shape);
}

std::optional<M8AccessibleRange> M8LevelMeter::accessibleRange() const
{
    if (m_inputs.channels.empty())
        return std::nullopt;
    // Starting at the floor keeps lower and NaN peaks at the floor. The raw peaks are used, not
    // the falling bars, and a peak of +2 dB is reported as 0.
    double peak = MeterGeometry::kFloorDB;
    for (std::size_t lane = 0; lane < std::min<std::size_t>(2, m_inputs.channels.size()); ++lane)
        peak = std::max(peak, m_inputs.channels[lane].peakDB);
    return M8AccessibleRange{std::min(peak, 0.0), MeterGeometry::kFloorDB, 0, 0};
}

QString M8LevelMeter::accessibleValueText() const
{
    const std::optional<M8AccessibleRange> range = accessibleRange();
    if (!range)
        return {};
    const long db = std::lround(range->value);
    // The sign is a real minus character, so the number is printed without its own: −17.6 gives
    // "−18 dB". −0.3 rounds to 0 and gets no sign.
    return (db < 0 ? QStringLiteral("\u2212") : QString()) + QString::number(std::abs(db)) +
           QStringLiteral(" dB");
}

bool M8LevelMeter::accessibleShowsChild(const QWidget *child) const
{
    return child == m_clip;
}

void M8LevelMeter::inputsChanged()
{
    m_canvas->update();
}

void M8LevelMeter::scaleChanged()
{
    const bool vertical = m_inputs.axis == Axis::vertical;
    const int reductionLanes = std::max(
        m_inputs.reservedLanes, m_inputs.reductionsDB ? int(m_inputs.reductionsDB->size()) : 0);
    // A vertical meter draws the ceiling line on its canvas, so its scale is given none.
    m_scale->setConfig({m_inputs.axis, m_inputs.loudness.has_value(), reductionLanes,
                        vertical ? std::nullopt : m_inputs.ceilingDB});
    // Vertical: the scale lies behind the bars; horizontal: over them.
    if (vertical)
        m_scale->lower();
    else
        m_scale->raise();
    // The hints of both the area and the meter around it depend on the lanes, so both tell their
    // layouts.
    m_area->updateGeometry();
    updateGeometry();
}

void M8LevelMeter::clipChanged()
{
    // A vertical meter hides the indicator even when an action is set.
    m_clip->setVisible(m_inputs.axis == Axis::horizontal && m_onClearClip != nullptr);
}

} // namespace quillo
