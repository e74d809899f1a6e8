/*
 * Reads the installed effects on a worker and announces them by a signal, and ties the plug-in
 * editor windows to the sheet's keys, FX page and MIDI learning. The sheet calls each start when
 * it appears and the matching stop when it disappears. Catalogue reads are numbered by one
 * counter, so that the newest wins. The windows last as long as the chain of plug-ins they were
 * opened on.
 */
#include "editor/ui/SampleEditorPlugins.h"

#include "editor/SampleEditorInserts.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/PluginEditorWindows.h"
#include "editor/ui/SampleEditorFxPage.h"
#include "editor/ui/SampleEditorKeyboard.h"
#include "editor/ui/SampleEditorMIDILearn.h"
#include "editor/ui/SampleEditorSheet.h"
#include "midi/MIDIEditorRouter.h"

namespace quillo {

namespace {

// The plug-ins of the recipe's slots in order: a window belongs to the chain it was opened on.
std::vector<std::string> pluginChain(const SampleProcessing &recipe)
{
    // Order and repeats count: A, B and B, A are different chains, so a move is noticed as well as
    // a removal.
    std::vector<std::string> chain;
    for (const SampleEffect &effect : recipe.effects)
        chain.push_back(effect.componentKey());
    return chain;
}

} // namespace

SampleEditorPlugins::SampleEditorPlugins(SampleEditorSheet &sheet) : QObject(&sheet), m_sheet(sheet)
{}

void SampleEditorPlugins::watchCatalog()
{
    // The watcher is connected before the first read, so a change during that read starts a newer
    // one.
    m_registrations = new EffectCatalog::RegistrationWatcher(this);
    connect(m_registrations, &EffectCatalog::RegistrationWatcher::registrationsChanged, this,
            &SampleEditorPlugins::reloadEffectCatalog);
    reloadEffectCatalog();
}

void SampleEditorPlugins::stopWatchingCatalog()
{
    delete std::exchange(m_registrations, nullptr);
    // No read has this number, so one still running fails the comparison in reloadEffectCatalog()
    // and its result is dropped.
    ++m_effectCatalogRead;
}

void SampleEditorPlugins::reloadEffectCatalog()
{
    // If read 4 ends after read 5 has begun, it finds 5 in the counter and returns, so an old list
    // cannot replace a newer one.
    const std::uint64_t read = ++m_effectCatalogRead;
    m_workers.run([](std::stop_token) { return EffectCatalog::load(); },
                  [this, read](std::vector<EffectCatalog::Entry> entries) {
                      if (read != m_effectCatalogRead)
                          return;
                      m_effectCatalog = std::move(entries);
                      // Stays true through later reads, so the old list remains in use while a
                      // reload runs.
                      m_effectCatalogLoaded = true;
                      Q_EMIT effectCatalogChanged();
                  });
}

void SampleEditorPlugins::startPluginWindows()
{
    m_pluginWindows = new PluginEditorWindows(m_sheet.window(), m_sheet.keyboard().keyMap(), this);
    // The QPointer turns null when the model is destroyed; a late call then gets no unit.
    m_pluginWindows->setUnitSource(
        [vm = QPointer<SampleEditorViewModel>(&m_sheet.model())](int slot) -> Lv2Plugin * {
            return vm ? vm->inserts().effectUnit(slot) : nullptr;
        });
    // A closed window's edits go into the recipe.
    m_pluginWindows->onClose = [vm = QPointer<SampleEditorViewModel>(&m_sheet.model())] {
        if (vm)
            vm->inserts().captureEffectStates(false);
    };
    m_pluginWindows->onTransportKey = [this](PluginEditorWindows::TransportKey key) {
        return m_sheet.performAction(key == PluginEditorWindows::TransportKey::space
                                         ? AppAction::playStop
                                         : AppAction::playResult);
    };
    m_sheet.fxPage()->openPluginEditor = [windows = m_pluginWindows](int slot) {
        windows->open(slot);
    };
    m_sheet.midiLearn().midi().environment.keyPluginSlot = [windows = QPointer(m_pluginWindows)] {
        return windows ? windows->keySlot() : std::nullopt;
    };
    m_sheet.midiLearn().midi().environment.frontPluginSlot = [windows = QPointer(m_pluginWindows)] {
        return windows ? windows->frontSlot() : std::nullopt;
    };
    // Adding, removing, replacing or moving a plug-in closes every window.
    m_pluginChain = pluginChain(m_sheet.model().processing());
    // The windows are the connection's context, so deleting them ends it.
    connect(&m_sheet.model(), &SampleEditorViewModel::processingChanged, m_pluginWindows, [this] {
        std::vector<std::string> chain = pluginChain(m_sheet.model().processing());
        if (chain == m_pluginChain)
            return;
        // Stored before closing: closing can write effect states into the recipe, and a
        // processingChanged from that then finds the chain equal and stops here.
        m_pluginChain = std::move(chain);
        m_pluginWindows->closeAll();
    });
}

void SampleEditorPlugins::stopPluginWindows()
{
    if (!m_pluginWindows)
        return;
    // The hooks go first, as the FX page's holds a plain pointer to the windows. The MIDI hooks
    // are replaced by functions that report no slot, so they can still be called.
    m_sheet.fxPage()->openPluginEditor = nullptr;
    m_sheet.midiLearn().midi().environment.keyPluginSlot = [] { return std::nullopt; };
    m_sheet.midiLearn().midi().environment.frontPluginSlot = [] { return std::nullopt; };
    m_pluginWindows->closeAll();
    delete std::exchange(m_pluginWindows, nullptr);
}

} // namespace quillo
