#pragma once

#include "design/AnimatedValue.h"
#include "design/GlowCache.h"

#include <QFrame>
#include <QMargins>
#include <QPointer>

class QPainter;

namespace quillo {

class Clock;
using ControlClock = Clock;
class Theme;
class OverhangFrame;

// Base of the design-system controls: a widget that paints itself from the theme and repaints
// when the theme changes.
//
// Bounds and overhang: the widget is the control's bounds, the size the design gives it, so
// layouts, grids and fixed sizes place exactly what is seen. Around the bounds the control keeps
// an overhang into which focus rings, glows and hover scaling paint: a frame that floats above
// the window's widgets (or above a scroll area's viewport) paints that part of paintControl(), so
// neither the edge of a layout nor a parent container cuts it and the overhang may reach over
// neighbours. Subclasses give the bounds' size in boundsSizeHint() and paint in paintControl()
// relative to bounds(); calls to update() repaint the overhang too.
//
// Size policy: fixed in both directions unless a control says otherwise.
//
// Hover: set only while the pointer is within the bounds and the control is enabled, with an
// eased hover amount. GUI thread.
class M8Control : public QFrame
{
    Q_OBJECT

public:
    explicit M8Control(QWidget *parent = nullptr);
    ~M8Control() override;

    QMargins overhang() const { return m_overhang; }
    // Zero for none (no frame is made).
    void setOverhang(const QMargins &overhang);
    void setOverhang(int all) { setOverhang(QMargins(all, all, all, all)); }

    // The bounds in widget coordinates: rect().
    QRectF bounds() const { return QRectF(rect()); }
    bool inBounds(const QPointF &widgetPoint) const { return bounds().contains(widgetPoint); }

    // boundsSizeHint() and boundsMinimumSizeHint(): what layouts place.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Paints the part of the control that lies in the overhang (outside rect()), with `painter`
    // in widget coordinates; what the overhang frame shows.
    void paintOverhang(QPainter &painter);

    // Repaint the control and its overhang.
    using QWidget::update;
    void update();
    void update(const QRect &rect);

    // Pointer within the bounds and the control enabled.
    bool isHovered() const { return m_hovered; }
    // 0...1, easing toward isHovered() over 0.15 s; what hover looks should follow.
    double hoverAmount() const { return m_hoverAmount.value(); }
    AnimatedValue &hoverAnimation() { return m_hoverAmount; }

    // The clock for this control's timing: the steady clock unless another was given.
    ControlClock &clock() const;
    // `clock` must outlive the control; nullptr goes back to the steady clock.
    void setClock(ControlClock *clock) { m_clock = clock; }

    // The application's theme.
    static const Theme &theme();

protected:
    // The size the design gives the control (no overhang). Invalid by default.
    virtual QSize boundsSizeHint() const;
    // The smallest bounds; boundsSizeHint() by default.
    virtual QSize boundsMinimumSizeHint() const;
    // Paints the control with an antialiased painter in widget coordinates. bounds() is the
    // control's rectangle; the overhang around it may be painted into.
    virtual void paintControl(QPainter &painter) = 0;
    // The theme changed. By default: updateGeometry() (fonts may have changed size), update().
    virtual void themeChanged();
    // isHovered() changed; the hover amount starts easing after this. Nothing by default.
    virtual void hoverChanged(bool hovered);

    GlowCache &glowCache() { return m_glowCache; }

    // Whether paintControl() is painting the overhang (outside rect()) rather than the widget;
    // what child widgets paint over the control belongs in the overhang too.
    bool paintingOverhang() const { return m_paintingOverhang; }
    // Repaints the overhang alone (for looks painted by child widgets).
    void updateOverhang();

    // The overhang a focus ring of the default width needs.
    static constexpr int kFocusRingReach = 3;
    // The accent focus ring: `width` wide, `gap` outside the rounded rectangle `rect` (whose
    // corners have `radius`); the gap is filled with the window's background, so the ring stands
    // apart from an accent fill. Needs an overhang of at least `gap` + `width` (+1 for smoothing).
    void drawFocusRing(QPainter &painter, const QRectF &rect, double radius, double width = 2.0,
                       double gap = 0.0) const;
    // Scales what is painted next by `factor` about `centre` (hover and press scaling).
    static void scaleAbout(QPainter &painter, const QPointF &centre, double factor);

    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void setHovered(bool hovered);
    void attachOverhangFrame();

    QMargins m_overhang;
    QPointer<OverhangFrame> m_overhangFrame;
    bool m_paintingOverhang = false;
    bool m_hovered = false;
    AnimatedValue m_hoverAmount;
    GlowCache m_glowCache;
    ControlClock *m_clock = nullptr;
};

} // namespace quillo
