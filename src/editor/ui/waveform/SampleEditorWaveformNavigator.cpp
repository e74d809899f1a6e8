/*
 * Draws a miniature of the sample as bars with a box marking the part in view, and turns drags on
 * that box into scroll and zoom changes. The strip widget only paints and forwards the left
 * button's events; the navigator holds the bars and the drag state and writes to the shared
 * viewport. Nothing is repainted directly by a drag: the viewport's zoom and offset signals
 * schedule it, so the box also follows scrolling done elsewhere. Model, loader and resize changes
 * go through refreshBars(), and the bars are cached as an image so that moving the box costs one
 * blit.
 */
#include "editor/ui/waveform/SampleEditorWaveformNavigator.h"

#include "design/Theme.h"
#include "design/components/M8IconButton.h"
#include "editor/SampleEditorViewModel.h"

#include <QHBoxLayout>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillo {

// The bars and the box; every press and move goes to the navigator.
class NavigatorStrip : public QWidget
{
public:
    explicit NavigatorStrip(SampleEditorWaveformNavigator &navigator)
        : QWidget(&navigator), m_navigator(navigator)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // The bars' image covers the strip with the opaque LCD background.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Without tracking, moves arrive only while a button is down and the hover branch that
        // sets the tool tips would not run.
        setMouseTracking(true);
        setAccessibleName(QStringLiteral("Waveform overview"));
    }

protected:
    void paintEvent(QPaintEvent *) override;
    // The number of bars follows the strip's width, so a new size needs a new resampling and not
    // just a repaint.
    void resizeEvent(QResizeEvent *) override { m_navigator.refreshBars(); }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_navigator.stripPressed(event->position().x());
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (event->buttons() & Qt::LeftButton)
            m_navigator.stripMoved(event->position().x());
        else
            updateHelp(event->position().x());
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_navigator.stripReleased();
    }

private:
    // The grips' help texts follow the pointer.
    void updateHelp(double x)
    {
        const NavigatorGeometry::Box box = m_navigator.box();
        const double right = box.shownX + box.shownWidth;
        // The leading grip is tested first, so it wins where the two grips overlap in a narrow
        // box. Both ranges lie inside the box, ends included.
        if (box.shownX <= x && x <= box.shownX + NavigatorGeometry::kEdgeGrip)
            setToolTip(SampleEditorWaveformNavigator::kLeadingHelp);
        else if (right - NavigatorGeometry::kEdgeGrip <= x && x <= right)
            setToolTip(SampleEditorWaveformNavigator::kTrailingHelp);
        else
            setToolTip({});
    }

    // The bars at the strip's device pixels, drawn again only when they, the strip's size, its
    // pixel ratio or the colour change: a scroll moves the box alone.
    const QImage &barsImage(const QColor &background, const QColor &ink);

    SampleEditorWaveformNavigator &m_navigator;
    std::vector<QRectF> m_rects; // reused by every draw of the bars
    QImage m_barsImage;
    std::vector<float> m_drawnBars;
    QColor m_drawnBackground;
    QColor m_drawnInk;
};

// Compares the values last drawn with the current ones and redraws on any difference, so callers
// need not invalidate anything. The reference is to the member image and its content holds until
// the next call that redraws.
const QImage &NavigatorStrip::barsImage(const QColor &background, const QColor &ink)
{
    const double ratio = devicePixelRatioF();
    // Rounded up so that a fractional last pixel is covered: 101 points at a ratio of 1.5 give
    // 151.5, hence 152 pixels.
    const QSize pixels(static_cast<int>(std::ceil(width() * ratio)),
                       static_cast<int>(std::ceil(height() * ratio)));
    const std::vector<float> &bars = m_navigator.bars();
    // A strip without area drops the image; its null size then fails the comparison below once
    // there is an area again, which forces a redraw.
    if (pixels.isEmpty())
        return m_barsImage = QImage();
    if (m_barsImage.size() == pixels && m_barsImage.devicePixelRatio() == ratio &&
        m_drawnBars == bars && m_drawnBackground == background && m_drawnInk == ink)
        return m_barsImage;
    m_drawnBars = bars;
    m_drawnBackground = background;
    m_drawnInk = ink;
    if (m_barsImage.size() != pixels)
        m_barsImage = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens, so that the drawing below is in the widget's logical
    // coordinates.
    m_barsImage.setDevicePixelRatio(ratio);
    QPainter painter(&m_barsImage);
    const double w = width();
    const double h = height();
    // Source mode overwrites what the image holds, be it the previous bars or the undefined pixels
    // of a new image.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRectF(0, 0, w, h), background);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (!bars.empty() && w > 0) {
        const double mid = h * 0.5;
        const double pitch = w / static_cast<double>(bars.size());
        // One batch of rectangles: their union, as one path filled with the non-zero rule, at a
        // fraction of a path's cost.
        m_rects.clear();
        m_rects.reserve(bars.size());
        for (std::size_t i = 0; i < bars.size(); ++i) {
            // Bars grow both ways from the middle, 2 points short of the edges at full level, and
            // silence keeps a 1 point line. At a height of 28, mid is 14: level 1 gives a half of
            // 12, level 0.5 gives 6, level 0 gives 0.5.
            const double half = std::max((mid - 2) * static_cast<double>(bars[i]), 0.5);
            m_rects.emplace_back(pitch * static_cast<double>(i), mid - half, std::max(pitch, 1.0),
                                 2 * half);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawRects(m_rects.data(), static_cast<int>(m_rects.size()));
    }
    return m_barsImage;
}

void NavigatorStrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const M8Theme::Palette &palette = Theme::current().m8Palette();
    const QColor accent = Theme::current().m8Accent();
    const double h = height();
    painter.drawImage(QPointF(0, 0), barsImage(palette.bgLCD, palette.lcdDim));
    const NavigatorGeometry::Box box = m_navigator.box();
    // At a deep zoom the box can shrink to almost nothing; 2 points keep it visible.
    const QRectF outline(box.shownX, 0, std::max(box.shownWidth, 2.0), h);
    QColor fill = accent;
    fill.setAlphaF(0.18F);
    painter.fillRect(outline, fill);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(accent, 1));
    // The pen is centred on the path, so the half point inset keeps the 1 point line inside the
    // outline.
    painter.drawRect(outline.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent);
    const double gripHeight = std::max(h - 6, 2.0);
    painter.drawRoundedRect(QRectF(box.shownX, 3, 8, gripHeight), 2, 2);
    // Ends flush with the box's right edge, as the leading grip starts flush with its left one.
    painter.drawRoundedRect(QRectF(box.shownX + box.shownWidth - 8, 3, 8, gripHeight), 2, 2);
}

SampleEditorWaveformNavigator::SampleEditorWaveformNavigator(SampleEditorViewModel &model,
                                                             QWidget *parent)
    : QWidget(parent), m_model(model)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_strip = new NavigatorStrip(*this);
    m_focusZoom = new M8IconButton(QStringLiteral("scope"), kFocusZoomHelp, std::nullopt, this);
    m_zoomOut =
        new M8IconButton(QStringLiteral("minus.magnifyingglass"), kZoomOutHelp, std::nullopt, this);
    m_zoomIn =
        new M8IconButton(QStringLiteral("plus.magnifyingglass"), kZoomInHelp, std::nullopt, this);
    // The stretch of 1 gives the strip the width the buttons leave.
    layout->addWidget(m_strip, 1);
    for (M8IconButton *button : {m_focusZoom, m_zoomOut, m_zoomIn})
        layout->addWidget(button);
    // The width is read when pressed: the one the waveform last reported.
    connect(m_focusZoom, &M8IconButton::clicked, this,
            [this] { m_model.toggleZoomToFocus(visibleWidth()); });
    connect(m_zoomOut, &M8IconButton::clicked, this,
            [this] { m_model.zoom().stepZoom(-1, visibleWidth()); });
    connect(m_zoomIn, &M8IconButton::clicked, this,
            [this] { m_model.zoom().stepZoom(1, visibleWidth()); });

    SampleEditorViewport &viewport = m_model.viewport();
    const auto repaint = [this] { m_strip->update(); };
    connect(&viewport, &SampleEditorViewport::zoomChanged, this, repaint);
    connect(&viewport.scrollOffset(), &WaveformScrollOffset::valueChanged, this, repaint);
    const auto rebuild = [this] { refreshBars(); };
    connect(&m_model, &SampleEditorViewModel::processingChanged, this, rebuild);
    connect(&m_model.loader(), &SampleEditorLoader::waveformChanged, this, rebuild);
    connect(&m_model.loader(), &SampleEditorLoader::metadataChanged, this, rebuild);
    // A repaint is enough for a theme change, since barsImage() compares the colours itself.
    connect(&Theme::current(), &Theme::changed, this, repaint);
}

QSize SampleEditorWaveformNavigator::sizeHint() const
{
    return {600, kHeight};
}

double SampleEditorWaveformNavigator::visibleWidth() const
{
    return m_model.viewport().visibleWidth();
}

// Worked out afresh from the viewport on each call, in strip coordinates, so painting, help texts
// and presses agree on where the box is.
NavigatorGeometry::Box SampleEditorWaveformNavigator::box() const
{
    const SampleEditorViewport &viewport = m_model.viewport();
    return NavigatorGeometry::box(m_strip->width(), viewport.zoom(),
                                  viewport.scrollOffset().value(), visibleWidth());
}

// Builds the bars from the overview's peaks, the trim and the reverse flag. Without an overview,
// peaks, a duration or a resampled result the list stays empty, and the strip shows its background
// with the box.
void SampleEditorWaveformNavigator::refreshBars()
{
    std::vector<float> bars;
    const std::optional<SampleWaveform> &overview = m_model.loader().waveform();
    const double duration = m_model.loader().durationSeconds();
    if (overview && !overview->peaks.empty() && duration > 0) {
        // One bar per point of width, but at least 24, so a strip still narrow or not yet laid out
        // gets a usable count.
        const int count = std::max(m_strip->width(), 24);
        if (const std::shared_ptr<const SampleWaveform> resampled =
                m_model.geometry().resampled(&*overview, count)) {
            const SampleProcessing &recipe = m_model.processing();
            bars = NavigatorGeometry::trimBars(resampled->peaks, recipe.trim.lower,
                                               recipe.trim.upper, duration, recipe.reverse);
        }
    }
    // Compared by value, as the signals leading here also fire for edits that leave the bars
    // alike; those cost no repaint.
    if (bars != m_bars) {
        m_bars = std::move(bars);
        m_strip->update();
    }
}

// Clears a drag left from before, then runs the first step as a move to the same spot, so press
// and drag share one path.
void SampleEditorWaveformNavigator::stripPressed(double x)
{
    m_drag.reset();
    m_pressX = x;
    stripMoved(x);
}

void SampleEditorWaveformNavigator::stripMoved(double x)
{
    SampleEditorViewport &viewport = m_model.viewport();
    WaveformScrollOffset &offset = viewport.scrollOffset();
    const double w = m_strip->width();
    const double v = visibleWidth();
    // The first step decides from the press position what is held, and that choice stays until
    // release, even when the pointer later leaves the grip or the box.
    if (!m_drag) {
        const NavigatorGeometry::Press press =
            NavigatorGeometry::press(box(), m_pressX, w, viewport.zoom(), v);
        m_drag = press.drag;
        // A press that jumps sets the offset and ends this step; the stored drag carries on with
        // the next move.
        if (press.jumpOffset) {
            offset.setValue(*press.jumpOffset);
            return;
        }
    }
    // No edge means the box itself is held: only the offset changes and the zoom stays.
    if (!m_drag->edge) {
        offset.setValue(NavigatorGeometry::boxDragOffset(x, m_drag->grab, w, viewport.zoom(), v));
        return;
    }
    const NavigatorGeometry::View view =
        NavigatorGeometry::edgeDrag(*m_drag->edge, x, m_drag->grab, w, viewport.zoom(),
                                    offset.value(), v, m_model.loader().frameCount());
    // The new view was computed from the old zoom and offset together, so neither is written
    // before that. The offset goes last, with the new zoom already in place.
    viewport.setZoom(view.zoom);
    offset.setValue(view.offset);
}

void SampleEditorWaveformNavigator::stripReleased()
{
    m_drag.reset();
}

} // namespace quillo
