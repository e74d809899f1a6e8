/*
 * Builds the limiter's switch and knobs and carries values both ways between them and the sheet's
 * view model. A click or turn writes to the model at once, through its dynamics setters or a
 * reset, and the card keeps no copy of the settings. Values come back through refresh(), which
 * reads the recipe and sets the switch and the three knobs; the constructor does not call it.
 */
#include "editor/ui/SampleEditorLimitCard.h"

#include "design/components/M8Knob.h"
#include "design/components/M8LEDToggle.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/EditorReadouts.h"
#include "editor/ui/EditorResetPress.h"
#include "editor/ui/OutputPageRules.h"
#include "editor/ui/SampleEditorMIDILearn.h"
#include "editor/ui/SampleEditorOutputPage.h"
#include "editor/ui/SampleEditorSheet.h"

#include <QBoxLayout>

namespace quillo {

namespace {

using LimitKind = SampleEditorViewModel::ResettableControl::Kind;

} // namespace

SampleEditorLimitCard::SampleEditorLimitCard(SampleEditorSheet &sheet, QWidget *parent)
    : M8ModuleCard(QStringLiteral("Limiter"), parent), m_sheet(sheet), m_vm(sheet.model())
{
    using namespace OutputPageRules;
    M8LEDToggle *toggle =
        showSwitch(false, QStringLiteral("LIMIT on or off"), QStringLiteral("output.limit"));
    connect(toggle, &M8LEDToggle::toggled, this, [this](bool on) { m_vm.dynamics().setLimit(on); });
    // Alt-click turns the limiter off in place of the click's own toggle.
    new EditorResetPress(toggle, [this] {
        // While learning, a press may be picking the switch as a target, so it must not change the
        // recipe as well.
        if (!m_sheet.midiLearn().learning())
            m_vm.reset({LimitKind::limit, 0});
    });

    auto *column = new QWidget;
    QBoxLayout *columnLayout = outputCardLayout(column, false);
    auto *row = new QWidget(column);
    QBoxLayout *rowLayout = outputCardLayout(row, true);
    // The range -12 to -0.1 stands both in the knob's description and in the setter call below;
    // the two have to change together.
    m_ceiling = makeOutputKnob(
        row, m_vm,
        {QStringLiteral("Ceil"), QStringLiteral("output.limitCeiling"), kCeilingHelp, -12, -0.1,
         0.1, 0, false, 44,
         [](double v) { return EditorReadouts::formatDecimalsWithMinusSign("%.", 1, v); },
         SampleEditorViewModel::ResettableControl{LimitKind::limiterCeiling, 0},
         // The ceiling's unit wherever it shows: full scale.
         [](double v) { return EditorReadouts::formatWithMinusSign("%.1f dBFS", v); }},
        [this](double v) { m_vm.dynamics().setLimiterCeilingDB(v, -12, -0.1); });
    // The knob runs to 501, one step past the 500 ms that setRelease() passes as the longest
    // release, which leaves the top position for AUTO.
    m_release =
        makeOutputKnob(row, m_vm,
                       {QStringLiteral("Rel"), QStringLiteral("output.limitRelease"), kReleaseHelp,
                        10, 501, 1, 1, false, 44, limiterReleaseText,
                        SampleEditorViewModel::ResettableControl{LimitKind::limiterRelease, 0}},
                       [this](double v) { setRelease(v); });
    m_style = makeOutputKnob(column, m_vm,
                             {QStringLiteral("Style"), QStringLiteral("output.limitStyle"),
                              kStyleHelp, 0, 2, 1, 1, false, 44, limiterStyleText,
                              SampleEditorViewModel::ResettableControl{LimitKind::limiterStyle, 0}},
                             [this](double v) { setStyle(v); });
    rowLayout->addWidget(m_ceiling);
    rowLayout->addWidget(m_release);
    columnLayout->addWidget(row);
    columnLayout->addWidget(m_style);
    addContent(column);
}

M8LEDToggle *SampleEditorLimitCard::limitSwitch() const
{
    // Null when the switch widget is not an M8LEDToggle, hence the check in refresh().
    return qobject_cast<M8LEDToggle *>(switchWidget());
}

void SampleEditorLimitCard::setRelease(double value)
{
    if (OutputPageRules::isAutoRelease(value))
        m_vm.dynamics().setLimiterAutoRelease();
    else
        m_vm.dynamics().setLimiterReleaseMS(value, 10, 500);
}

void SampleEditorLimitCard::setStyle(double position)
{
    m_vm.dynamics().setLimiterStyle(OutputPageRules::limiterStyleAt(position));
}

void SampleEditorLimitCard::refresh()
{
    using namespace OutputPageRules;
    const SampleProcessing &recipe = m_vm.processing();
    if (M8LEDToggle *toggle = limitSwitch())
        toggle->setOn(recipe.limit, true);
    m_ceiling->setValue(ceilingShown(recipe));
    m_release->setValue(limiterReleaseShown(recipe));
    // The reverse of limiterStyleAt() in setStyle(): both must agree on which position stands for
    // which style.
    m_style->setValue(limiterStylePosition(recipe.limiterStyle));
}

} // namespace quillo
