/*
 * Builds the TAPE card's widgets and moves values between them and the model. A change on the
 * switch, the style selector or a knob is written to the model's dynamics part, directly or
 * through one of the small setters, which don't touch the widgets. The way back is refresh, which
 * reads the processing recipe and sets each control from it. The constructor doesn't call refresh,
 * so the card holds placeholder values until its owner does. The status line under the knobs fits
 * its own font to the width it gets.
 */
#include "editor/ui/SampleEditorTapeCard.h"

#include "design/Theme.h"
#include "design/components/LineText.h"
#include "design/components/M8Knob.h"
#include "design/components/M8LEDToggle.h"
#include "design/components/M8Segmented.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/EditorReadouts.h"
#include "editor/ui/OutputPageRules.h"
#include "editor/ui/SampleEditorOutputPage.h"
#include "editor/ui/SampleEditorSheet.h"

#include <QBoxLayout>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {

using TapeKind = SampleEditorViewModel::ResettableControl::Kind;

// The knobs below each pass a kind of their own; the second field is 0 for all of them.
SampleEditorViewModel::ResettableControl tapeReset(TapeKind kind)
{
    return {kind, 0};
}

// Shared by the status line's font and by its fixed height, so a change of size here moves both
// together.
M8Theme::FontChoice tapeStatusFontChoice()
{
    return m8Typography().monoFontChoice(9, QFont::Bold);
}

} // namespace

SampleEditorTapeCard::SampleEditorTapeCard(SampleEditorSheet &sheet, QWidget *parent)
    : M8ModuleCard(QStringLiteral("Tape"), parent), m_sheet(sheet), m_vm(sheet.model())
{
    using namespace OutputPageRules;
    // Starts as off; the first refresh puts in the real state.
    M8LEDToggle *toggle = showSwitch(false, kSwitchHelp, std::nullopt);
    connect(toggle, &M8LEDToggle::toggled, this, &SampleEditorTapeCard::setTapeOn);

    // The two modes travel as plain ints inside a QVariant. The handler casts the int back to
    // TapeMode, and refresh has to select with the same int form for the option to match.
    m_style = new M8Segmented;
    m_style->setOptions(
        {{QVariant::fromValue(int(TapeMode::clean)), QStringLiteral("CLEAN"), QString(), false},
         {QVariant::fromValue(int(TapeMode::lofi)), QStringLiteral("LO-FI"), QString(), false}});
    m_style->setCompact(true);
    m_style->setMidiID(QStringLiteral("output.tapeMode"));
    m_style->setToolTip(kStyleHelp);
    m_style->setAccessibleName(QStringLiteral("Tape mode"));
    m_style->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_style, &M8Segmented::activated, this, [this](const QVariant &value) {
        m_vm.dynamics().setTapeMode(static_cast<TapeMode>(value.toInt()));
    });
    setAccessory(m_style);

    // Holds both knob rows and the status line, so disabling this one widget in refresh disables
    // all of them, as Qt passes the state on to children.
    m_column = new QWidget;
    QBoxLayout *column = outputCardLayout(m_column, false);
    auto *first = new QWidget(m_column);
    outputCardLayout(first, true);
    auto *second = new QWidget(m_column);
    outputCardLayout(second, true);
    // Adds the knob to the row's existing layout, so outputCardLayout must have run on the row
    // first; without it row->layout() would be null.
    const auto knob = [this](QWidget *row, const OutputKnobSpec &spec,
                             std::function<void(double)> onChange) {
        M8Knob *made = makeOutputKnob(row, m_vm, spec, std::move(onChange));
        row->layout()->addWidget(made);
        return made;
    };

    m_drive =
        knob(first,
             {QStringLiteral("Drive"), QStringLiteral("output.tapeDrive"),
              QStringLiteral("DRIVE — how hard the tape is driven, dB; the level coming out "
                             "is kept; Alt-click resets it"),
              0, 24, 0.1, 0, false, 44,
              [](double v) { return EditorReadouts::formatDecimalsWithMinusSign("%.", 1, v); },
              tapeReset(TapeKind::tapeDrive)},
             [this](double v) { m_vm.dynamics().setTapeDriveDB(v); });
    // The range -6 to 4 is repeated as the clamp in setTapeBias; change both together, or the knob
    // will offer values that the setter cuts back.
    m_bias = knob(first,
                  {QStringLiteral("Bias"), QStringLiteral("output.tapeBias"),
                   QStringLiteral("BIAS — tape bias against the reference, dB: under is grittier "
                                  "and saturates sooner, over is cleaner and darker; Alt-click "
                                  "resets it"),
                   -6, 4, 0.1, 0, false, 44, EditorReadouts::signedGainText,
                   tapeReset(TapeKind::tapeBias)},
                  [this](double v) { setTapeBias(v); });
    m_tone = knob(first,
                  {QStringLiteral("Tone"), QStringLiteral("output.tapeTone"),
                   QStringLiteral("TONE — darker below 0, brighter above; Alt-click resets it"), -1,
                   1, 0.01, 0, true, 44,
                   [](double v) { return EditorReadouts::formatWithMinusSign("%+.2f", v); },
                   tapeReset(TapeKind::tapeTone)},
                  [this](double v) { m_vm.dynamics().setTapeTone(v); });
    m_mix = knob(first,
                 {QStringLiteral("Mix"), QStringLiteral("output.tapeMix"),
                  QStringLiteral("MIX — how much of the tape is heard; Alt-click resets it"), 0, 1,
                  0.01, 0, false, 44, EditorReadouts::mixPercentText, tapeReset(TapeKind::tapeMix)},
                 [this](double v) { m_vm.dynamics().setTapeMix(v); });

    // This knob moves over the positions 0, 1 and 2, not over ips. speedText words a position,
    // setTapeSpeed turns it into a speed, and refresh turns the stored speed back into a position.
    m_speed = knob(second,
                   {QStringLiteral("Speed"), QStringLiteral("output.tapeSpeed"),
                    QStringLiteral("SPEED — 7.5, 15 or 30 ips: slower is warmer, with more bump "
                                   "and less top; Alt-click resets it"),
                    0, 2, 1, 1, false, 44, speedText, tapeReset(TapeKind::tapeSpeed)},
                   [this](double v) { setTapeSpeed(v); });
    // Wow, Hiss and Drop are built whatever the mode is; refresh hides them outside LO-FI.
    m_wow = knob(second,
                 {QStringLiteral("Wow"), QStringLiteral("output.tapeWowFlutter"),
                  QStringLiteral("WOW — the tape's pitch drifting and fluttering; Alt-click "
                                 "resets it"),
                  0, 1, 0.01, 0, false, 44, EditorReadouts::mixPercentText,
                  tapeReset(TapeKind::tapeWowFlutter)},
                 [this](double v) { m_vm.dynamics().setTapeWowFlutter(v); });
    m_hiss = knob(second,
                  {QStringLiteral("Hiss"), QStringLiteral("output.tapeHiss"),
                   QStringLiteral("HISS — the tape's own noise under the sound; Alt-click resets "
                                  "it"),
                   0, 1, 0.01, 0, false, 44, EditorReadouts::mixPercentText,
                   tapeReset(TapeKind::tapeHiss)},
                  [this](double v) { m_vm.dynamics().setTapeHiss(v); });
    m_drop = knob(second,
                  {QStringLiteral("Drop"), QStringLiteral("output.tapeDropouts"),
                   QStringLiteral("DROP — short dips in level where the tape lost contact; "
                                  "Alt-click resets it"),
                   0, 1, 0.01, 0, false, 44, EditorReadouts::mixPercentText,
                   tapeReset(TapeKind::tapeDropouts)},
                  [this](double v) { m_vm.dynamics().setTapeDropouts(v); });

    // One line: the text shrinks down to half its size before it is cut short.
    m_status =
        new LineText(QStringLiteral(" "),
                     {[this] {
                          QFont font = M8Theme::font(tapeStatusFontChoice());
                          // Set before measuring, so that the width below counts the spacing too.
                          font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
                          // The LineText constructor may ask for the font before the assignment to
                          // m_status is done; the member is still null then, and the unscaled font
                          // is returned.
                          if (!m_status)
                              return font;
                          const double wide =
                              QFontMetricsF(font).horizontalAdvance(m_status->text());
                          const double room = m_status->width();
                          // Scales by the share of the text that fits, with a floor of one half. A
                          // text 200 wide in a room of 150 gives 0.75, so 9 points become 6.75; in
                          // a room of 60 the ratio 0.3 is raised to 0.5, and the elide mode cuts
                          // what still doesn't fit. Testing wide > 0 keeps the divisor from being
                          // zero.
                          if (wide > room && wide > 0)
                              font.setPointSizeF(font.pointSizeF() * std::max(0.5, room / wide));
                          return font;
                      },
                      [] { return m8Palette().warn; }, Qt::ElideRight},
                     m_column);
    // Hidden while it has nothing to say (a screen reader would meet a blank line), keeping
    // its room.
    QSizePolicy statusPolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    statusPolicy.setRetainSizeWhenHidden(true);
    // Ignored horizontally, so a long message can't widen the card: the line takes the column's
    // width and the font adapts to it.
    m_status->setSizePolicy(statusPolicy);
    // The height comes from the full font size, not the shrunken one, so the row stays the same
    // height for any message. A size of 9 gives 10.8, rounded up to 11. It runs again on a theme
    // change because the typography may then differ.
    const auto fitLine = [this] {
        m_status->setFixedHeight(static_cast<int>(std::ceil(1.2 * tapeStatusFontChoice().size)));
    };
    fitLine();
    connect(&Theme::current(), &Theme::changed, this, fitLine);

    column->addWidget(first);
    column->addWidget(second);
    column->addWidget(m_status);
    addContent(m_column);
}

// Gives nullptr when the card's switch widget is missing or of another type, which is why refresh
// tests the result.
M8LEDToggle *SampleEditorTapeCard::tapeSwitch() const
{
    return qobject_cast<M8LEDToggle *>(switchWidget());
}

void SampleEditorTapeCard::setTapeOn(bool on)
{
    m_vm.dynamics().setTapeEnabled(on);
}

// Holds direct callers to the knob's range as well: 6 becomes 4, and -9 becomes -6.
void SampleEditorTapeCard::setTapeBias(double value)
{
    m_vm.dynamics().setTapeBiasDB(std::clamp(value, -6.0, 4.0));
}

void SampleEditorTapeCard::setTapeSpeed(double position)
{
    m_vm.dynamics().setTapeSpeed(OutputPageRules::speedAt(position));
}

// Settings are shown even while the tape is off, so the knobs keep readable values when dimmed.
// With learning true the controls stay enabled although the tape is off.
void SampleEditorTapeCard::refresh(bool learning)
{
    using namespace OutputPageRules;
    const SampleProcessing &recipe = m_vm.processing();
    const bool on = recipe.tape.has_value();
    const TapeSettings shown = shownTape(recipe);
    const bool lofi = isLoFi(shown);

    if (M8LEDToggle *toggle = tapeSwitch())
        toggle->setOn(on, true);
    m_style->setSelection(QVariant::fromValue(int(lofi ? TapeMode::lofi : TapeMode::clean)));
    // The selector is the card's accessory and not a child of m_column, so it needs its own call.
    m_style->setEnabled(on || learning);
    m_column->setEnabled(on || learning);

    m_drive->setValue(shown.driveDB);
    m_bias->setValue(biasShown(shown.biasDB));
    m_tone->setValue(shown.tone);
    m_mix->setValue(shown.mix);
    m_speed->setValue(speedPosition(shown.speed));
    m_wow->setValue(amountShown(shown.wowFlutter));
    m_hiss->setValue(amountShown(shown.hiss));
    m_drop->setValue(amountShown(shown.dropouts));
    // Depends on the mode alone, not on the switch: with LO-FI chosen and the tape off, the three
    // knobs stay in view, dimmed.
    for (M8Knob *knob : {m_wow, m_hiss, m_drop})
        knob->setVisible(lofi);
    // The text must be set before the visibility, which is decided from it. Trimming makes a lone
    // space, as set in the constructor, count as nothing to say.
    m_status->setText(loopStatusText(m_vm.dynamics().tapeLoopStatus()));
    m_status->setVisible(!m_status->text().trimmed().isEmpty());
}

} // namespace quillo
