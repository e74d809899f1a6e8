#pragma once

#include "design/M8Control.h"
#include "design/M8ThemePalette.h"

#include <QColor>
#include <QPointF>
#include <QRectF>

namespace quillo {

// The divider between two areas stacked one above the other: a band 9 high across the full
// width with a 1 pt rule and a 32 × 3 grip in its middle. Under the pointer the colours
// strengthen over 0.15 s and the up-down resize pointer shows. A drag that has moved at least
// 2 pt emits dragChanged() with the total vertical distance from where it began (down is
// positive), then dragEnded() once on release; a double-click emits resetRequested(). The
// handle resizes nothing itself. GUI thread.
class M8SplitHandle : public M8Control
{
    Q_OBJECT

public:
    static constexpr double kHeight = 9;
    static constexpr double kGripWidth = 32;
    static constexpr double kGripHeight = 3;
    static constexpr double kGripRadius = 4;
    static constexpr double kMinimumDrag = 2;

    struct Look {
        QRectF rule;
        QColor ruleColour;
        QRectF grip;
        QColor gripColour;
    };
    // The rule and grip in `bounds`; `hover` 0 idle ... 1 under the pointer.
    static Look look(const QRectF &bounds, double hover, const M8Theme::Palette &palette);

    explicit M8SplitHandle(QWidget *parent = nullptr);
    ~M8SplitHandle() override;

    // This handle has the resize pointer pushed on the application's pointer stack.
    bool isCursorPushed() const { return m_cursorPushed; }
    bool isDragging() const { return m_dragging; }

Q_SIGNALS:
    // During a drag: the vertical distance from the drag's start, in points.
    void dragChanged(double translation);
    // Once when a drag ends.
    void dragEnded();
    void resetRequested();

protected:
    QSize boundsSizeHint() const override;
    void paintControl(QPainter &painter) override;
    void hoverChanged(bool hovered) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Pushes or pops the resize pointer so that exactly one push is outstanding while `active`.
    void setCursorActive(bool active);
    void endDrag();

    bool m_cursorPushed = false;
    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_start; // global
};

} // namespace quillo
