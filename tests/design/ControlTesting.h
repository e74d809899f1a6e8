#pragma once

#include "design/M8Control.h"
#include "support/Wait.h"

#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QHoverEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace quillo::test {

// The widget as painted, children included, on a transparent ground. A design control's
// overhang lies around it (the widget at the overhang's top left), and the overhangs of the
// controls inside are painted over it, as their frames float above a window.
inline QImage rendered(QWidget &widget)
{
    auto *control = qobject_cast<M8Control *>(&widget);
    const QMargins overhang = control ? control->overhang() : QMargins();
    QImage image(widget.size().grownBy(overhang), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QPoint origin(overhang.left(), overhang.top());
    widget.render(&image, origin, QRegion(), QWidget::DrawChildren);
    QPainter painter(&image);
    QList<M8Control *> controls = widget.findChildren<M8Control *>();
    if (control)
        controls.prepend(control);
    for (M8Control *each : std::as_const(controls)) {
        if (each != control && !each->isVisibleTo(&widget))
            continue;
        painter.save();
        painter.translate(origin + (each == control ? QPoint() : each->mapTo(&widget, QPoint())));
        each->paintOverhang(painter);
        painter.restore();
    }
    return image;
}

// Where a control's bounds lie in rendered(control).
inline QRectF pictured(const M8Control &control)
{
    return control.bounds().translated(control.overhang().left(), control.overhang().top());
}

// Where a point of the control's widget lies in rendered(control).
inline QPointF pictured(const M8Control &control, const QPointF &widgetPoint)
{
    return widgetPoint + QPointF(control.overhang().left(), control.overhang().top());
}

// Whether `actual` is `expected` up to rounding of the blend.
inline bool near(const QColor &actual, const QColor &expected, int tolerance = 2)
{
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance &&
           std::abs(actual.alpha() - expected.alpha()) <= tolerance;
}

// A pixel's colour against a theme colour, up to the rounding of 8-bit pixels.
inline ::testing::AssertionResult isColour(const QColor &actual, const QColor &expected,
                                           int tolerance = 1)
{
    if (near(actual, expected, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.name(QColor::HexArgb).toStdString() << " is not "
                                         << expected.name(QColor::HexArgb).toStdString();
}

// Whether some pixel of `area` has `colour` (text: its glyphs' cores).
inline bool anyPixel(const QImage &image, const QRect &area, const QColor &colour)
{
    const QRect clipped = area & image.rect();
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            if (near(image.pixelColor(x, y), colour, 8))
                return true;
    return false;
}

// A wheel event as the window system delivers it (it propagates to the parents when ignored).
// Returns whether some widget took it.
inline bool wheel(QWidget &widget, QPoint angleDelta, QPointF pixelDelta = {},
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QPointF at = QRectF(widget.rect()).center();
    QWheelEvent event(at, widget.mapToGlobal(at), pixelDelta.toPoint(), angleDelta, Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::instance()->notify(&widget, &event);
    return event.isAccepted();
}

// A mouse event as the window system delivers it to `widget` at `at` (its coordinates); each
// event gets a later time. `buttons` is the state after the event.
inline void mouse(QWidget &widget, QEvent::Type type, QPointF at, Qt::MouseButton button,
                  Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    static quint64 time = 1000;
    QMouseEvent event(type, at, widget.mapToGlobal(at), button, buttons, modifiers);
    event.setTimestamp(time += 10);
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::instance()->notify(&widget, &event);
}

// Sends a hover event at `at` (widget coordinates) the way the window does.
inline void hover(QWidget &widget, QEvent::Type type, QPointF at)
{
    QHoverEvent event(type, at, widget.mapToGlobal(at), QPointF(-1, -1));
    QCoreApplication::sendEvent(&widget, &event);
}

inline void hoverMove(QWidget &widget, QPointF at)
{
    hover(widget, QEvent::HoverMove, at);
}

inline void hoverLeave(QWidget &widget)
{
    hover(widget, QEvent::HoverLeave, QPointF(-1, -1));
}

// A fader's value as the y of its thumb on a track `height` high (0 at the bottom, 100 at the
// top), and back.
inline double position(double value, double height)
{
    return height * (1 - value / 100);
}
inline double reading(double y, double height)
{
    return 100 * (1 - y / height);
}

// A plain widget of a fixed size, to stand for a card's content.
inline QWidget *block(int width, int height)
{
    auto *widget = new QWidget;
    widget->setFixedSize(width, height);
    return widget;
}

// Where a control's bounds lie in `window` (a window or dialog it sits in).
inline QRectF placed(const M8Control &control, const QWidget &window)
{
    return control.bounds().translated(control.mapTo(&window, QPoint(0, 0)));
}

// Shows `widget` alone in an active window and moves the keyboard focus to it with Tab.
inline bool showFocused(QWidget &widget)
{
    widget.resize(widget.sizeHint());
    widget.show();
    QApplication::setActiveWindow(&widget);
    if (!QTest::qWaitForWindowActive(&widget, kEventWaitMs))
        return false;
    QTest::keyClick(&widget, Qt::Key_Tab);
    return widget.hasFocus() && widget.testAttribute(Qt::WA_KeyboardFocusChange);
}

} // namespace quillo::test
