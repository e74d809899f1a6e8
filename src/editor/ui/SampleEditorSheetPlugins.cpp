/*
 * Ties the plug-in editor windows to the sheet: the FX page opens them, their transport keys play
 * through performAction, and the MIDI environment asks them which slot has the keys or is in
 * front. startPluginWindows makes these links and stopPluginWindows undoes them, which must happen
 * before the windows object is deleted.
 */
#include "editor/SampleEditorInserts.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/PluginEditorWindows.h"
#include "editor/ui/SampleEditorFxPage.h"
#include "editor/ui/SampleEditorSheet.h"
#include "midi/MIDIEditorRouter.h"

namespace quillo {

namespace {

// The plug-ins of the recipe's slots in order: a window belongs to the chain it was opened on.
std::vector<std::string> pluginChain(const SampleProcessing &recipe)
{
    std::vector<std::string> chain;
    for (const SampleEffect &effect : recipe.effects)
        chain.push_back(effect.componentKey());
    return chain;
}

} // namespace

void SampleEditorSheet::startPluginWindows()
{
    m_pluginWindows = new PluginEditorWindows(window(), *m_keys, this);
    // The guarded pointer yields no unit once the model is gone, rather than reaching into a
    // deleted one.
    m_pluginWindows->setUnitSource(
        [vm = QPointer<SampleEditorViewModel>(m_model)](int slot) -> Lv2Plugin * {
            return vm ? vm->inserts().effectUnit(slot) : nullptr;
        });
    // A closed window's edits go into the recipe.
    m_pluginWindows->onClose = [vm = QPointer<SampleEditorViewModel>(m_model)] {
        if (vm)
            vm->inserts().captureEffectStates(false);
    };
    m_pluginWindows->onTransportKey = [this](PluginEditorWindows::TransportKey key) {
        return performAction(key == PluginEditorWindows::TransportKey::space
                                 ? AppAction::playStop
                                 : AppAction::playResult);
    };
    m_fxPage->openPluginEditor = [windows = m_pluginWindows](int slot) { windows->open(slot); };
    m_midi->environment.keyPluginSlot = [windows = QPointer(m_pluginWindows)] {
        return windows ? windows->keySlot() : std::nullopt;
    };
    m_midi->environment.frontPluginSlot = [windows = QPointer(m_pluginWindows)] {
        return windows ? windows->frontSlot() : std::nullopt;
    };
    // Adding, removing, replacing or moving a plug-in closes every window.
    m_pluginChain = pluginChain(m_model->processing());
    connect(m_model, &SampleEditorViewModel::processingChanged, m_pluginWindows, [this] {
        std::vector<std::string> chain = pluginChain(m_model->processing());
        // Most recipe changes, such as a gain or a trim, leave the chain equal and the windows
        // open.
        if (chain == m_pluginChain)
            return;
        // Stored before closing: onClose captures effect states, and a processingChanged raised by
        // that then finds the chain already equal.
        m_pluginChain = std::move(chain);
        m_pluginWindows->closeAll();
    });
}

void SampleEditorSheet::stopPluginWindows()
{
    if (!m_pluginWindows)
        return;
    // This callback holds a plain pointer to the windows, so it has to go before they do.
    m_fxPage->openPluginEditor = nullptr;
    m_midi->environment.keyPluginSlot = [] { return std::nullopt; };
    m_midi->environment.frontPluginSlot = [] { return std::nullopt; };
    m_pluginWindows->closeAll();
    // The member is null before the deletion runs, and a second call returns at the check above.
    delete std::exchange(m_pluginWindows, nullptr);
}

} // namespace quillo
