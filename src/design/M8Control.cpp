#include "design/M8Control.h"

#include "design/ControlClock.h"
#include "design/M8Accessible.h"
#include "design/Theme.h"

#include <QApplication>
#include <QHoverEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>

namespace quillo {

namespace {

// Tells layouts that a control's layout rectangle is its bounds: frames report their layout
// rectangle through this sub-element, and Qt's layouts place that rectangle.
class OverhangStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    QRect subElementRect(SubElement element, const QStyleOption *option,
                         const QWidget *widget) const override
    {
        if (element == SE_FrameLayoutItem) {
            if (const auto *control = qobject_cast<const M8Control *>(widget))
                return option->rect.marginsRemoved(control->overhang());
        }
        return QProxyStyle::subElementRect(element, option, widget);
    }
};

QStyle *overhangStyle()
{
    // Owned by the application object, like the widgets that use it.
    static QPointer<OverhangStyle> style;
    if (!style) {
        style = new OverhangStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

} // namespace

M8Control::M8Control(QWidget *parent) : QFrame(parent)
{
    setStyle(overhangStyle());
    setFrameStyle(QFrame::NoFrame);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    M8Accessible::install();
    connect(&Theme::current(), &Theme::changed, this, [this] { themeChanged(); });
    connect(&m_hoverAmount, &AnimatedValue::valueChanged, this, [this] { update(); });
}

M8Control::~M8Control() = default;

void M8Control::setOverhang(const QMargins &overhang)
{
    if (overhang == m_overhang)
        return;
    m_overhang = overhang;
    // Makes the frame ask the style for its layout rectangle again.
    setFrameStyle(QFrame::NoFrame);
    updateGeometry();
    update();
}

QRectF M8Control::bounds() const
{
    return QRectF(rect().marginsRemoved(m_overhang));
}

QSize M8Control::sizeHint() const
{
    const QSize size = boundsSizeHint();
    return size.isValid() ? size.grownBy(m_overhang) : size;
}

QSize M8Control::minimumSizeHint() const
{
    const QSize size = boundsMinimumSizeHint();
    return size.isValid() ? size.grownBy(m_overhang) : size;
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

void M8Control::drawFocusRing(QPainter &painter, const QRectF &rect, double radius,
                              double width) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(theme().m8Accent(), width));
    const double half = width / 2;
    painter.drawRoundedRect(rect.adjusted(-half, -half, half, half), radius + half, radius + half);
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

void M8Control::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    hoverChanged(hovered);
    m_hoverAmount.animateTo(hovered ? 1.0 : 0.0);
}

} // namespace quillo
