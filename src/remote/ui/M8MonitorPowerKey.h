#pragma once

#include "design/GlowCache.h"
#include "design/M8PulseModifier.h"
#include "design/components/M8PressableButton.h"
#include "remote/M8RemoteRecords.h"
#include "remote/ui/M8MonitorKey.h"

#include <QPainterPath>
#include <QString>
#include <QWidget>

#include <functional>

namespace quillo {

// The power symbol in `rect`, sized by its width alone: a stem and a ring open at the top.
QPainterPath m8PowerGlyphPath(const QRectF &rect);

// What the power key does in a state of the link, and what it says.
enum class PowerKeyAction { connect, cancel, disconnect, unavailable };
struct PowerKeySpec {
    QString title;
    PowerKeyAction action;
    QString help;

    bool operator==(const PowerKeySpec &) const = default;
};
PowerKeySpec powerKeySpec(const M8RemoteState &state);

// The round cap of the power key: key colours of the scheme's monitor style, the power glyph
// (brighter under the pointer) and the lamp at its upper right. Clicks land inside the circle.
class M8MonitorPowerCap : public M8PressableButton
{
public:
    static constexpr double kSize = 32;

    explicit M8MonitorPowerCap(QWidget *parent = nullptr);

    M8MonitorLED led() const { return m_lamp.led(); }
    void setLED(M8MonitorLED led) { m_lamp.setLED(led); }
    M8MonitorLamp &lamp() { return m_lamp; }

protected:
    QSize boundsSizeHint() const override;
    void paintLabel(QPainter &painter) override;
    bool hitTest(const QPointF &widgetPoint) const override;

private:
    M8MonitorLamp m_lamp;
};

// The power key of the chin: the cap and its legend beside it, dimmed to 40 % while disabled.
// `action` runs on a click. GUI thread.
class M8MonitorPowerKey : public QWidget
{
public:
    static constexpr double kSpacing = 12;
    static constexpr double kLegendWidth = 90;

    explicit M8MonitorPowerKey(QWidget *parent = nullptr);

    void setLegend(const QString &legend);
    const QString &legend() const { return m_legend; }
    void setLED(M8MonitorLED led) { m_cap->setLED(led); }
    void setHelp(const QString &help);
    void setAction(std::function<void()> action) { m_action = std::move(action); }
    M8MonitorPowerCap &cap() const { return *m_cap; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    M8MonitorPowerCap *m_cap;
    QString m_legend;
    std::function<void()> m_action;
};

} // namespace quillo
