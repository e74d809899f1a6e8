#pragma once

#include "design/AnimatedValue.h"
#include "design/M8Accessible.h"
#include "design/M8Control.h"
#include "design/M8Theme.h"
#include "design/components/M8PressableButton.h"

#include <QString>

#include <optional>

namespace quillo {

// The bold monospaced micro text of the learn strip and button, tracking 1.
QFont midiLearnFont(const M8Theme::Typography &typography);

// Whether MIDI is arriving: an 8 pt lamp, accent and glowing while lit, bg3 with a border0 rim
// otherwise; changes ease out over 0.15 s. Read as "MIDI activity", "Receiving" or "Quiet". GUI
// thread.
class M8MIDIActivityLED : public M8Control, public M8Accessible
{
public:
    static constexpr double kSize = 8;
    static constexpr double kGlowRadius = 6;

    explicit M8MIDIActivityLED(QWidget *parent = nullptr);

    bool isLit() const { return m_lit; }
    void setLit(bool lit);
    AnimatedValue &litAnimation() { return m_amount; }

    QAccessible::Role accessibleRole() const override { return QAccessible::Indicator; }
    QString accessibleFallbackName() const override { return QStringLiteral("MIDI activity"); }
    QString accessibleValueText() const override;

protected:
    QSize boundsSizeHint() const override;
    void paintControl(QPainter &painter) override;

private:
    bool m_lit = false;
    AnimatedValue m_amount{0.0};
};

// The banner that says what to do next while learning: a black dot and the text upper-cased on
// one line, cut at its end, black on a glowing accent plate as wide as offered. GUI thread.
class M8MIDILearnStrip : public M8Control, public M8Accessible
{
public:
    static constexpr double kGlowRadius = 6;

    explicit M8MIDILearnStrip(const QString &text = {}, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    // The upper-cased text as far as it fits.
    QString shownText() const;

    QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
    QString accessibleFallbackName() const override { return m_text.toUpper(); }

protected:
    QSize boundsSizeHint() const override;
    QSize boundsMinimumSizeHint() const override;
    void paintControl(QPainter &painter) override;

private:
    QRectF textRect() const;

    QString m_text;
};

// The MIDI LEARN switch: a lamp and "MIDI LEARN" or "MIDI LEARN ON" (always as wide as the
// latter) on a plate, accent and glowing while on. A click flips it over 0.25 s and emits
// toggled(). Its tooltip names the learn key of the nearest learn context. Read as "MIDI learn",
// "On" or "Off". GUI thread.
class M8MIDILearnButton : public M8PressableButton
{
    Q_OBJECT

public:
    static constexpr int kFlipMs = 250;
    static constexpr double kGlowRadius = 6;
    static constexpr double kMinHeight = 32;

    // The tooltip for a state and a learn key label.
    static QString helpText(bool on, const std::optional<QString> &learnKey);

    explicit M8MIDILearnButton(QWidget *parent = nullptr);

    bool isOn() const { return m_on; }
    // Shows the owner's value; jumps.
    void setOn(bool on);
    std::optional<QString> learnKey() const { return m_learnKey; }
    // The visible caption.
    QString caption() const;
    AnimatedValue &onAnimation() { return m_onAmount; }

    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    QString accessibleFallbackName() const override { return QStringLiteral("MIDI learn"); }
    QString accessibleValueText() const override;
    std::optional<bool> accessibleChecked() const override { return m_on; }

Q_SIGNALS:
    // The user flipped the switch.
    void toggled(bool on);

protected:
    QSize boundsSizeHint() const override;
    void paintLabel(QPainter &painter) override;
    void click() override;

private:
    void changed();

    bool m_on = false;
    std::optional<QString> m_learnKey;
    AnimatedValue m_onAmount{0.0};
};

} // namespace quillo
