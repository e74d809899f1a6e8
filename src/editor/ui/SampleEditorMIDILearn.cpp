/*
 * Runs MIDI learn for one editor sheet: it connects the router that receives MIDI, the store of
 * bindings, the MIDI window and the on-screen learn hints. build() must come first, since it
 * creates the router and the strip that most other methods use without a check; startMIDIRouter()
 * and stopMIDIRouter() then frame the time in which controls can be resolved. Changes in the
 * router or the store arrive at learnStateChanged(), which publishes a new context to the
 * controls, dims widgets and updates the strip. The MIDI window is optional, so its uses are
 * guarded.
 */
#include "editor/ui/SampleEditorMIDILearn.h"

#include "design/M8LearnDimming.h"
#include "design/M8MIDILearnControls.h"
#include "design/M8MIDILearnKey.h"
#include "design/components/M8LCDPanel.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/SampleEditorKeyboard.h"
#include "editor/ui/SampleEditorMIDITargets.h"
#include "editor/ui/SampleEditorSheet.h"
#include "editor/ui/SampleEditorWindowController.h"
#include "keys/KeyMapStore.h"
#include "keys/KeyboardLayoutLabels.h"
#include "midi/MIDIControlCatalog.h"
#include "midi/MIDIMappingStore.h"
#include "midi/MIDIPanel.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPointer>

#include <cmath>

namespace quillo {

namespace {

// The keys that act while learning, at the end of every strip text.
QString learnKeysText()
{
    return QStringLiteral("DEL FORGETS · ESC ENDS");
}

// The actions learn from a button press; knobs and switches from a control move.
bool learnsFromButton(const QString &controlID)
{
    // An ID the catalog does not know gives no control and counts as a knob or switch.
    const std::optional<MIDIControlCatalog::Control> control =
        MIDIControlCatalog::control(controlID);
    return control && control->kind == MIDIControlCatalog::Control::Kind::action;
}

QString controlName(const QString &controlID)
{
    const std::optional<MIDIControlCatalog::Control> control =
        MIDIControlCatalog::control(controlID);
    // Falls back to the raw ID, so a control outside the catalog still has something to show.
    return control ? control->name : controlID;
}

// Places the learn strip over the top of the waveform panel.
class LearnStripPlacer : public QObject
{
public:
    // The panel owns the placer as its QObject child, so nobody has to keep the pointer and the
    // filter ends with the panel.
    LearnStripPlacer(QWidget *panel, std::function<void()> place)
        : QObject(panel), m_place(std::move(place))
    {
        panel->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Move)
            m_place();
        // False lets the panel handle its own resize and move as usual.
        return false;
    }

private:
    std::function<void()> m_place;
};

} // namespace
SampleEditorMIDILearn::SampleEditorMIDILearn(SampleEditorSheet &sheet)
    : QObject(&sheet), m_sheet(sheet)
{}

void SampleEditorMIDILearn::build(QWidget *panel)
{
    m_panel = panel;
    SampleEditorWindowController &controller = m_sheet.controller();
    // The sheet's own input wins, then the controller's store, then the shared one.
    m_midiStore = m_sheet.inputs().midiStore ? m_sheet.inputs().midiStore
                  : controller.midiStore()   ? controller.midiStore()
                                             : &MIDIMappingStore::shared();
    MIDIHub &hub = m_sheet.inputs().midiHub ? *m_sheet.inputs().midiHub : MIDIHub::shared();
    m_midi = new MIDIEditorRouter(*m_midiStore, hub, this);
    if (const MIDIPanel::Maker &make = controller.midiPanelMaker()) {
        m_midiWindow =
            make(hub, *m_midiStore, *m_midi, m_sheet.inputs().settings->defaults(), this);
        // What blocks a learned control follows the selected slice and the number of effects.
        SampleEditorViewModel &vm = m_sheet.model();
        // A slice control has no target without a selected slice, so the reasons the window shows
        // must be asked for again.
        connect(&vm.selection(), &SampleEditorSelection::selectedSliceChanged, m_midiWindow,
                &MIDIPanel::blockedChanged);
        connect(&vm, &SampleEditorViewModel::processingChanged, m_midiWindow,
                &MIDIPanel::blockedChanged);
    }
    m_learnKey = new M8MIDILearnKey(&m_sheet);
    // Made a sibling of the panel, not a child: it can lie over the panel and be placed in the
    // same coordinates.
    m_learnStrip = new M8MIDILearnStrip(QString(), m_panel->parentWidget());
    m_learnStrip->hide();
    new LearnStripPlacer(m_panel, [this] { placeLearnStrip(); });

    for (auto signal : {&MIDIEditorRouter::learningChanged, &MIDIEditorRouter::selectedChanged,
                        &MIDIEditorRouter::lastLearnedChanged, &MIDIEditorRouter::ghostsChanged})
        connect(m_midi, signal, this, &SampleEditorMIDILearn::learnStateChanged);
    connect(m_midiStore, &MIDIMappingStore::bindingsChanged, this,
            &SampleEditorMIDILearn::learnStateChanged);
    // The context carries the label of the learn shortcut, which changes with the key map and the
    // keyboard layout.
    connect(&m_sheet.keyboard().keyMap(), &KeyMapStore::changed, this,
            &SampleEditorMIDILearn::publishLearnContext);
    connect(&KeyboardLayoutLabels::shared(), &KeyboardLayoutLabels::changed, this,
            &SampleEditorMIDILearn::publishLearnContext);
    publishLearnContext();
}

bool SampleEditorMIDILearn::learning() const
{
    // Works before build() too and then answers false, so callers need not know whether the router
    // exists.
    return m_midi && m_midi->learning();
}

void SampleEditorMIDILearn::dimWhileLearning(QWidget *widget)
{
    if (!widget)
        return;
    // Held as a QPointer, so a widget destroyed later is skipped in learnStateChanged().
    m_dimmedWhileLearning.emplace_back(widget);
    M8LearnDimming &dimming = M8LearnDimming::on(widget);
    dimming.setDimmed(learning());
    // A widget added in the middle of learning takes its dimmed look at once and does not fade
    // into it.
    dimming.animation().finish();
}

std::optional<MIDIEditorRouter::Target>
SampleEditorMIDILearn::resolveMIDITarget(const QString &controlID)
{
    return SampleEditorMIDITargets::resolve(m_sheet, controlID);
}

void SampleEditorMIDILearn::startMIDIRouter()
{
    m_midi->resolve = [this](const QString &id) { return resolveMIDITarget(id); };
    // The callback belongs to the router, so it watches the model through a QPointer and drops the
    // message once the model is gone.
    m_midi->environment.sendToPlugin = [vm = QPointer<SampleEditorViewModel>(&m_sheet.model())](
                                           int slot, const MIDIMessage &message) {
        if (!vm)
            return;
        // Status goes in the lowest byte, then data1, then data2. Note on 0x90 with 0x3C and 0x64
        // becomes 0x643C90.
        const std::uint32_t packed = std::uint32_t(message.status) |
                                     (std::uint32_t(message.data1) << 8) |
                                     (std::uint32_t(message.data2) << 16);
        vm->inserts().sendMIDI(packed, slot);
    };
    m_midi->start();
}

void SampleEditorMIDILearn::stopMIDIRouter()
{
    m_midi->stop();
    // After stopping, each ID resolves to nothing, so the router no longer reaches into the
    // sheet's controls.
    m_midi->resolve = [](const QString &) { return std::nullopt; };
    if (m_midiWindow) {
        // The key callbacks are cleared before closing, so the window cannot send keys to the
        // editor while it shuts.
        m_midiWindow->onEditorKey = nullptr;
        m_midiWindow->editorWantsKey = nullptr;
        m_midiWindow->close();
    }
}

void SampleEditorMIDILearn::setLearning(bool on)
{
    // A repeated call does nothing; in particular it does not open the MIDI window again.
    if (on == learning())
        return;
    m_midi->setLearning(on);
    if (on) {
        m_sheet.setListHasFocus(false);
        openMIDIWindow();
    }
}

void SampleEditorMIDILearn::selectLearnTarget(const QString &controlID)
{
    if (learning())
        m_midi->select(controlID);
}

void SampleEditorMIDILearn::learnAgain(const QString &controlID)
{
    // Learning has to be on before the selection. If it already is, the first call returns at once
    // and only the target changes.
    setLearning(true);
    m_midi->select(controlID);
}

void SampleEditorMIDILearn::revealMIDITarget(const QString &controlID)
{
    const std::optional<MIDIEditorRouter::Target> target = resolveMIDITarget(controlID);
    if (!target)
        return;
    // Only knobs and toggles are revealed; another kind of target is left alone.
    if (const auto *knob = std::get_if<MIDIEditorRouter::Knob>(&*target))
        knob->reveal();
    else if (const auto *toggle = std::get_if<MIDIEditorRouter::Toggle>(&*target))
        toggle->reveal();
}

std::optional<QString> SampleEditorMIDILearn::midiUnavailableReason(const QString &controlID)
{
    // A control that resolves is available and has no reason. Otherwise the ID's prefix picks the
    // text: "slice." asks for a slice, the rest are not on this sample.
    if (resolveMIDITarget(controlID))
        return std::nullopt;
    return controlID.startsWith(QLatin1String("slice.")) ? QStringLiteral("Select a slice")
                                                         : QStringLiteral("Not on this sample");
}

void SampleEditorMIDILearn::openMIDIWindow()
{
    if (!m_midiWindow)
        return;
    // The window passes its keys on, so the editor's shortcuts work while it has the focus. The
    // QPointer makes both callbacks answer false once the sheet is gone.
    m_midiWindow->onEditorKey =
        [sheet = QPointer<SampleEditorSheet>(&m_sheet)](const QWidget &receiver, QKeyEvent &event) {
            return sheet && sheet->keyboard().handleKeyPressAt(receiver, event);
        };
    m_midiWindow->editorWantsKey =
        [sheet = QPointer<SampleEditorSheet>(&m_sheet)](const QKeyEvent &event) {
            return sheet && sheet->keyboard().wantsKey(event);
        };
    QPointer<SampleEditorMIDILearn> self(this);
    MIDIPanel::Offers offers;
    offers.learnAgain = [self](const QString &id) {
        if (self)
            self->learnAgain(id);
    };
    offers.reveal = [self](const QString &id) {
        if (self)
            self->revealMIDITarget(id);
    };
    offers.blocked = [self](const QString &id) {
        return self ? self->midiUnavailableReason(id) : std::nullopt;
    };
    m_midiWindow->open(m_sheet.window(), std::move(offers));
}

void SampleEditorMIDILearn::toggleMIDIWindow()
{
    if (m_midiWindow && m_midiWindow->isOpen())
        m_midiWindow->close();
    else
        openMIDIWindow();
}

M8MIDILearnContext SampleEditorMIDILearn::learnContext() const
{
    M8MIDILearnContext context;
    context.learning = m_midi->learning();
    context.selected = m_midi->selected();
    for (const MIDIBinding &binding : m_midiStore->bindings()) {
        // The first binding in the store's order gives the label; further bindings of the same
        // control do not replace it.
        if (!context.bindings.contains(binding.controlID))
            context.bindings.insert(binding.controlID, binding.source.label());
    }
    context.ghosts = m_midi->ghosts();
    // The method is const but selecting is not, hence the cast. The QPointer guards the callback,
    // which is copied out with the context and may outlast this object.
    context.select = [self = QPointer<SampleEditorMIDILearn>(
                          const_cast<SampleEditorMIDILearn *>(this))](const QString &id) {
        if (self)
            self->selectLearnTarget(id);
    };
    context.learnKey = m_sheet.keyboard().shortcutLabel(AppAction::toggleLearn);
    return context;
}

QString SampleEditorMIDILearn::learnStatusText() const
{
    // A control just learned is reported ahead of any selection, and the general prompt comes
    // last. A momentary binding reads, for example, "NAME ← SOURCE (BUTTON) · CLICK ANOTHER · "
    // and then the keys.
    if (const std::optional<MIDIBinding> &learned = m_midi->lastLearned()) {
        QString text =
            controlName(learned->controlID) + QStringLiteral(" ← ") + learned->source.label();
        if (learned->toggleMode == MIDIBinding::ToggleMode::momentary)
            text += QStringLiteral(" (BUTTON)");
        return text + QStringLiteral(" · CLICK ANOTHER · ") + learnKeysText();
    }
    if (const std::optional<QString> &selected = m_midi->selected()) {
        const QString prompt = learnsFromButton(*selected) ? QStringLiteral("PRESS A BUTTON…")
                                                           : QStringLiteral("MOVE A CONTROL…");
        QString current;
        // An existing binding is shown as "NOW", so the user sees what a new control would
        // replace.
        if (const std::optional<MIDIBinding> bound = m_midiStore->binding(*selected))
            current = QStringLiteral(" · NOW ") + bound->source.label();
        return controlName(*selected) + QStringLiteral(": ") + prompt + current +
               QStringLiteral(" · ") + learnKeysText();
    }
    return QStringLiteral("MIDI LEARN — CLICK A KNOB, A SWITCH OR AN ACTION, THEN MOVE A "
                          "CONTROL · ") +
           learnKeysText();
}

void SampleEditorMIDILearn::publishLearnContext()
{
    m_learnKey->setContext(learnContext());
}

void SampleEditorMIDILearn::learnStateChanged()
{
    const bool on = learning();
    // The strip's visibility serves as the memory of the last state, so this must be read before
    // setVisible() below. Learning on with the strip still hidden is a change; on with the strip
    // showing is not.
    const bool changed = on == m_learnStrip->isHidden();
    publishLearnContext();
    for (const QPointer<QWidget> &widget : m_dimmedWhileLearning) {
        if (widget)
            M8LearnDimming::on(widget).setDimmed(on);
    }
    if (on)
        m_learnStrip->setText(learnStatusText());
    m_learnStrip->setVisible(on);
    if (on) {
        // Placed after the new text is set, because the height comes from the strip's size hint,
        // and raised so it stays above its siblings.
        placeLearnStrip();
        m_learnStrip->raise();
    }
    // The router's other signals land here as well, so listeners hear only of learning going on or
    // off, not of each new selection.
    if (changed)
        Q_EMIT learningChanged();
}

void SampleEditorMIDILearn::placeLearnStrip()
{
    // geometry() is relative to the parent that panel and strip share, so the values carry over
    // without mapping.
    const QRect panel = m_panel->geometry();
    // At least one pixel high, even if the size hint is zero or negative.
    const int height = std::max(m_learnStrip->sizeHint().height(), 1);
    m_learnStrip->setGeometry(panel.x(), panel.y(), panel.width(), height);
}

} // namespace quillo
