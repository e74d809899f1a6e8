#include "design/components/M8LCDPanel.h"

#include "design/Theme.h"
#include "design/components/M8LCDGrid.h"
#include "design/controls/Paint.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace quillo {

namespace {

// The border in front of the content: a 1 pt line inside the panel's edge.
class PanelBorder : public QWidget
{
public:
    explicit PanelBorder(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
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
    delete m_content;
    m_content = content;
    if (content) {
        content->setParent(this);
        content->show();
    }
    m_border->raise();
    placeContent();
    updateGeometry();
}

QSize M8LCDPanel::sizeHint() const
{
    const int inset = int(std::ceil(2 * m_padding));
    const QSize content = m_content ? m_content->sizeHint().expandedTo({0, 0}) : QSize(0, 0);
    return content + QSize(inset, inset);
}

QSize M8LCDPanel::minimumSizeHint() const
{
    const int inset = int(std::ceil(2 * m_padding));
    const QSize content = m_content ? m_content->minimumSizeHint().expandedTo({0, 0}) : QSize(0, 0);
    return content + QSize(inset, inset);
}

void M8LCDPanel::paintEvent(QPaintEvent *)
{
    const Theme &theme = Theme::current();
    const QRectF frame(rect());
    const QPainterPath shape = Paint::roundedRect(frame, kRadius);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, theme.m8Palette().bgLCD);
    painter.setClipPath(shape);

    painter.setOpacity(kGridOpacity);
    painter.drawPixmap(0, 0, gridPicture());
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
    const QRectF inside = QRectF(rect()).adjusted(m_padding, m_padding, -m_padding, -m_padding);
    double height = inside.height();
    if (!(m_content->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag))
        height = std::min(height, double(m_content->sizeHint().height()));
    m_content->setGeometry(
        QRectF(inside.topLeft(), QSizeF(std::max(0.0, inside.width()), std::max(0.0, height)))
            .toRect());
}

void M8LCDPanel::startSweep()
{
    m_sweep.stop();
    m_scanY = 0;
    if (isVisible())
        m_sweep.start();
    update();
}

void M8LCDPanel::sweepMoved(double scanY)
{
    const QRectF before = bandRect(m_scanY, size());
    m_scanY = scanY;
    update(before.united(bandRect(m_scanY, size())).toAlignedRect() & rect());
}

const QPixmap &M8LCDPanel::gridPicture()
{
    const qreal ratio = devicePixelRatioF();
    if (!m_gridValid || m_grid.deviceIndependentSize() != QSizeF(size())) {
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
