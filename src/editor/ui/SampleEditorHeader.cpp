/*
 * Lays out the editor's top row and keeps it in step with the model. Nearly all changes run
 * through refresh(), which works out the length, the LOOP? offer and the saved-edit widgets afresh
 * from the model, so it doesn't matter which signal called it. The back button's tooltip has its
 * own refresh, since it depends on the key map and keyboard layout instead. RESET ALL goes through
 * a window-modal question, and only its confirmation touches the MIDI pickups and the loader.
 */
#include "editor/ui/SampleEditorHeader.h"

#include "design/Theme.h"
#include "design/components/LineText.h"
#include "design/components/M8Badge.h"
#include "design/components/M8ConfirmDialog.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8Label.h"
#include "design/windows/MainWindowPresenter.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/EditorLoadMeter.h"
#include "editor/ui/EditorReadouts.h"
#include "editor/ui/SampleEditorKeyboard.h"
#include "editor/ui/SampleEditorMIDILearn.h"
#include "editor/ui/SampleEditorSheet.h"
#include "keys/KeyMapStore.h"
#include "keys/KeyboardLayoutLabels.h"

#include <QFileInfo>
#include <QHBoxLayout>

namespace quillo {

// The sheet and its model are held by reference and must outlive the row. Both refresh functions
// run once at the end, when every widget they write to exists.
SampleEditorHeader::SampleEditorHeader(SampleEditorSheet &sheet, EditorLoadMeter &loadMeter,
                                       QWidget *parent)
    : QWidget(parent), m_sheet(sheet)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    m_back = new M8GhostButton(QStringLiteral("QUILLO"), QStringLiteral("chevron.left"),
                               M8ButtonSize::sm, this);
    connect(m_back, &M8GhostButton::clicked, this, [] { MainWindowPresenter::showMainWindow(); });
    sheet.midiLearn().dimWhileLearning(m_back);
    row->addWidget(m_back);
    row->addWidget(new M8Label(QStringLiteral("SAMPLE EDITOR"), true, std::nullopt, this), 0,
                   Qt::AlignVCenter);

    // Read once here; refresh() doesn't touch it, so the name stays the one the sheet was opened
    // with.
    m_fileName = new LineText(QFileInfo(sheet.inputs().identity.url).fileName(),
                              {[] { return m8Typography().monoFont(11, QFont::Normal); },
                               [] { return m8Palette().ink1; }, Qt::ElideMiddle},
                              this);
    // As wide as the name; narrower, cut in the middle, when the row runs short.
    m_fileName->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addWidget(m_fileName);

    // Starts without a title: refresh() sets one before it first shows the button.
    m_loop = new M8GhostButton(QString(), QString(), M8ButtonSize::sm, this);
    m_loop->setToolTip(
        QStringLiteral("The length fits whole bars — the LOOP page turns this into a loop"));
    SampleEditorViewModel &vm = sheet.model();
    // Captures the model itself through the reference, not the local name, so the lambda stays
    // valid after the constructor returns.
    connect(m_loop, &M8GhostButton::clicked, this,
            [&vm] { vm.selection().setPage(SampleEditorSelection::EditorPage::loop); });
    sheet.midiLearn().dimWhileLearning(m_loop);
    row->addWidget(m_loop);

    m_saved = new M8Badge(QStringLiteral("SAVED EDIT"), M8Tone::accent, true, this);
    m_saved->setToolTip(QStringLiteral("Reopened with the settings saved for this sample"));
    row->addWidget(m_saved);
    m_resetAll = new M8GhostButton(QStringLiteral("RESET ALL"), QString(), M8ButtonSize::sm, this);
    m_resetAll->setToolTip(QStringLiteral("Discard the saved edit and start from the file"));
    connect(m_resetAll, &M8GhostButton::clicked, this,
            &SampleEditorHeader::confirmDiscardSavedEdit);
    sheet.midiLearn().dimWhileLearning(m_resetAll);
    row->addWidget(m_resetAll);
    row->addStretch(1);

    m_length = new LineText(QString(),
                            {[] { return m8Typography().monoFont(10, QFont::Normal); },
                             [] { return m8Palette().ink2; }, Qt::ElideNone},
                            this);
    row->addWidget(m_length);
    m_load = new EditorLoadReadout(loadMeter, this);
    row->addWidget(m_load);

    connect(&vm, &SampleEditorViewModel::processingChanged, this, &SampleEditorHeader::refresh);
    connect(&vm.selection(), &SampleEditorSelection::pageChanged, this,
            &SampleEditorHeader::refresh);
    connect(&vm.loader(), &SampleEditorLoader::metadataChanged, this, &SampleEditorHeader::refresh);
    connect(&vm.loader(), &SampleEditorLoader::restoredFromSavedEditChanged, this,
            &SampleEditorHeader::refresh);
    connect(&vm, &SampleEditorViewModel::loopEvidenceChanged, this, &SampleEditorHeader::refresh);
    connect(&vm, &SampleEditorViewModel::timeSignatureChanged, this, &SampleEditorHeader::refresh);
    // A shortcut's text can change in two ways: the user maps another key, or the keyboard layout
    // gives the same key another label.
    connect(&sheet.keyboard().keyMap(), &KeyMapStore::changed, this,
            &SampleEditorHeader::refreshBackHelp);
    connect(&KeyboardLayoutLabels::shared(), &KeyboardLayoutLabels::changed, this,
            &SampleEditorHeader::refreshBackHelp);
    refresh();
    refreshBackHelp();
}

// One decimal is shown, so 120.04 reads "LOOP? 120.0 BPM" and the arrow. asprintf ignores the
// user's locale, so the decimal sign is always a point.
QString SampleEditorHeader::loopTitle(double bpm)
{
    return QString::asprintf("LOOP? %.1f BPM \u2192", bpm);
}

QString SampleEditorHeader::fileNameText() const
{
    return m_fileName->text();
}

QString SampleEditorHeader::lengthText() const
{
    return m_length->text();
}

// Starts from the plain help each time, so an old shortcut never lingers; with no key assigned
// there are no brackets at all.
void SampleEditorHeader::refreshBackHelp()
{
    QString help = kBackHelp;
    if (const std::optional<QString> key =
            m_sheet.keyboard().shortcutLabel(AppAction::showMainWindow))
        help += QStringLiteral(" (") + *key + QLatin1Char(')');
    m_back->setToolTip(help);
}

void SampleEditorHeader::refresh()
{
    SampleEditorViewModel &vm = m_sheet.model();
    const SampleProcessing &recipe = vm.processing();
    const double duration = vm.loader().durationSeconds();
    m_length->setText(EditorReadouts::lengthText(recipe.trim.lower, recipe.trim.upper, duration));

    std::optional<double> loopBPM;
    // The offer is pointless once the whole sample already loops or the LOOP page is open, so the
    // suggestion isn't even asked for then. Otherwise it shows only if the detector found a fit.
    if (!recipe.loopWholeSample &&
        vm.selection().page() != SampleEditorSelection::EditorPage::loop) {
        if (const LoopDetector::Result suggestion = vm.loopSuggestion(); suggestion.fits)
            loopBPM = suggestion.fits->bpm;
    }
    // The title is set before the button is shown. Without a suggestion the old title stays on the
    // hidden button and is replaced before it appears again.
    if (loopBPM)
        m_loop->setTitle(loopTitle(*loopBPM));
    m_loop->setVisible(loopBPM.has_value());

    // The badge and RESET ALL share one condition: there is something to discard only when the
    // loader restored a saved edit.
    const bool saved = vm.loader().restoredFromSavedEdit();
    m_saved->setVisible(saved);
    m_resetAll->setVisible(saved);
}

// Only puts the question; nothing is discarded until the dialog reports confirmed, and cancelling
// just removes it.
void SampleEditorHeader::confirmDiscardSavedEdit()
{
    // One question at a time. The QPointer clears itself when the dialog is destroyed, so RESET
    // ALL works again after either answer without resetting it by hand.
    if (m_discard)
        return;
    auto *dialog = new M8ConfirmDialog(kDiscardQuestion, kDiscardMessage, QStringLiteral("Discard"),
                                       QStringLiteral("Cancel"), window());
    // Covers the dialog being closed as a window. The two answers below only hide it, which
    // doesn't trigger this attribute, so they call deleteLater() themselves.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    m_discard = dialog;
    SampleEditorViewModel *vm = &m_sheet.model();
    MIDIEditorRouter *midi = &m_sheet.midiLearn().midi();
    // The dialog is still emitting this signal, so it must not be deleted directly; deleteLater()
    // waits for the event loop. It is hidden first so that it is gone from view while the revert
    // runs.
    connect(dialog, &M8ConfirmDialog::confirmed, this, [dialog, vm, midi] {
        dialog->hide();
        dialog->deleteLater();
        // Every MIDI knob takes its control over again from the file's values.
        midi->resetPickups();
        vm->loader().revertToFileDefaults();
    });
    connect(dialog, &M8ConfirmDialog::cancelled, this, [dialog] {
        dialog->hide();
        dialog->deleteLater();
    });
    // Returns at once instead of waiting for an answer, so the locals are gone by then; the
    // lambdas therefore hold copies of the pointers.
    dialog->open();
}

} // namespace quillo
