#pragma once

#include "design/AnimatedValue.h"
#include "design/M8Theme.h"
#include "design/components/M8PressableButton.h"

#include <QPointer>
#include <QString>

namespace quillo {

// A narrow key cap: 32 wide and `height` tall in its layout, with the upper-cased caption
// (heavy, monospaced, 9 at the medium scale, ink1) on bg2 (bg3 while the pointer is over it,
// enabled or not) inside a border0 edge. A cap lower than 32 still takes clicks over 32: the hit
// area reaches (32 − height) / 2 above and below it. Its accessible name is also its tooltip.
// Emits clicked(). GUI thread.
class M8KeyButton : public M8PressableButton
{
public:
    static constexpr double kWidth = 32;
    static constexpr double kMinimumHit = 32;
    static constexpr double kRadius = 4;

    // The extra height above and below the cap that brings the hit area up to 32.
    static double hitExtension(double height) { return std::max(kMinimumHit - height, 0.0) / 2; }
    // Heavy, monospaced in both type modes, 9 at the medium scale.
    static M8Theme::FontChoice fontChoice(const M8Theme::Typography &typography);

    explicit M8KeyButton(const QString &title = {}, const QString &accessibilityLabel = {},
                         double height = 32, QWidget *parent = nullptr);
    ~M8KeyButton() override;

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QString accessibilityLabel() const { return m_accessibilityLabel; }
    void setAccessibilityLabel(const QString &label);
    double capHeight() const { return m_height; }
    void setCapHeight(double height);

    QString displayedTitle() const { return m_title.toUpper(); }
    // Where clicks count, in widget coordinates.
    QRectF hitRect() const;

    double pointerHover() const { return m_hover.value(); }
    AnimatedValue &pointerHoverAnimation() { return m_hover; }

protected:
    QSize boundsSizeHint() const override;
    void paintLabel(QPainter &painter) override;
    bool hitTest(const QPointF &widgetPoint) const override;
    void pointerInsideChanged(bool inside) override;
    bool event(QEvent *event) override;

private:
    void geometryChanged();
    void attachHitArea();

    QString m_title;
    QString m_accessibilityLabel;
    double m_height;
    AnimatedValue m_hover;
    // Takes the clicks above and below a low cap, outside the widget.
    QPointer<QWidget> m_hitArea;
};

} // namespace quillo
