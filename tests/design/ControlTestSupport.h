#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QHoverEvent>
#include <QImage>
#include <QTest>
#include <QWidget>

namespace quillo::test {

// The widget as painted, on a transparent ground.
inline QImage rendered(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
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

// Shows `widget` alone in an active window and moves the keyboard focus to it with Tab.
inline bool showFocused(QWidget &widget)
{
    widget.resize(widget.sizeHint());
    widget.show();
    QApplication::setActiveWindow(&widget);
    if (!QTest::qWaitForWindowActive(&widget))
        return false;
    QTest::keyClick(&widget, Qt::Key_Tab);
    return widget.hasFocus() && widget.testAttribute(Qt::WA_KeyboardFocusChange);
}

} // namespace quillo::test
