#include "design/M8Control.h"

#include "design/ControlClock.h"
#include "design/M8Accessible.h"
#include "design/M8LearnDimming.h"
#include "design/Theme.h"

#include <QApplication>
#include <QFocusFrame>
#include <QGraphicsOpacityEffect>
#include <QHoverEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>

#include <algorithm>

namespace quillo {

namespace {

// The overhang frame's geometry and placement: margins around the control, above the widgets
// of the window (or scroll area viewport) it floats in.
class OverhangFrameStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    int pixelMetric(PixelMetric metric, const QStyleOption *option,
                    const QWidget *widget) const override;
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override;
};

QStyle *overhangFrameStyle()
{
    // Owned by the application object, like the frames that use it.
    static QPointer<OverhangFrameStyle> style;
    if (!style) {
        style = new OverhangFrameStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

// Where a QFocusFrame floating above `widget` lives: the nearest window, tool bar or scroll
// area viewport above it.
QWidget *frameHost(const QWidget *widget)
{
    QWidget *previous = nullptr;
    for (QWidget *above = widget->parentWidget(); above; above = above->parentWidget()) {
        if (above->isWindow() || above->inherits("QToolBar"))
            return above;
        if (above->inherits("QAbstractScrollArea"))
            return previous ? previous : above;
        previous = above;
    }
    return nullptr;
}

} // namespace

// Paints a control's overhang outside the control's widget. A QFocusFrame floats above the
// widgets of the window (or of the scroll area viewport) that holds the control and follows the
// control's geometry and visibility; the frame is kept out of the accessibility tree. GUI thread.
class OverhangFrame : public QFocusFrame
{
public:
    explicit OverhangFrame(M8Control *control) : QFocusFrame(control), m_control(control)
    {
        setStyle(overhangFrameStyle());
    }

    M8Control *control() const { return m_control; }

    // The ring around the control, in frame coordinates.
    QRegion ring() const
    {
        if (!m_control)
            return {};
        const QRect inner(controlOrigin(), m_control->size());
        return QRegion(inner.marginsAdded(m_control->overhang())) - QRegion(inner);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_control || !m_control->isVisible())
            return;
        // What of the control its ancestors leave visible: the overhang grows from that, so a
        // control scrolled or collapsed out of sight leaves no ring behind.
        QRect visible = m_control->rect();
        double opacity = 1.0;
        QPoint offset;
        for (QWidget *widget = m_control; widget && widget != parentWidget();
             widget = widget->parentWidget()) {
            if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect()))
                opacity *= effect->isEnabled() ? effect->opacity() : 1.0;
            offset += widget->pos();
            if (QWidget *above = widget->parentWidget())
                visible &= above->rect().translated(-offset);
        }
        if (visible.isEmpty())
            return;
        QPainter painter(this);
        painter.setOpacity(opacity * M8LearnDimming::opacity(m_control));
        painter.translate(controlOrigin());
        painter.setClipRect(visible.marginsAdded(m_control->overhang()));
        m_control->paintOverhang(painter);
    }

private:
    QPoint controlOrigin() const
    {
        QWidget *above = parentWidget();
        return above && above->isAncestorOf(m_control) ? m_control->mapTo(above, QPoint()) - pos()
                                                       : QPoint();
    }

    QPointer<M8Control> m_control;
};

namespace {

int OverhangFrameStyle::pixelMetric(PixelMetric metric, const QStyleOption *option,
                                    const QWidget *widget) const
{
    // QFocusFrame asks for its margins with the option alone, naming itself as its style object.
    const QObject *subject = widget ? widget : option ? option->styleObject : nullptr;
    const auto *frame = dynamic_cast<const OverhangFrame *>(subject);
    if (frame && frame->control()) {
        const QMargins overhang = frame->control()->overhang();
        if (metric == PM_FocusFrameHMargin)
            return std::max(overhang.left(), overhang.right());
        if (metric == PM_FocusFrameVMargin)
            return std::max(overhang.top(), overhang.bottom());
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

int OverhangFrameStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                                  QStyleHintReturn *returnData) const
{
    if (hint == SH_FocusFrame_AboveWidget)
        return 1;
    if (hint == SH_FocusFrame_Mask) {
        // The frame covers the ring alone: repainting the control leaves it alone.
        const auto *frame = dynamic_cast<const OverhangFrame *>(widget);
        auto *mask = qstyleoption_cast<QStyleHintReturnMask *>(returnData);
        if (frame && mask) {
            mask->region = frame->ring();
            return 1;
        }
        return 0;
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

} // namespace

M8Control::M8Control(QWidget *parent) : QFrame(parent)
{
    setFrameStyle(QFrame::NoFrame);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    M8Accessible::install();
    connect(&Theme::current(), &Theme::changed, this, [this] { themeChanged(); });
    connect(&m_hoverAmount, &AnimatedValue::valueChanged, this, [this] { update(); });
}

M8Control::~M8Control()
{
    delete m_overhangFrame;
}

void M8Control::setOverhang(const QMargins &overhang)
{
    if (overhang == m_overhang)
        return;
    updateOverhang();
    m_overhang = overhang;
    attachOverhangFrame();
    update();
}

QSize M8Control::sizeHint() const
{
    return boundsSizeHint();
}

QSize M8Control::minimumSizeHint() const
{
    return boundsMinimumSizeHint();
}

void M8Control::paintOverhang(QPainter &painter)
{
    if (m_overhang.isNull())
        return;
    painter.save();
    painter.setClipRegion(QRegion(rect().marginsAdded(m_overhang)) - QRegion(rect()),
                          Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // As a painter opened on the widget starts.
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    painter.setBrush(Qt::NoBrush);
    painter.setLayoutDirection(layoutDirection());
    m_paintingOverhang = true;
    paintControl(painter);
    m_paintingOverhang = false;
    painter.restore();
}

void M8Control::update()
{
    QWidget::update();
    updateOverhang();
}

void M8Control::update(const QRect &rect)
{
    QWidget::update(rect);
    updateOverhang();
}

ControlClock &M8Control::clock() const
{
    return m_clock ? *m_clock : ControlClock::steady();
}

const Theme &M8Control::theme()
{
    return Theme::current();
}

QSize M8Control::boundsSizeHint() const
{
    return {};
}

QSize M8Control::boundsMinimumSizeHint() const
{
    return boundsSizeHint();
}

void M8Control::themeChanged()
{
    m_glowCache.clear();
    updateGeometry();
    update();
}

void M8Control::hoverChanged(bool)
{}

void M8Control::drawFocusRing(QPainter &painter, const QRectF &rect, double radius, double width,
                              double gap) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    const auto band = [&](const QColor &colour, double inner, double bandWidth) {
        painter.setPen(QPen(colour, bandWidth));
        const double middle = inner + bandWidth / 2;
        painter.drawRoundedRect(rect.adjusted(-middle, -middle, middle, middle), radius + middle,
                                radius + middle);
    };
    if (gap > 0)
        band(theme().m8Palette().bg0, 0, gap);
    band(theme().m8Accent(), gap, width);
    painter.restore();
}

void M8Control::scaleAbout(QPainter &painter, const QPointF &centre, double factor)
{
    painter.translate(centre);
    painter.scale(factor, factor);
    painter.translate(-centre);
}

bool M8Control::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        attachOverhangFrame();
        break;
    case QEvent::Show:
        // The subtree was put into another window or scroll area: float in that one.
        if (m_overhangFrame && m_overhangFrame->parentWidget() != frameHost(this))
            attachOverhangFrame();
        updateOverhang();
        break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::EnabledChange:
    case QEvent::FontChange:
    case QEvent::PaletteChange:
        updateOverhang();
        break;
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        setHovered(isEnabled() && inBounds(static_cast<QHoverEvent *>(event)->position()));
        break;
    case QEvent::HoverLeave:
        setHovered(false);
        break;
    default:
        break;
    }
    return QFrame::event(event);
}

void M8Control::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(M8LearnDimming::opacity(this));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintControl(painter);
}

void M8Control::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        setHovered(false);
    QFrame::changeEvent(event);
}

void M8Control::attachOverhangFrame()
{
    const bool wanted = !m_overhang.isNull() && parentWidget() && !isWindow();
    if (!wanted) {
        if (m_overhangFrame) {
            m_overhangFrame->setWidget(nullptr);
            m_overhangFrame->hide();
        }
        return;
    }
    if (!m_overhangFrame)
        m_overhangFrame = new OverhangFrame(this);
    // Attaching again places the frame in the right parent with the current margins.
    m_overhangFrame->setWidget(nullptr);
    m_overhangFrame->setWidget(this);
    m_overhangFrame->setMask(m_overhangFrame->ring());
    if (!isVisible())
        m_overhangFrame->hide();
}

void M8Control::updateOverhang()
{
    if (m_overhangFrame && m_overhangFrame->isVisible())
        m_overhangFrame->update(m_overhangFrame->ring());
}

void M8Control::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    hoverChanged(hovered);
    m_hoverAmount.animateTo(hovered ? 1.0 : 0.0);
}

} // namespace quillo
