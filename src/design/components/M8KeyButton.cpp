/*
 * Draws a small key cap that can also be clicked slightly above and below its edges.
 * geometryChanged() reserves the overhang and calls attachHitArea(), which places a HitArea behind
 * the cap. The area shifts the mouse and hover events it gets into the cap's coordinates and sends
 * them on, and hitTest() accepts them because it uses the taller hitRect(). HitAreaStyle tells the
 * underlying QFocusFrame how far to reach, where to stack and which part to mask out.
 */
#include "design/components/M8KeyButton.h"

#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/Paint.h"

#include <QCoreApplication>
#include <QFocusFrame>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {

// The bands above and below a low cap that still take its clicks, handed on to the cap. A
// QFocusFrame just under the cap follows its geometry and visibility and stays out of the
// accessibility tree. GUI thread.
class HitArea : public QFocusFrame
{
public:
    explicit HitArea(M8KeyButton *key);

    // Rounded up to whole pixels, so an extension of 4.5 gives bands 5 high; hitTest() still
    // applies the exact 4.5. It is 0 once the key is gone.
    int extension() const
    {
        return m_key ? int(std::ceil(M8KeyButton::hitExtension(m_key->capHeight()))) : 0;
    }
    // The bands, in the area's coordinates.
    QRegion bands() const
    {
        if (!m_key)
            return {};
        // With an extension of 4 and a key 20 high, the area is 28 high: the key's rows 4 to 23
        // are cut out, leaving rows 0 to 3 and 24 to 27.
        const QRect cap(QPoint(0, extension()), m_key->size());
        return QRegion(cap.adjusted(0, -extension(), 0, extension())) - QRegion(cap);
    }

protected:
    // Left empty so that the style's focus frame is not drawn around the cap.
    void paintEvent(QPaintEvent *) override {}
    bool event(QEvent *event) override;

private:
    QPointer<M8KeyButton> m_key;
};

// Answers QFocusFrame's questions for a HitArea and passes other metrics and hints to the base
// style. The margins make the frame as wide as the cap and taller by the extension at both ends.
class HitAreaStyle : public QProxyStyle
{
public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option,
                    const QWidget *widget) const override
    {
        // QFocusFrame asks with the option alone, naming itself as its style object.
        const QObject *subject = widget ? widget : option ? option->styleObject : nullptr;
        if (const auto *area = dynamic_cast<const HitArea *>(subject)) {
            if (metric == PM_FocusFrameHMargin)
                return 0;
            if (metric == PM_FocusFrameVMargin)
                return area->extension();
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        // Keeps the area below the cap, so that it never covers the cap's face.
        if (hint == SH_FocusFrame_AboveWidget)
            return 0;
        if (hint == SH_FocusFrame_Mask) {
            const auto *area = dynamic_cast<const HitArea *>(widget);
            auto *mask = qstyleoption_cast<QStyleHintReturnMask *>(returnData);
            if (area && mask) {
                mask->region = area->bands();
                // A non-zero result tells the caller that the mask region has been filled in.
                return 1;
            }
            return 0;
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QStyle *hitAreaStyle()
{
    // Owned by the application object, like the areas that use it.
    static QPointer<HitAreaStyle> style;
    // The pointer turns null when the application object deletes the style, so a later application
    // gets a new one instead of a dangling pointer.
    if (!style) {
        style = new HitAreaStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

HitArea::HitArea(M8KeyButton *key) : QFocusFrame(key), m_key(key)
{
    // setStyle() does not take ownership, which is why hitAreaStyle() gives the shared style a
    // parent.
    setStyle(hitAreaStyle());
    // QFocusFrame makes itself transparent to the mouse; without this line clicks would pass
    // straight through the bands.
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // Without this attribute Qt sends the area no hover events to forward.
    setAttribute(Qt::WA_Hover);
}

bool HitArea::event(QEvent *event)
{
    if (!m_key)
        return QFocusFrame::event(event);
    // The area starts one extension above the key, so with an extension of 4 a press at y = 1 here
    // becomes y = -3 for the key.
    const QPointF offset(0, -extension());
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Only the local position moves; the scene and global positions do not depend on which
        // widget receives the event. Moves and the release are forwarded too, since Qt delivers
        // them to the widget that took the press.
        QMouseEvent forwarded(mouse->type(), mouse->position() + offset, mouse->scenePosition(),
                              mouse->globalPosition(), mouse->button(), mouse->buttons(),
                              mouse->modifiers(), mouse->pointingDevice());
        forwarded.setTimestamp(mouse->timestamp());
        QCoreApplication::sendEvent(m_key, &forwarded);
        // Hands the key's answer back, so an event it ignores can go on to the area's parent as
        // usual.
        event->setAccepted(forwarded.isAccepted());
        return true;
    }
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::HoverLeave: {
        auto *hover = static_cast<QHoverEvent *>(event);
        // The old position is shifted as well, so that both points are in the key's coordinates.
        QHoverEvent forwarded(hover->type(), hover->position() + offset, hover->globalPosition(),
                              hover->oldPosF() + offset, hover->modifiers());
        QCoreApplication::sendEvent(m_key, &forwarded);
        return true;
    }
    default:
        return QFocusFrame::event(event);
    }
}

} // namespace

M8Theme::FontChoice M8KeyButton::fontChoice(const M8Theme::Typography &typography)
{
    return typography.monoFontChoice(9, QFont::ExtraBold);
}

M8KeyButton::M8KeyButton(const QString &title, const QString &accessibilityLabel, double height,
                         QWidget *parent)
    : M8PressableButton(parent), m_title(title), m_height(std::max(height, 0.0))
{
    setAccessibilityLabel(accessibilityLabel);
    connect(&m_hover, &AnimatedValue::valueChanged, this, [this] { update(); });
    geometryChanged();
}

M8KeyButton::~M8KeyButton()
{
    // The area is reparented beside the cap, so destroying the cap would not delete it as a child.
    delete m_hitArea;
}

void M8KeyButton::setTitle(const QString &title)
{
    m_title = title;
    update();
}

void M8KeyButton::setAccessibilityLabel(const QString &label)
{
    m_accessibilityLabel = label;
    setAccessibleName(label);
    setToolTip(label);
}

void M8KeyButton::setCapHeight(double height)
{
    // Clamped before the comparison, so a negative height on a cap already 0 high changes nothing.
    height = std::max(height, 0.0);
    if (height == m_height)
        return;
    m_height = height;
    geometryChanged();
}

QRectF M8KeyButton::hitRect() const
{
    const double extension = hitExtension(m_height);
    return bounds().adjusted(0, -extension, 0, extension);
}

QSize M8KeyButton::boundsSizeHint() const
{
    return {int(kWidth), int(std::ceil(m_height))};
}

void M8KeyButton::paintLabel(QPainter &painter)
{
    const M8Theme::Palette &palette = theme().m8Palette();
    const QRectF cap = bounds();
    painter.fillPath(Paint::roundedRect(cap, kRadius),
                     Paint::mix(palette.bg2, palette.bg3, m_hover.value()));
    Paint::strokeInside(painter, cap, kRadius, palette.border0);
    painter.setFont(M8Theme::font(fontChoice(theme().m8Typography())));
    painter.setPen(palette.ink1);
    painter.drawText(cap, Qt::AlignCenter | Qt::TextSingleLine, displayedTitle());
    if (KeyboardFocus::showsRing(*this))
        drawFocusRing(painter, cap, kRadius);
}

bool M8KeyButton::hitTest(const QPointF &widgetPoint) const
{
    // Has to accept points outside the cap's face, or the events forwarded by the area would be
    // refused.
    return hitRect().contains(widgetPoint);
}

void M8KeyButton::pointerInsideChanged(bool inside)
{
    m_hover.animateTo(inside ? 1.0 : 0.0);
}

void M8KeyButton::geometryChanged()
{
    // The vertical overhang serves both the focus ring and the click bands, so it takes the larger
    // of the two.
    const int vertical = std::max(kFocusRingReach, int(std::ceil(hitExtension(m_height))));
    setOverhang(QMargins(kFocusRingReach, vertical, kFocusRingReach, vertical));
    attachHitArea();
    updateGeometry();
    update();
}

bool M8KeyButton::event(QEvent *event)
{
    // The area lives in the cap's parent, so it has to move along when the cap gets a new one.
    if (event->type() == QEvent::ParentChange)
        attachHitArea();
    return M8PressableButton::event(event);
}

void M8KeyButton::attachHitArea()
{
    // The area needs a parent to sit in beside the cap, so a cap without one, or one that is a
    // window itself, goes without bands.
    const bool wanted = hitExtension(m_height) > 0 && parentWidget() && !isWindow();
    if (!wanted && !m_hitArea)
        return;
    if (!m_hitArea)
        m_hitArea = new HitArea(this);
    auto *area = static_cast<HitArea *>(m_hitArea.data());
    // Attaching again places it under the cap, in the cap's parent, with the current bands.
    area->setWidget(nullptr);
    // An area that is no longer needed is detached and hidden but kept, ready for a later height
    // or parent that wants it.
    if (!wanted) {
        area->hide();
        return;
    }
    // setWidget() does nothing when given the widget it already tracks, so the null call above is
    // what makes this one take effect.
    area->setWidget(this);
    // Limits the area to the two bands, using the key's current size.
    area->setMask(area->bands());
    // Keeps the bands of a hidden cap from taking clicks meant for whatever is behind them.
    if (!isVisible())
        area->hide();
}

} // namespace quillo
