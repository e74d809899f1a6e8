/*
 * Builds the COMP card and ties its controls to the compressor settings of the sheet's view model.
 * Control changes go out through `m_vm.dynamics()`, and `refresh` carries the stored settings back
 * into the widgets, so the handlers leave the widgets alone. Ratio, attack, release and knee exist
 * twice, as free-running knobs for CLEAN and as bus versions, and `refresh` shows one group. The
 * makeup knob has a second source: playback reports its gain through `followMakeup`, which shares
 * `m_live` and `m_makeupCaption` with `refreshMakeup`.
 */
#include "editor/ui/SampleEditorCompCard.h"

#include "design/components/M8Knob.h"
#include "design/components/M8LEDToggle.h"
#include "design/components/M8Segmented.h"
#include "editor/SampleEditorPlayback.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/EditorReadouts.h"
#include "editor/ui/OutputPageRules.h"
#include "editor/ui/SampleEditorOutputPage.h"
#include "editor/ui/SampleEditorSheet.h"

#include <QBoxLayout>

#include <algorithm>

namespace quillo {

namespace {

using CompKind = SampleEditorViewModel::ResettableControl::Kind;

// COMP's controls are told apart by kind alone; the second field is the same for all of them.
SampleEditorViewModel::ResettableControl compReset(CompKind kind)
{
    return {kind, 0};
}

} // namespace

SampleEditorCompCard::SampleEditorCompCard(SampleEditorSheet &sheet, QWidget *parent)
    : M8ModuleCard(QStringLiteral("Comp"), parent), m_sheet(sheet), m_vm(sheet.model())
{
    M8LEDToggle *toggle = showSwitch(false, kSwitchHelp, std::nullopt);
    connect(toggle, &M8LEDToggle::toggled, this, &SampleEditorCompCard::setCompOn);
    buildAccessory();

    // Both rows sit in one widget, so `refresh` can enable or disable them together while the
    // header keeps its own states.
    m_rows = new QWidget;
    QBoxLayout *column = outputCardLayout(m_rows, false);
    auto *dynamics = new QWidget(m_rows);
    // The layout must be in place before the row is filled: `buildDynamicsRow` and
    // `buildSecondRow` fetch it from the widget.
    outputCardLayout(dynamics, true);
    buildDynamicsRow(dynamics);
    column->addWidget(dynamics);
    auto *second = new QWidget(m_rows);
    outputCardLayout(second, true);
    buildSecondRow(second);
    column->addWidget(second);
    addContent(m_rows);

    // Playback changes reach the makeup knob only; the other knobs wait for `refresh`.
    connect(&m_vm.playback(), &SampleEditorPlayback::dynamicsChanged, this,
            &SampleEditorCompCard::followMakeup);
}

M8LEDToggle *SampleEditorCompCard::compSwitch() const
{
    // Null when the card has no switch or one of another type, which is why `refresh` tests it.
    return qobject_cast<M8LEDToggle *>(switchWidget());
}

void SampleEditorCompCard::buildAccessory()
{
    auto *accessory = new QWidget;
    auto *row = new QHBoxLayout(accessory);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_style = new M8Segmented(accessory);
    // Each option's value is the enum as an int. The handler below casts it back, and `refresh`
    // must select with the same int form for the option to match.
    m_style->setOptions({{QVariant::fromValue(int(CompressorStyle::clean)), QStringLiteral("CLEAN"),
                          QString(), false},
                         {QVariant::fromValue(int(CompressorStyle::bus)), QStringLiteral("BUS"),
                          QString(), false}});
    m_style->setCompact(true);
    m_style->setMidiID(QStringLiteral("output.compStyle"));
    m_style->setToolTip(kStyleHelp);
    m_style->setAccessibleName(QStringLiteral("Compressor style"));
    m_style->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_style, &M8Segmented::activated, this, [this](const QVariant &value) {
        setStyle(static_cast<CompressorStyle>(value.toInt()));
    });
    row->addWidget(m_style);
    m_auto = new M8LEDToggle(QStringLiteral("Auto"), accessory);
    m_auto->setHelp(kAutoHelp);
    m_auto->setPlateHeight(32);
    m_auto->setBare(true);
    connect(m_auto, &M8LEDToggle::toggled, this, &SampleEditorCompCard::setCompMakeupAuto);
    row->addWidget(m_auto);
    setAccessory(accessory);
}

void SampleEditorCompCard::buildDynamicsRow(QWidget *row)
{
    using namespace OutputPageRules;
    QLayout *layout = row->layout();
    // The helper captures locals by reference and is good only during this call. The `onChange`
    // handlers are kept by the knobs and run later, so they may capture `this` or copies, but no
    // locals by reference.
    const auto add = [&](const OutputKnobSpec &spec, std::function<void(double)> onChange) {
        M8Knob *knob = makeOutputKnob(row, m_vm, spec, std::move(onChange));
        layout->addWidget(knob);
        return knob;
    };
    const auto decimals = [](int n) {
        // `n` is captured by value because the formatter lives on in the knob after this function
        // returns.
        return [n](double v) { return EditorReadouts::formatDecimalsWithMinusSign("%.", n, v); };
    };
    m_threshold =
        add({QStringLiteral("Thr"), QStringLiteral("output.compThreshold"),
             QStringLiteral("THRESHOLD — where COMP starts to take off, dBFS; "
                            "Alt-click resets it"),
             -60, 0, 1, 0, false, 44, decimals(0), compReset(CompKind::compressorThreshold),
             [](double v) { return EditorReadouts::formatWithMinusSign("%.0f dB", v); }},
            [this](double v) { m_vm.dynamics().setCompressorThresholdDB(v); });

    m_ratio = add({QStringLiteral("Ratio"), QStringLiteral("output.compRatio"),
                   QStringLiteral("RATIO — dB over the threshold in per dB out; Alt-click "
                                  "resets it"),
                   1, 20, 0.1, 0, false, 44, ratioText, compReset(CompKind::compressorRatio)},
                  [this](double v) { m_vm.dynamics().setCompressorRatio(v); });
    m_attack = add({QStringLiteral("Atk"), QStringLiteral("output.compAttack"),
                    QStringLiteral("ATTACK — how fast COMP takes hold, ms; Alt-click resets it"),
                    0.1, 100, 0.1, 0, false, 44, EditorReadouts::millisecondsText,
                    compReset(CompKind::compressorAttack)},
                   [this](double v) { m_vm.dynamics().setCompressorAttackMS(v); });
    m_release = add({QStringLiteral("Rel"), QStringLiteral("output.compRelease"),
                     QStringLiteral("RELEASE — how fast COMP lets go, ms; Alt-click resets it"), 10,
                     1000, 1, 0, false, 44, EditorReadouts::millisecondsText,
                     compReset(CompKind::compressorRelease)},
                    [this](double v) { m_vm.dynamics().setCompressorReleaseMS(v); });

    // The bus knobs turn through positions, not values: 0 to 3 here for the four ratios.
    // `setCompStepped` translates a position into the ratio to store, and `busRatioPosition`
    // translates back in `refresh`. The control name and reset kind equal those of the CLEAN knob,
    // as both edit the same stored ratio.
    m_busRatio = add({QStringLiteral("Ratio"), QStringLiteral("output.compRatio"),
                      QStringLiteral("RATIO — BUS's 1.5, 2, 4 or 10 dB over the threshold in per "
                                     "dB out; Alt-click resets it"),
                      0, 3, 1, 1, false, 44, busRatioText, compReset(CompKind::compressorRatio)},
                     [this](double v) { setCompStepped(true, v); });
    // Six attack times, so positions 0 to 5; the stored attack is again the one the CLEAN knob
    // edits.
    m_busAttack = add({QStringLiteral("Atk"), QStringLiteral("output.compAttack"),
                       QStringLiteral("ATTACK — BUS's 0.1, 0.3, 1, 3, 10 or 30 ms; Alt-click "
                                      "resets it"),
                       0, 5, 1, 1, false, 44, busAttackText, compReset(CompKind::compressorAttack)},
                      [this](double v) { setCompStepped(false, v); });
    // Unlike ratio and attack, release has a separate setting for BUS with its own reset kind, so
    // turning this knob does not write the CLEAN release in ms.
    m_busRelease =
        add({QStringLiteral("Rel"), QStringLiteral("output.compRelease"),
             QStringLiteral("RELEASE — BUS's 100, 300, 600 ms or 1.2 s, or AUTO and "
                            "FAST (AUTO FAST), which let go as the material asks; "
                            "Alt-click resets it"),
             0, 5, 1, 1, false, 44, busReleaseText, compReset(CompKind::compressorBusRelease)},
            [this](double v) { setCompBusRelease(v); });

    m_knee = add({QStringLiteral("Knee"), QStringLiteral("output.compKnee"),
                  QStringLiteral("KNEE — how softly COMP comes in around the threshold, dB; 0 is "
                                 "hard; Alt-click resets it"),
                  0, 12, 0.5, 0, false, 44, decimals(1), compReset(CompKind::compressorKnee)},
                 [this](double v) { m_vm.dynamics().setCompressorKneeDB(v); });
    // A display only: no control name, no reset and an empty handler. `refresh` gives it the knee
    // that goes with the recipe.
    m_busKnee = add({QStringLiteral("Knee"), std::nullopt,
                     QStringLiteral("KNEE — in BUS the knee follows RATIO"), 0, 12, 0.5, 0, false,
                     44, [](double) { return QStringLiteral("BY RATIO"); }, std::nullopt},
                    [](double) {});
    // A widget disabled by itself stays so when its parent is enabled again, so
    // `m_rows->setEnabled(true)` does not wake this knob.
    m_busKnee->setEnabled(false);

    // The readout ignores the knob's value and returns `m_makeupCaption`, so whoever changes the
    // caption must also have the knob repainted, as `refreshMakeup` does.
    m_makeup = add({QStringLiteral("Makeup"), QStringLiteral("output.compMakeup"),
                    QStringLiteral("MAKEUP — gain after COMP, dB; turning it switches AUTO off; "
                                   "Alt-click resets it"),
                    0, 24, 0.1, 0, false, 76, [this](double) { return m_makeupCaption; },
                    compReset(CompKind::compressorMakeup)},
                   [this](double v) { m_vm.dynamics().setCompressorMakeupDB(v); });
}

void SampleEditorCompCard::buildSecondRow(QWidget *row)
{
    using namespace OutputPageRules;
    QLayout *layout = row->layout();
    // The range starts at 29, one below the lowest frequency of 30 Hz, to make room for OFF.
    // `sidechainStored` and `sidechainShown` translate between knob and setting, so the raw 29
    // should not be passed on as a frequency.
    m_sidechain = makeOutputKnob(
        row, m_vm,
        {QStringLiteral("HPF"), QStringLiteral("output.compSidechainHPF"),
         QStringLiteral("SC HPF — COMP hears its input through a high-pass, 30…300 Hz, so the "
                        "bass does not pump it; all the way down is OFF; Alt-click resets it"),
         29, 300, 1, 0, false, 44, sidechainText, compReset(CompKind::compressorSidechainHPF)},
        [this](double v) { setCompSidechainHPF(v); });
    m_mix = makeOutputKnob(
        row, m_vm,
        {QStringLiteral("Mix"), QStringLiteral("output.compMix"),
         QStringLiteral("MIX — how much of COMP is heard; under 100% the dry signal comes in "
                        "beside it; Alt-click resets it"),
         0, 1, 0.01, 0, false, 44, EditorReadouts::mixPercentText,
         compReset(CompKind::compressorMix)},
        [this](double v) { setCompMix(v); });
    m_hold = makeOutputKnob(
        row, m_vm,
        {QStringLiteral("Hold"), QStringLiteral("output.compHold"),
         QStringLiteral("HOLD — how long a reduction stays before COMP lets go, ms; CLEAN's own "
                        "is 20 ms, BUS's none; Alt-click resets it"),
         0, 50, 1, 0, false, 44, EditorReadouts::millisecondsText,
         compReset(CompKind::compressorHold)},
        [this](double v) { m_vm.dynamics().setCompressorHoldMS(v); });
    // The order of these calls is the order of the knobs in the row.
    layout->addWidget(m_sidechain);
    layout->addWidget(m_mix);
    layout->addWidget(m_hold);
}

void SampleEditorCompCard::setCompOn(bool on)
{
    m_vm.dynamics().setCompressorEnabled(on);
}

void SampleEditorCompCard::setStyle(CompressorStyle style)
{
    m_vm.dynamics().setCompressorStyle(style);
}

void SampleEditorCompCard::setCompMakeupAuto(bool on)
{
    // Makeup is part of the compressor's settings; with COMP off there are none to change, and the
    // call does nothing.
    const std::optional<CompressorSettings> &stored = m_vm.processing().compressor;
    if (!stored)
        return;
    if (on) {
        // An empty makeup is what AUTO means in the settings; `refresh` lights the toggle by the
        // same test.
        m_vm.dynamics().setCompressorMakeupDB(std::nullopt);
        return;
    }
    // Storing a number is what ends AUTO. It is worked out from the gain playback reports at this
    // moment and the stored settings, both read before the setter changes them.
    m_vm.dynamics().setCompressorMakeupDB(
        OutputPageRules::frozenMakeup(m_vm.playback().compressorMakeupDB(), *stored));
}

void SampleEditorCompCard::setCompStepped(bool ratio, double position)
{
    // `ratio` picks which stepped knob `position` belongs to: position 2 is looked up among the
    // ratios when true, among the attack times when false.
    if (ratio)
        m_vm.dynamics().setCompressorRatio(OutputPageRules::busRatioAt(position));
    else
        m_vm.dynamics().setCompressorAttackMS(OutputPageRules::busAttackAt(position));
}

void SampleEditorCompCard::setCompBusRelease(double position)
{
    m_vm.dynamics().setCompressorBusRelease(OutputPageRules::busReleaseAt(position));
}

void SampleEditorCompCard::setCompSidechainHPF(double value)
{
    m_vm.dynamics().setCompressorSidechainHPFHz(OutputPageRules::sidechainStored(value));
}

void SampleEditorCompCard::setCompMix(double value)
{
    // Keeps the stored share within 0 to 1: 1.2 is stored as 1, and -0.1 as 0.
    m_vm.dynamics().setCompressorMix(std::clamp(value, 0.0, 1.0));
}

void SampleEditorCompCard::followMakeup()
{
    const std::optional<float> live =
        OutputPageRules::liveMakeup(m_vm.playback().compressorMakeupDB());
    // Two empty values compare equal as well, so repeated signals without a live gain end here and
    // cause no repaint.
    if (live == m_live)
        return;
    // Must be set before `refreshMakeup`, which reads the member.
    m_live = live;
    refreshMakeup(OutputPageRules::shownCompressor(m_vm.processing()));
}

void SampleEditorCompCard::refreshMakeup(const CompressorSettings &shown)
{
    // The caption comes from the stored makeup and the live gain; the knob's position also takes
    // an estimate from the settings into account.
    QString caption = OutputPageRules::makeupReadoutText(shown.makeupDB, m_live);
    m_makeup->setValue(OutputPageRules::makeupShown(shown.makeupDB, m_live,
                                                    OutputPageRules::makeupEstimate(shown)));
    // A new caption needs its own repaint, since the text can change while the knob's value stays
    // the same.
    if (caption != m_makeupCaption) {
        m_makeupCaption = std::move(caption);
        m_makeup->update();
    }
}

void SampleEditorCompCard::refresh(bool learning)
{
    using namespace OutputPageRules;
    const SampleProcessing &recipe = m_vm.processing();
    // There is no separate on flag: COMP is on when the recipe holds compressor settings.
    // `shownCompressor` still supplies settings to display when it holds none.
    const bool on = recipe.compressor.has_value();
    const CompressorSettings shown = shownCompressor(recipe);
    const bool bus = isBus(shown);

    if (M8LEDToggle *toggle = compSwitch())
        toggle->setOn(on, true);
    m_style->setSelection(
        QVariant::fromValue(int(bus ? CompressorStyle::bus : CompressorStyle::clean)));
    // `learning` opens the style and the knobs even while COMP is off. AUTO below stays tied to
    // `on`, as `setCompMakeupAuto` has nothing to act on without stored settings.
    m_style->setEnabled(on || learning);
    m_auto->setOn(!shown.makeupDB.has_value(), true);
    m_auto->setEnabled(on);
    m_rows->setEnabled(on || learning);

    // The two groups are exact opposites, so one ratio, attack, release and knee is visible at a
    // time. Threshold, makeup and the second row serve both styles.
    for (M8Knob *knob : {m_ratio, m_attack, m_release, m_knee})
        knob->setVisible(!bus);
    for (M8Knob *knob : {m_busRatio, m_busAttack, m_busRelease, m_busKnee})
        knob->setVisible(bus);

    // Values go to the hidden group too, so its knobs do not hold old positions when the style
    // changes.
    m_threshold->setValue(shown.thresholdDB);
    m_ratio->setValue(shown.ratio);
    m_attack->setValue(shown.attackMS);
    m_release->setValue(shown.releaseMS);
    m_knee->setValue(shown.kneeDB);
    m_busRatio->setValue(busRatioPosition(shown.ratio));
    m_busAttack->setValue(busAttackPosition(shown.attackMS));
    m_busRelease->setValue(busReleasePosition(shown.busRelease));
    // The bus knee is read only when the settings are BUS; under CLEAN the hidden knob keeps its
    // last value.
    if (bus)
        m_busKnee->setValue(busKneeDB(recipe));
    // The same path as `followMakeup`, so a refresh keeps the last live gain instead of dropping
    // back to the stored settings alone.
    refreshMakeup(shown);
    m_sidechain->setValue(sidechainShown(shown.sidechainHPFHz));
    m_mix->setValue(compMixShown(shown.mix));
    // Shows the hold in effect rather than a raw stored field, so the knob has a number to stand
    // at in either style.
    m_hold->setValue(shown.effectiveHoldMS());
}

} // namespace quillo
