#pragma once

#include "core/Clock.h"
#include "design/AnimatedValue.h"
#include "design/GlowCache.h"
#include "design/M8ThemePalette.h"
#include "remote/ui/M8MonitorLayout.h"
#include "remote/ui/M8MonitorPower.h"

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace quillo {

class M8Monitor;

// The power cover over the glass: paints the monitor's current power frame. Exists only while a
// cover is drawn; takes no clicks.
class M8MonitorPowerCover : public QWidget
{
public:
    explicit M8MonitorPowerCover(M8Monitor &monitor);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    M8Monitor &m_monitor;
    GlowCache m_glows;
};

// The drawn M8: case, recessed glass and chin with the badge, in the style of the theme's colour
// scheme (tube when dark, LCD when light). Three slots: the picture (kept exactly on the
// layout's picture rectangle while lit), an overlay over the whole glass (hidden while a power
// transition runs) and the chin's controls right of the badge. The case and the glass (its fill,
// depth and glare) are painted once into device-pixel pixmaps and drawn from them until the
// style, the layout, the pixel ratio or the fill change. Switching on or off runs the power
// transition on the monitor's clock unless motion is reduced. GUI thread.
class M8Monitor : public QWidget
{
public:
    explicit M8Monitor(QWidget *parent = nullptr);
    ~M8Monitor() override;

    // The picture's size in pixels; none without a picture.
    void setPixels(std::optional<QSizeF> pixels);
    bool isOn() const { return m_isOn; }
    void setOn(bool on);
    // The glass's fill while lit; none: the style's glass colour.
    void setGlassFill(std::optional<QColor> fill);
    bool isFocused() const { return m_focused; }
    void setFocused(bool focused);
    void setInviting(bool inviting);
    // A frozen moment of a power transition, shown instead of the running or static frame.
    void setStill(std::optional<M8MonitorPower::Still> still);
    // The slots; the monitor takes them as children.
    void setPicture(QWidget *picture);
    void setGlass(QWidget *glass);
    void setChin(QWidget *chin);
    // Tests give a manual clock; the steady clock otherwise.
    void setClock(Clock *clock) { m_clock = clock; }

    const M8Theme::Monitor &style() const;
    const M8MonitorLayout &layout() const { return m_layout; }
    bool isLit() const { return m_isOn || m_transition || m_still; }
    std::optional<M8MonitorPower::Transition> transition() const;
    // What the power cover shows now.
    M8MonitorPower::Frame powerFrame() const;
    M8MonitorPowerCover *cover() const { return m_cover; }
    QWidget *picture() const { return m_picture; }
    QWidget *glass() const { return m_glass; }
    // The focus ring's opacity now.
    double ringOpacity() const { return m_ring.value(); }
    AnimatedValue &ringAnimation() { return m_ring; }
    // Renders of the cached layers so far: each time this monitor took a layer anew.
    int caseRenders() const { return m_caseRenders; }
    int glassRenders() const { return m_glassRenders; }
    // The layers drawn by every monitor so far; a monitor of a look drawn before draws none.
    static int layersDrawn();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct Running {
        M8MonitorPower::Transition kind;
        Clock::TimePoint start;
        Clock::Duration duration;
    };
    struct CaseKey {
        M8Theme::Monitor monitor;
        M8MonitorLayout layout;
        qreal ratio;
        bool operator==(const CaseKey &) const = default;
    };
    struct GlassKey {
        M8Theme::Monitor monitor;
        QSizeF size;
        std::optional<QRectF> picture;
        qreal ratio;
        QRgb fill;
        bool operator==(const GlassKey &) const = default;
    };

    Clock &clock() const { return m_clock ? *m_clock : Clock::steady(); }
    void startTransition(M8MonitorPower::Transition kind);
    void endTransition();
    void refresh();
    void placeChin();
    QColor glassColour() const;
    std::optional<QRectF> pictureInGlass() const;
    const QPixmap &casePixmap(qreal ratio);
    const QPixmap &glassPixmap(qreal ratio);
    void paintBadge(QPainter &painter, const QRectF &frame) const;
    QSizeF badgeSize() const;

    std::optional<QSizeF> m_pixels;
    bool m_isOn = false;
    std::optional<QColor> m_glassFill;
    bool m_focused = false;
    bool m_inviting = false;
    std::optional<M8MonitorPower::Still> m_still;
    std::optional<Running> m_transition;
    Clock::CallId m_clearCall = 0;
    bool m_shown = false;
    Clock *m_clock = nullptr;
    QTimer m_timeline;
    AnimatedValue m_ring;

    M8MonitorLayout m_layout;
    QPointer<QWidget> m_picture;
    QPointer<QWidget> m_glass;
    QPointer<QWidget> m_chin;
    M8MonitorPowerCover *m_cover = nullptr;

    std::optional<CaseKey> m_caseKey;
    QPixmap m_case;
    std::optional<GlassKey> m_glassKey;
    QPixmap m_glassImage;
    GlowCache m_blurs;
    int m_caseRenders = 0;
    int m_glassRenders = 0;
};

} // namespace quillo
