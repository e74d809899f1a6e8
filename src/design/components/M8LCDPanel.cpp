/*
 * Paints a rounded LCD surface with a grid and a moving band, and places one content widget inside
 * it, behind a border widget. The grid is kept as a pixmap that a resize or theme change marks as
 * stale, so it need not be stroked line by line for each frame of the band. The panel starts its
 * sweep only when it is both running and visible, and stops it on hiding. Padding, size, content
 * and layout changes all lead to placeContent, which sets the content's geometry by hand.
 */
#include "design/components/M8LCDPanel.h"

#include "design/Decoration.h"
#include "design/Theme.h"
#include "design/components/M8LCDGrid.h"
#include "design/components/Paint.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {

// The border in front of the content: a 1 pt line inside the panel's edge.
class PanelBorder : public QWidget
{
public:
    explicit PanelBorder(QWidget *parent) : QWidget(parent)
    {
        // The border covers the whole panel, so without this it would take the clicks meant for
        // the content.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        markAsDecoration(*this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Paint::strokeInside(painter, QRectF(rect()), M8LCDPanel::kRadius,
                            Theme::current().m8Palette().border0);
    }
};

} // namespace

QRectF M8LCDPanel::bandRect(double scanY, QSizeF size)
{
    // The travel is the panel's height plus one band. In a panel 100 high the band's top goes from
    // -40 at 0, through 30 at 0.5, to 100 at 1, so the band is out of sight at both ends and the
    // jump back does not show.
    return {0, scanY * (size.height() + kBandHeight) - kBandHeight, size.width(), kBandHeight};
}

M8LCDPanel::M8LCDPanel(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_border = new PanelBorder(this);

    m_sweep.setStartValue(0.0);
    m_sweep.setEndValue(1.0);
    m_sweep.setDuration(kSweepMs);
    m_sweep.setEasingCurve(QEasingCurve::Linear);
    // A count of -1 repeats the sweep until it is stopped.
    m_sweep.setLoopCount(-1);
    connect(&m_sweep, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { sweepMoved(value.toDouble()); });

    connect(&Theme::current(), &Theme::changed, this, [this] {
        m_gridValid = false;
        update();
        m_border->update();
    });
}

void M8LCDPanel::setPadding(double padding)
{
    if (padding == m_padding)
        return;
    m_padding = padding;
    placeContent();
    updateGeometry();
}

void M8LCDPanel::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    if (running) {
        startSweep();
    } else {
        m_sweep.stop();
        m_scanY = 0;
        update();
    }
}

void M8LCDPanel::setContent(QWidget *content)
{
    if (content == m_content)
        return;
    // If the old content was already destroyed elsewhere, the QPointer reads null and the delete
    // does nothing.
    delete m_content;
    m_content = content;
    if (content) {
        content->setParent(this);
        content->show();
    }
    // A newly parented child is stacked on top, so the border has to be raised again to stay in
    // front.
    m_border->raise();
    placeContent();
    updateGeometry();
}

int M8LCDPanel::inset() const
{
    return int(std::lround(m_padding));
}

QSize M8LCDPanel::sizeHint() const
{
    const QSize insets(2 * inset(), 2 * inset());
    if (!m_content)
        return insets;
    QSize content = m_content->sizeHint().expandedTo(m_content->minimumSizeHint());
    if (m_content->hasHeightForWidth())
        content.setHeight(contentHeight(content.width()));
    // A widget without a size hint reports -1 each way; this lifts it to 0 before the insets are
    // added.
    return content.expandedTo({0, 0}) + insets;
}

QSize M8LCDPanel::minimumSizeHint() const
{
    const QSize insets(2 * inset(), 2 * inset());
    if (!m_content)
        return insets;
    QSize content = m_content->minimumSizeHint().expandedTo({0, 0});
    // Wrapped content is as tall as it is at its preferred width, not at its narrowest: the
    // layout asks for the height at the width it gives.
    if (m_content->hasHeightForWidth())
        content.setHeight(contentHeight(m_content->sizeHint().width()));
    return content + insets;
}

bool M8LCDPanel::hasHeightForWidth() const
{
    return m_content && m_content->hasHeightForWidth();
}

int M8LCDPanel::heightForWidth(int width) const
{
    if (!m_content)
        return 2 * inset();
    // With a padding of 10, a width of 200 asks the content for its height at 180, then adds 20 to
    // the answer.
    return contentHeight(std::max(0, width - 2 * inset())) + 2 * inset();
}

int M8LCDPanel::contentHeight(int width) const
{
    int height = m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : -1;
    // A negative height means the content has no height for width or gave none, so its hints
    // decide. An explicit minimum height overrides both results.
    if (height < 0)
        height = std::max(m_content->sizeHint().height(), m_content->minimumSizeHint().height());
    return std::max(height, m_content->minimumHeight());
}

void M8LCDPanel::paintEvent(QPaintEvent *)
{
    const Theme &theme = Theme::current();
    const QRectF frame(rect());
    const QPainterPath shape = Paint::roundedRect(frame, kRadius);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, theme.m8Palette().bgLCD);
    // The clip keeps the grid and the band out of the rounded corners.
    painter.setClipPath(shape);

    painter.setOpacity(kGridOpacity);
    painter.drawPixmap(0, 0, gridPicture());
    // Without this reset the band would be dimmed by the grid's opacity too.
    painter.setOpacity(1);

    if (m_running) {
        const QRectF band = bandRect(m_scanY, size());
        QLinearGradient gradient(band.topLeft(), band.bottomLeft());
        QColor clear = theme.m8Accent();
        clear.setAlpha(0);
        QColor middle = theme.m8Accent();
        middle.setAlphaF(float(kBandOpacity));
        gradient.setColorAt(0, clear);
        gradient.setColorAt(0.5, middle);
        gradient.setColorAt(1, clear);
        painter.fillRect(band, gradient);
    }
}

void M8LCDPanel::resizeEvent(QResizeEvent *)
{
    m_gridValid = false;
    m_border->setGeometry(rect());
    placeContent();
}

void M8LCDPanel::showEvent(QShowEvent *event)
{
    if (m_running)
        startSweep();
    QWidget::showEvent(event);
}

void M8LCDPanel::hideEvent(QHideEvent *event)
{
    m_sweep.stop();
    QWidget::hideEvent(event);
}

bool M8LCDPanel::event(QEvent *event)
{
    // Qt sends this when a child's size needs change. The content is placed by hand, so the panel
    // must move it here and then tell its own parent layout.
    if (event->type() == QEvent::LayoutRequest) {
        placeContent();
        updateGeometry();
    }
    return QWidget::event(event);
}

void M8LCDPanel::placeContent()
{
    if (!m_content)
        return;
    const QRect inside = rect().marginsRemoved(QMargins(inset(), inset(), inset(), inset()));
    const int width = std::max(0, inside.width());
    // At the top, as tall as the content needs at this width; all there is when it expands.
    int height = std::max(0, inside.height());
    // Content that does not expand gets what it needs, up to the room there is: with 100 inside, a
    // need of 60 gives 60 and a need of 140 gives 100.
    if (!(m_content->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag))
        height = std::min(height, contentHeight(width));
    m_content->setGeometry(inside.left(), inside.top(), width, height);
}

void M8LCDPanel::startSweep()
{
    m_sweep.stop();
    m_scanY = 0;
    // While hidden only the position is reset; showEvent calls this again when the panel appears.
    if (isVisible())
        m_sweep.start();
    update();
}

void M8LCDPanel::sweepMoved(double scanY)
{
    const QRectF before = bandRect(m_scanY, size());
    m_scanY = scanY;
    // The old place is repainted with the new one, or the band would leave a trail. When the sweep
    // wraps round, the union spans the full height.
    update(before.united(bandRect(m_scanY, size())).toAlignedRect() & rect());
}

const QPixmap &M8LCDPanel::gridPicture()
{
    const qreal ratio = devicePixelRatioF();
    if (!m_gridValid || m_grid.deviceIndependentSize() != QSizeF(size())) {
        // Sized in device pixels to stay sharp: a 100 by 50 panel at a ratio of 2 gets a 200 by
        // 100 pixmap, still drawn as 100 by 50.
        m_grid = QPixmap((QSizeF(size()) * ratio).toSize());
        m_grid.setDevicePixelRatio(ratio);
        m_grid.fill(Qt::transparent);
        QPainter painter(&m_grid);
        painter.setRenderHint(QPainter::Antialiasing);
        M8LCDGrid::draw(painter, size(), Theme::current().m8Palette().inkGrid);
        m_gridValid = true;
    }
    return m_grid;
}

} // namespace quillo
