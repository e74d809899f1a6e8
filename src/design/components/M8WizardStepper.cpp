/*
 * Builds a row of step buttons and connecting lines from a list of steps and keeps their looks in
 * line with one current index. A new list deletes and recreates the child widgets; a new index
 * only restyles those that exist. Clicks travel from a button through the stepper to the owner's
 * callback, and the index stays as it is until the owner sets it. Static functions decide looks,
 * colours and badge text, so the buttons and lines hold no rules of their own about progress.
 */
#include "design/components/M8WizardStepper.h"

#include "design/GlowCache.h"
#include "design/M8GlowModifier.h"
#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/M8PressableButton.h"
#include "design/components/Paint.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace quillo {

namespace {

constexpr double kBadgeTextBase = 9;
constexpr double kStepTitleBase = 10;
constexpr double kStepTitleTracking = 1.2;

QString lookName(M8WizardStepper::Look look)
{
    switch (look) {
    case M8WizardStepper::Look::done:
        return QStringLiteral("Done");
    case M8WizardStepper::Look::current:
        return QStringLiteral("Current step");
    case M8WizardStepper::Look::upcoming:
        break;
    }
    return QStringLiteral("Not yet");
}

// The clickable badge and title of one step. It keeps its own copy of the step, and the stepper
// pushes the look and the jump flag into it; until the first setLook() it counts as upcoming.
class StepButton : public M8PressableButton
{
public:
    StepButton(const M8WizardStep &step, QWidget *parent) : M8PressableButton(parent), m_step(step)
    {
        // The badge's glow reaches past the padding above and below.
        const int glow =
            int(GlowCache::reach(M8WizardStepper::kGlowRadius) - M8WizardStepper::kPaddingV);
        // Each side needs room for the focus ring; above and below, the larger of ring and glow
        // decides, since either may reach further out.
        setOverhang(QMargins(kFocusRingReach, std::max(kFocusRingReach, glow), kFocusRingReach,
                             std::max(kFocusRingReach, glow)));
        setAccessibleName(step.label);
    }

    void setLook(M8WizardStepper::Look look)
    {
        m_look = look;
        // A disabled widget gets no mouse or key input, which is what keeps later steps from being
        // clicked.
        setEnabled(look != M8WizardStepper::Look::upcoming);
        // The look leads the description (it is the value text); the current step adds what it
        // asks for.
        setAccessibleDescription(look == M8WizardStepper::Look::current ? m_step.instruction
                                                                        : QString());
        // Comes after the look and description are stored, because the accessible value and
        // selected state are computed from m_look when asked for.
        accessibleStateChanged();
        update();
    }

    // Without the owner's jump action it shows where the flow is and offers nothing to press.
    void setJumps(bool jumps) { m_jumps = jumps; }

    QAccessible::Role accessibleRole() const override
    {
        return m_jumps ? QAccessible::Button : QAccessible::StaticText;
    }
    bool accessiblePressable() const override { return m_jumps; }
    QString accessibleValueText() const override { return lookName(m_look); }
    void addAccessibleStates(QAccessible::State &state) const override
    {
        state.selected = m_look == M8WizardStepper::Look::current;
    }

protected:
    QSize boundsSizeHint() const override
    {
        const QFontMetricsF title(titleFont());
        // 2 × 10 + 22 + 6 = 48 plus the title's advance. The text is measured upper-cased, as it
        // is painted, since capitals are usually wider.
        const double width = M8WizardStepper::kPaddingH * 2 + M8WizardStepper::kBadgeSize +
                             M8WizardStepper::kBadgeTitleSpacing +
                             title.horizontalAdvance(m_step.label.toUpper());
        // With a title no taller than the badge this is 2 × 6 + 22 = 34; a taller font makes the
        // row grow instead of being cut.
        const double height =
            M8WizardStepper::kPaddingV * 2 + std::max(M8WizardStepper::kBadgeSize, title.height());
        // Rounded up, as plain truncation could leave the title a fraction of a unit too little
        // room.
        return {int(std::ceil(width)), int(std::ceil(height))};
    }

    void paintLabel(QPainter &painter) override
    {
        const Theme &theme = Theme::current();
        const M8WizardStepper::Colours colours =
            M8WizardStepper::colours(m_look, theme.m8Palette(), theme.m8Accent());
        const QRectF frame = bounds();
        const QRectF badge(frame.left() + M8WizardStepper::kPaddingH,
                           frame.center().y() - M8WizardStepper::kBadgeSize / 2,
                           M8WizardStepper::kBadgeSize, M8WizardStepper::kBadgeSize);
        const QPainterPath shape = Paint::roundedRect(badge, M8WizardStepper::kBadgeRadius);
        // Drawn before the fill and border so that they lie on top of the glow.
        M8GlowModifier{colours.glow, M8WizardStepper::kGlowRadius}.draw(painter, shape,
                                                                        glowCache());
        // An upcoming step has a transparent fill, which leaves just the outline and the number.
        if (colours.badgeFill.alpha() > 0)
            painter.fillPath(shape, colours.badgeFill);
        Paint::strokeInside(painter, badge, M8WizardStepper::kBadgeRadius, colours.badgeBorder);

        painter.setFont(theme.m8Typography().monoFont(kBadgeTextBase, QFont::Bold));
        painter.setPen(colours.badgeText);
        painter.drawText(badge, Qt::AlignCenter, M8WizardStepper::badgeText(m_step, m_look));

        const double titleLeft = badge.right() + M8WizardStepper::kBadgeTitleSpacing;
        painter.setFont(titleFont());
        painter.setPen(colours.title);
        painter.drawText(QRectF(titleLeft, frame.top(), frame.right() - titleLeft, frame.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, m_step.label.toUpper());

        if (KeyboardFocus::showsRing(*this))
            drawFocusRing(painter, frame, M8WizardStepper::kBadgeRadius);
    }

private:
    // Used for both measuring and painting. The letter spacing adds 1.2 per character, so a size
    // taken without it would be too narrow for the title.
    QFont titleFont() const
    {
        QFont font = Theme::current().m8Typography().monoFont(kStepTitleBase, QFont::Bold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, kStepTitleTracking);
        return font;
    }

    M8WizardStep m_step;
    M8WizardStepper::Look m_look = M8WizardStepper::Look::upcoming;
    bool m_jumps = false;
};

// The 16 × 1 line between two steps.
class Connector : public QWidget
{
public:
    // The colour is a callback read at every paint, so a plain update() is enough to show a new
    // current step or palette.
    Connector(std::function<QColor()> colour, QWidget *parent)
        : QWidget(parent), m_colour(std::move(colour))
    {
        setFixedSize(int(M8WizardStepper::kConnectorWidth), 1);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_colour());
    }

private:
    std::function<QColor()> m_colour;
};

} // namespace

// With current 2, steps 0 and 1 are done, 2 is current and 3 onwards are upcoming. The index is
// not range-checked: a current equal to the number of steps makes them all done, a negative one
// makes them all upcoming.
M8WizardStepper::Look M8WizardStepper::look(int index, int current)
{
    if (index < current)
        return Look::done;
    return index == current ? Look::current : Look::upcoming;
}

M8WizardStepper::Colours M8WizardStepper::colours(Look look, const M8Theme::Palette &palette,
                                                  const QColor &accent)
{
    switch (look) {
    case Look::done:
        return {palette.bg2, palette.ok, palette.ok, false, palette.ink1};
    case Look::current:
        return {accent, QColor(Qt::black), accent, true, palette.ink0};
    case Look::upcoming:
        break;
    }
    return {QColor(Qt::transparent), palette.ink3, palette.border0, false, palette.ink3};
}

// With current 2, the lines after steps 0 and 1 are ok and the one after step 2 is border0, so the
// coloured stretch ends at the current badge.
QColor M8WizardStepper::connectorColour(int index, int current, const M8Theme::Palette &palette)
{
    return index < current ? palette.ok : palette.border0;
}

QString M8WizardStepper::badgeText(const M8WizardStep &step, Look look)
{
    return look == Look::done ? QString(QChar(0x2713)) : step.number;
}

M8WizardStepper::M8WizardStepper(QWidget *parent) : OverhangContainer(parent)
{
    setOverhang(4);
    // Fixed both ways, so the stepper keeps the size its hint gives and does not stretch with the
    // window.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    setBoundsLayout(row);
}

M8WizardStepper::~M8WizardStepper() = default;

void M8WizardStepper::setSteps(const QList<M8WizardStep> &steps)
{
    // Compares every field of every step. An equal list keeps the existing buttons, along with any
    // keyboard focus they hold.
    if (steps == m_steps)
        return;
    m_steps = steps;
    rebuild();
}

void M8WizardStepper::setCurrent(int current)
{
    if (current == m_current)
        return;
    m_current = current;
    currentChanged();
}

void M8WizardStepper::setOnJump(std::function<void(int)> onJump)
{
    m_onJump = std::move(onJump);
    // Covers the buttons that already exist; those made later get the flag in rebuild(). The cast
    // holds because rebuild() puts nothing but StepButtons into the list.
    for (M8PressableButton *button : std::as_const(m_buttons))
        static_cast<StepButton *>(button)->setJumps(bool(m_onJump));
}

// The pointer lasts until the next rebuild(), which deletes every button.
M8PressableButton *M8WizardStepper::stepButton(int index) const
{
    return index >= 0 && index < m_buttons.size() ? m_buttons[index] : nullptr;
}

void M8WizardStepper::rebuild()
{
    auto *row = static_cast<QHBoxLayout *>(layout());
    // Deleting a widget also takes it out of its layout, so the row is empty before the new items
    // go in. The lists are cleared next, as they still hold the old pointers.
    qDeleteAll(m_buttons);
    qDeleteAll(m_connectors);
    m_buttons.clear();
    m_connectors.clear();
    for (int i = 0; i < m_steps.size(); ++i) {
        auto *button = new StepButton(m_steps[i], this);
        button->setJumps(bool(m_onJump));
        connect(button, &M8PressableButton::clicked, this, [this, i] { stepClicked(i); });
        row->addWidget(button, 0, Qt::AlignVCenter);
        m_buttons.append(button);
        // No line follows the last step: three steps get two connectors.
        if (i + 1 < m_steps.size()) {
            auto *connector = new Connector(
                [this, i] { return connectorColour(i, m_current, theme().m8Palette()); }, this);
            row->addWidget(connector, 0, Qt::AlignVCenter);
            m_connectors.append(connector);
        }
    }
    // New buttons start as upcoming, so the looks must be applied even though the current index is
    // the same.
    currentChanged();
    updateGeometry();
}

void M8WizardStepper::currentChanged()
{
    for (int i = 0; i < m_buttons.size(); ++i)
        static_cast<StepButton *>(m_buttons[i])->setLook(look(i, m_current));
    for (QWidget *connector : std::as_const(m_connectors))
        connector->update();
}

void M8WizardStepper::stepClicked(int index)
{
    // Lets done and current steps through. Nothing here changes m_current; the owner's action
    // calls setCurrent() if the flow moves.
    if (index <= m_current && m_onJump)
        m_onJump(index);
}

} // namespace quillo
