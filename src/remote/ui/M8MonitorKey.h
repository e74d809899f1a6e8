#pragma once

#include "design/AnimatedValue.h"
#include "design/GlowCache.h"
#include "design/M8PulseModifier.h"
#include "design/M8Theme.h"
#include "design/components/M8PressableButton.h"

#include <QFont>
#include <QGradient>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace quillo {

// A lamp of the drawn M8.
enum class M8MonitorLED { off, on, pulsing };

// The legend type of the drawn M8's controls: bold monospaced at the smallest role size of the
// type scale whatever the type mode, tracked by 1.1 unless it is a readout.
M8Theme::FontChoice m8MonitorLegendFontChoice(const M8Theme::Typography &type);
QFont m8MonitorLegendFont(bool tracked = true);

// The face of a key cap, top to bottom: keyHi to 0.45, then keyLo, with a hard split.
QGradientStops m8KeyFaceStops(const M8Theme::Monitor &monitor);

// The lamp of a key, an indicator or the power key: its state, its pulse and the cross-fade of a
// change of state (fill, rim and halo over 0.15 s, eased out; at once while the owner is hidden).
// Owned by the control that shows it, which repaints on `changed`. GUI thread.
class M8MonitorLamp : public QObject
{
    Q_OBJECT

public:
    explicit M8MonitorLamp(QWidget &owner);

    M8MonitorLED led() const { return m_led; }
    // False when `led` is the state already.
    bool setLED(M8MonitorLED led);
    const M8PulseModifier &pulse() const { return m_pulse; }
    // How lit the lamp looks: 0 off, 1 lit, between while it cross-fades.
    double lit() const { return m_lit.value(); }
    AnimatedValue &fade() { return m_lit; }
    // Jumps to the end of the fade and of the pulse's ease-out (tests).
    void finish();

    // Paints the lamp into `lamp`: the accent with its halo when lit, else ink3 with a dark rim;
    // a pulsing lamp at the pulse's opacity and glow.
    void paint(QPainter &painter, const QRectF &lamp);

Q_SIGNALS:
    void changed();

private:
    QWidget &m_owner;
    M8MonitorLED m_led = M8MonitorLED::off;
    M8PulseModifier m_pulse;
    AnimatedValue m_lit;
    GlowCache m_glows;
};

// A latching key of the drawn M8: a cap with a lamp and a legend. The owner sets the latch and the
// lamp; `action` runs on each completed click. GUI thread.
class M8MonitorKey : public M8PressableButton
{
public:
    static constexpr double kLamp = 7;
    static constexpr double kSpacing = 8;
    static constexpr double kPadding = 12;
    static constexpr double kMinHeight = 32;
    static constexpr double kRadius = 5;

    explicit M8MonitorKey(const QString &legend, QWidget *parent = nullptr);

    const QString &legend() const { return m_legend; }
    M8MonitorLED led() const { return m_lamp.led(); }
    void setLED(M8MonitorLED led);
    bool isDown() const { return m_down; }
    void setDown(bool down);
    void setAction(std::function<void()> action) { m_action = std::move(action); }
    M8MonitorLamp &lamp() { return m_lamp; }

    QString accessibleValueText() const override;

protected:
    QSize boundsSizeHint() const override;
    void paintLabel(QPainter &painter) override;
    void click() override;

private:
    QString m_legend;
    bool m_down = false;
    std::function<void()> m_action;
    M8MonitorLamp m_lamp;
};

// A status lamp of the drawn M8 with its title and an optional readout after it. The title lights
// up with the lamp. GUI thread.
class M8MonitorIndicator : public QWidget
{
public:
    static constexpr double kSpacing = 6;

    explicit M8MonitorIndicator(const QString &title, QWidget *parent = nullptr);

    const QString &title() const { return m_title; }
    M8MonitorLED led() const { return m_lamp.led(); }
    void setLED(M8MonitorLED led);
    M8MonitorLamp &lamp() { return m_lamp; }
    const std::optional<QString> &detail() const { return m_detail; }
    void setDetail(std::optional<QString> detail);
    // The texts drawn after the lamp: the title, then the detail when there is one.
    QStringList texts() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void changed();

    QString m_title;
    std::optional<QString> m_detail;
    M8MonitorLamp m_lamp;
};

} // namespace quillo
