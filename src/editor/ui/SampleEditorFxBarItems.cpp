/*
 * Shows a Tail switch and one line of status for the effect chain. A signal from the model, the
 * inserts or the plug-in catalogue leads to refresh(), which gathers their state in a
 * StatusInputs, lets status() pick what to say and keeps the answer in m_status. The widgets are
 * filled from that: plain text in the line, or a warning in the badge, which fitBadge() cuts to
 * the width now and again on resize. The switch goes the other way and writes straight to the
 * model.
 */
#include "editor/ui/SampleEditorFxBarItems.h"

#include "design/Theme.h"
#include "design/components/LineText.h"
#include "design/components/M8Badge.h"
#include "design/components/M8LEDToggle.h"
#include "editor/SampleEditorInserts.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/SampleEditorMIDILearn.h"
#include "editor/ui/SampleEditorPlugins.h"
#include "editor/ui/SampleEditorSheet.h"

#include <QHBoxLayout>

namespace quillo {

std::optional<SampleEditorFxBarItems::Status>
SampleEditorFxBarItems::status(const StatusInputs &inputs)
{
    // Slots count from 0 in the code and from 1 on screen: slot 0 reads "FX 1".
    const auto slotName = [](int slot) {
        return QStringLiteral("FX ") + QString::number(slot + 1);
    };
    if (inputs.loading)
        return Status{QStringLiteral("LOADING PLUGINS\u2026"), false, std::nullopt};
    if (!inputs.missing.empty()) {
        // Missing slots are looked up in effectNames by index, and a slot outside that list is
        // skipped instead of read past its end. With the names "Comp" and "Verb" and slot 1
        // missing, the text is "NOT INSTALLED: Verb".
        QStringList names;
        for (const int slot : inputs.missing)
            if (slot >= 0 && slot < static_cast<int>(inputs.effectNames.size()))
                names.append(
                    QString::fromStdString(inputs.effectNames[static_cast<std::size_t>(slot)]));
        return Status{QStringLiteral("NOT INSTALLED: ") + names.join(QStringLiteral(", ")), true,
                      kMissingHelp};
    }
    if (inputs.matching)
        return Status{QStringLiteral("MATCHING ") + slotName(*inputs.matching) +
                          QStringLiteral("\u2026"),
                      false, std::nullopt};
    if (inputs.targeting)
        return Status{QStringLiteral("SETTING ") + slotName(*inputs.targeting) +
                          QStringLiteral("\u2026"),
                      false, std::nullopt};
    if (inputs.noSignal)
        return Status{slotName(*inputs.noSignal) + QStringLiteral(": NO SIGNAL"), true,
                      kNoSignalHelp};
    // A finished read that found nothing is not still reading.
    if (inputs.catalogEmpty)
        return Status{inputs.catalogLoaded ? QStringLiteral("NO LV2 EFFECTS INSTALLED")
                                           : QStringLiteral("READING PLUGINS\u2026"),
                      false, std::nullopt};
    return std::nullopt;
}

SampleEditorFxBarItems::SampleEditorFxBarItems(SampleEditorSheet &sheet, QWidget *parent)
    : QWidget(parent), m_sheet(sheet)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_tail = new M8LEDToggle(QStringLiteral("Tail"), this);
    m_tail->setHelp(kTailHelp);
    m_tail->setMidiID(QStringLiteral("fx.tail"));
    m_tail->setPlateHeight(32);
    connect(m_tail, &M8LEDToggle::toggled, this,
            [this](bool on) { m_sheet.model().inserts().setEffectTail(on); });
    row->addWidget(m_tail);

    const auto statusFont = [] {
        QFont font = m8Typography().monoFont(9, QFont::Bold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
        return font;
    };
    m_text = new LineText(QString(), {statusFont, [] { return m8Palette().ink2; }, Qt::ElideRight},
                          this);
    // The status gives up its width first.
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_text, 1);
    m_badge = new M8Badge(QString(), M8Tone::warn, true, this);
    row->addWidget(m_badge);
    row->addStretch(0);

    SampleEditorViewModel &vm = sheet.model();
    SampleEditorInserts &inserts = vm.inserts();
    connect(&vm, &SampleEditorViewModel::processingChanged, this, &SampleEditorFxBarItems::refresh);
    // One loop can hold these signals because they share a signature. Each stands for a value that
    // refresh() reads again, so a new input to status() needs its signal connected here too.
    for (const auto signal :
         {&SampleEditorInserts::effectsLoadingChanged, &SampleEditorInserts::missingEffectsChanged,
          &SampleEditorInserts::matchingEffectSlotChanged,
          &SampleEditorInserts::targetingEffectSlotChanged,
          &SampleEditorInserts::noSignalEffectSlotChanged})
        connect(&inserts, signal, this, &SampleEditorFxBarItems::refresh);
    connect(&sheet.plugins(), &SampleEditorPlugins::effectCatalogChanged, this,
            &SampleEditorFxBarItems::refresh);
    refresh();
}

void SampleEditorFxBarItems::refresh()
{
    const SampleEditorViewModel &vm = m_sheet.model();
    const SampleEditorInserts &inserts = vm.inserts();
    const SampleProcessing &recipe = vm.processing();
    m_tail->setOn(recipe.effectTail);
    // Tail has nothing to act on in an empty chain, but learning keeps it enabled so that it can
    // still be given a MIDI control.
    m_tail->setEnabled(!recipe.effects.empty() || m_sheet.midiLearn().learning());

    StatusInputs inputs;
    inputs.loading = inserts.effectsLoading();
    inputs.missing = inserts.missingEffects();
    // Pushed in chain order, so a position in effectNames is the slot number that the missing set
    // refers to.
    for (const SampleEffect &effect : recipe.effects)
        inputs.effectNames.push_back(effect.name);
    inputs.matching = inserts.matchingEffectSlot();
    inputs.targeting = inserts.targetingEffectSlot();
    inputs.noSignal = inserts.noSignalEffectSlot();
    inputs.catalogEmpty = m_sheet.plugins().effectCatalog().empty();
    inputs.catalogLoaded = m_sheet.plugins().effectCatalogLoaded();
    m_status = status(inputs);

    // At most one of the two widgets shows. The text line is emptied when the badge takes over;
    // the badge's text is left to fitBadge(), as it depends on the width.
    const bool badge = m_status && m_status->badge;
    m_text->setVisible(m_status && !badge);
    m_badge->setVisible(badge);
    m_text->setText(m_status && !badge ? m_status->text : QString());
    m_text->setToolTip(m_status && !badge ? m_status->help.value_or(QString()) : QString());
    m_badge->setToolTip(badge ? m_status->help.value_or(QString()) : QString());
    fitBadge();
}

void SampleEditorFxBarItems::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitBadge();
}

void SampleEditorFxBarItems::fitBadge()
{
    if (!m_status || !m_status->badge)
        return;
    // The badge is cut at its end to the room beside the switch rather than wrapped.
    const QFont font = m_badge->badgeFont();
    // What is left for the text after the switch, the row's spacing, the badge's padding on both
    // sides and 2 spare pixels. For a width of 400, a switch of 70 and a padding of 6 that is 400
    // - 70 - 8 - 12 - 2 = 308. The 8 must match setSpacing() in the constructor.
    const int room =
        width() - m_tail->sizeHint().width() - 8 - static_cast<int>(2 * M8Badge::kPaddingH) - 2;
    const QString full = m_status->text.toUpper();
    // With no room at all the full text stays; a later resize cuts it.
    const QString shown = room > 0 && QFontMetrics(font).horizontalAdvance(full) > room
                              ? QFontMetrics(font).elidedText(full, Qt::ElideRight, room)
                              : full;
    m_badge->setText(shown);
}

} // namespace quillo
