#pragma once

#include "design/M8ThemePalette.h"
#include "design/components/OverhangContainer.h"

#include <QColor>
#include <QList>
#include <QString>

#include <functional>

namespace quillo {

class M8PressableButton;

// One step of a multi-step flow.
struct M8WizardStep {
    QString id;     // unique within one stepper
    QString label;  // shown upper-cased
    QString number; // the badge text, as the owner writes it
    // What the step asks for, in words that follow its title ("pick the set to restore
    // from."): what assistive technology reads of the current step beside its name.
    QString instruction = {};

    bool operator==(const M8WizardStep &) const = default;
};

// The row of numbered steps at the top of a multi-step flow: a 22 pt badge with the number (a
// check mark once done) and the upper-cased title per step, 16 × 1 connectors between them.
// Done steps are green, the current one is filled with the accent and glows, later ones are
// hollow and take no clicks. Clicking a done or the current step runs the owner's jump action
// with its index; the stepper never moves by itself. GUI thread.
class M8WizardStepper : public OverhangContainer
{
    Q_OBJECT

public:
    enum class Look { done, current, upcoming };

    struct Colours {
        QColor badgeFill; // clear for none
        QColor badgeText;
        QColor badgeBorder;
        bool glow;
        QColor title;

        bool operator==(const Colours &) const = default;
    };

    static constexpr double kBadgeSize = 22;
    static constexpr double kBadgeRadius = 4;
    static constexpr double kGlowRadius = 6;
    static constexpr double kBadgeTitleSpacing = 6;
    static constexpr double kPaddingV = 6;
    static constexpr double kPaddingH = 10;
    static constexpr double kConnectorWidth = 16;

    static Look look(int index, int current);
    static Colours colours(Look look, const M8Theme::Palette &palette, const QColor &accent);
    // The connector after step `index`: ok once that step is done, else border0.
    static QColor connectorColour(int index, int current, const M8Theme::Palette &palette);
    // The badge's text: a check mark once done, else the step's number.
    static QString badgeText(const M8WizardStep &step, Look look);

    explicit M8WizardStepper(QWidget *parent = nullptr);
    ~M8WizardStepper() override;

    const QList<M8WizardStep> &steps() const { return m_steps; }
    void setSteps(const QList<M8WizardStep> &steps);

    int current() const { return m_current; }
    void setCurrent(int current);

    // Without an action no click has any effect, and the steps read as text, not buttons.
    void setOnJump(std::function<void(int)> onJump);

    // The button of step `index` (nullptr out of range).
    M8PressableButton *stepButton(int index) const;

private:
    void rebuild();
    void currentChanged();
    void stepClicked(int index);

    QList<M8WizardStep> m_steps;
    int m_current = 0;
    std::function<void(int)> m_onJump;
    QList<M8PressableButton *> m_buttons;
    QList<QWidget *> m_connectors;
};

} // namespace quillo
