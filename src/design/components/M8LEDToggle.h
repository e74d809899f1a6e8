#pragma once

#include "design/AnimatedValue.h"
#include "design/M8LearnOutline.h"
#include "design/M8MIDILearnContext.h"
#include "design/M8Theme.h"
#include "design/components/M8PressableButton.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

namespace quillo {

// A switch drawn as a lamp on a hardware panel with its name beside it: the lamp is lit in the
// accent while on. A click (or Space while it has the focus) flips the value over 0.15 s and
// emits toggled(). With a plate (the default) lamp and name sit on a rounded plate at least
// plateHeight() tall whose clickable band reaches 32 in all; bare, lamp and name stand alone
// and take clicks 9 above and below.
//
// MIDI learn: while the editor learns, a switch with a control id is a learn target (a click
// makes it the target and leaves the value alone; an outline shows its role; a second line names
// its MIDI source or "—"), and one without an id dims to 0.4 and takes no clicks. While not
// learning a bound switch shows the MIDI dot. The tooltip names the binding after " · MIDI ".
// Assistive technology sees a check box named by the capitalised label, valued "On" or "Off".
// GUI thread.
class M8LEDToggle : public M8PressableButton
{
    Q_OBJECT

public:
    static constexpr double kLampSize = 8;
    static constexpr double kSmallLampSize = 6;
    static constexpr double kPlateRadius = 4;
    // The letter spacing of the name beside the lamp.
    static constexpr double kNameTracking = 1.0;
    static constexpr double kHitBand = 32;
    static constexpr double kBareHitMargin = 9;
    static constexpr double kDotInset = 4;
    static constexpr double kDisabledOpacity = 0.4;
    static constexpr double kInertOpacity = 0.4;
    static constexpr int kInertFadeMs = 250;

    // The lamp's colours, `lit` 0 dark ... 1 lit (between while it turns).
    struct Lamp {
        QColor fill;
        QColor outline; // 1 pt inside the edge
    };
    static Lamp lamp(double lit, const M8Theme::Palette &palette, const QColor &accent);
    static void drawLamp(QPainter &painter, const QRectF &rect, const Lamp &lamp);
    // The name: bold, monospaced in both type modes, 9 at the medium scale.
    static M8Theme::FontChoice nameFontChoice(const M8Theme::Typography &typography);
    // The source line: regular weight, otherwise as the name; no tracking.
    static M8Theme::FontChoice sourceFontChoice(const M8Theme::Typography &typography);
    // Every word with its first letter in upper case and the rest in lower case.
    static QString capitalized(const QString &text);
    // `help` or the capitalised label, then " · MIDI " and the source when there is one.
    static QString helpText(const QString &label, const std::optional<QString> &help,
                            const std::optional<QString> &source);
    // How far clicks reach above and below the visible switch: 9 when bare, else
    // (32 − height) / 2, never negative (0 when it is not a number).
    static double hitMargin(bool bare, double height);

    struct Shape {
        double height = 32;
        bool compact = false;
        bool bare = false;
    };
    // Where the parts go, the visible switch's top left at the origin. `source` is the source
    // line's size while learnable; `dotAfterName` places the MIDI dot after the name (bare).
    struct Layout {
        QSizeF size;
        QRectF plate; // empty when bare
        QRectF lamp;
        QRectF name;
        QRectF source;              // empty unless learnable
        std::optional<QPointF> dot; // the MIDI dot's centre
    };
    static Layout layout(const Shape &shape, const QSizeF &name,
                         const std::optional<QSizeF> &source, bool showDot);

    explicit M8LEDToggle(const QString &label = {}, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    void setLabel(const QString &label);
    // What assistive technology calls the switch when the label alone does not tell it apart;
    // empty: the label.
    void setAccessibleLabel(const QString &label);
    bool isOn() const { return m_on; }
    // Shows the owner's value; jumps unless `animated`.
    void setOn(bool on, bool animated = false);
    std::optional<QString> help() const { return m_help; }
    void setHelp(const std::optional<QString> &help);

    Shape shape() const { return m_shape; }
    // The plate's minimum height (32 on the screens; 22 for the compact use).
    void setPlateHeight(double height);
    void setCompact(bool compact);
    void setBare(bool bare);

    std::optional<QString> midiID() const { return m_midiID; }
    void setMidiID(const std::optional<QString> &midiID);
    const M8MIDILearnContext &midiLearn() const { return m_midi; }
    void setMIDILearn(const M8MIDILearnContext &context);
    M8MIDILearnContext::Role role() const { return m_midi.role(m_midiID); }
    bool isLearnable() const { return m_midi.isLearnTarget(m_midiID); }
    bool isInert() const { return role() == M8MIDILearnContext::Role::inert; }
    std::optional<QString> sourceText() const { return m_midi.bindingText(m_midiID); }
    bool showsMIDIDot() const { return !m_midi.learning && sourceText().has_value(); }

    // The clickable rectangle in widget coordinates: the bounds and the hit margin.
    QRectF hitRect() const;
    Layout currentLayout() const;

    double onAmount() const { return m_onAmount.value(); }
    AnimatedValue &onAnimation() { return m_onAmount; }
    AnimatedValue &inertAnimation() { return m_inertOpacity; }
    M8LearnOutline &learnOutline() { return m_outline; }

    QAccessible::Role accessibleRole() const override { return QAccessible::CheckBox; }
    QString accessibleValueText() const override;
    std::optional<bool> accessibleChecked() const override { return m_on; }
    void accessiblePress() override;

Q_SIGNALS:
    // The user flipped the switch.
    void toggled(bool on);

protected:
    QSize boundsSizeHint() const override;
    void paintLabel(QPainter &painter) override;
    void click() override;
    void themeChanged() override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Hands `event` on with a point in the hit band moved into the bounds.
    void forward(QMouseEvent *event, const std::function<void(QMouseEvent *)> &handler);
    void changed();
    QFont nameFont() const;

    QString m_label;
    QString m_accessibleLabel;
    bool m_on = false;
    std::optional<QString> m_help;
    Shape m_shape;
    std::optional<QString> m_midiID;
    M8MIDILearnContext m_midi;
    M8LearnOutline m_outline;
    AnimatedValue m_onAmount{0.0};
    AnimatedValue m_inertOpacity{1.0};
};

} // namespace quillo
