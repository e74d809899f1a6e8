/*
 * Hosts the shared MIDI content beside the sample editor and swaps it for a new one when the
 * reasons why learned controls are blocked change. The slice selection, the number of effects and
 * the bindings each lead to rebuild. There blockedReasons collects a fresh map, which is compared
 * with the one last shown, and equal maps leave the present widget in place.
 */
#include "editor/ui/SampleEditorMIDIWindow.h"

#include "editor/SampleEditorViewModel.h"
#include "midi/MIDIMappingStore.h"
#include "midi/ui/MIDIWindow.h"

#include <QVBoxLayout>

namespace quillo {

SampleEditorMIDIWindow::SampleEditorMIDIWindow(SampleEditorViewModel &vm, MIDIMappingStore &store,
                                               MIDIHub &hub, MIDIMonitor &monitor,
                                               MIDIEditorRouter &learn, MIDIMappingActions actions,
                                               Blocked blocked, QWidget *parent)
    : QWidget(parent), m_vm(vm), m_store(store), m_hub(hub), m_monitor(&monitor), m_learn(&learn),
      m_actions(std::move(actions)), m_blocked(std::move(blocked)),
      m_selectedSlice(vm.selection().selectedSlice()),
      m_effectCount(static_cast<int>(vm.processing().effects.size()))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    rebuild();
    connect(&vm.selection(), &SampleEditorSelection::selectedSliceChanged, this, [this] {
        m_selectedSlice = m_vm.selection().selectedSlice();
        rebuild();
    });
    connect(&vm, &SampleEditorViewModel::processingChanged, this, [this] {
        const int count = static_cast<int>(m_vm.processing().effects.size());
        // A recipe edit that keeps the number of effects, such as a new gain, ends here without
        // asking for the reasons again.
        if (count == m_effectCount)
            return;
        m_effectCount = count;
        rebuild();
    });
    connect(&store, &MIDIMappingStore::bindingsChanged, this, &SampleEditorMIDIWindow::rebuild);
}

QHash<QString, QString> SampleEditorMIDIWindow::blockedReasons() const
{
    QHash<QString, QString> reasons;
    if (!m_blocked)
        return reasons;
    for (const MIDIBinding &binding : m_store.bindings()) {
        if (reasons.contains(binding.controlID))
            continue;
        if (const std::optional<QString> reason = m_blocked(binding.controlID))
            reasons.insert(binding.controlID, *reason);
    }
    return reasons;
}

void SampleEditorMIDIWindow::rebuild()
{
    QHash<QString, QString> reasons = blockedReasons();
    if (m_content && reasons == m_shownReasons)
        return;
    if (!m_monitor || !m_learn)
        return;
    // Recorded only once the new content is sure to be built. Stored before the return above, the
    // map would no longer match the widget on screen.
    m_shownReasons = reasons;
    MIDIMappingActions actions = m_actions;
    actions.learnBlocked = std::move(reasons);
    auto *content =
        new MIDIWindowContent(m_store, m_hub, *m_monitor, *m_learn, std::move(actions), {}, this);
    if (m_content) {
        // replaceWidget hands back the old layout item, which the caller owns. The old widget
        // itself goes later, from the event loop, since one of its own handlers may have led here.
        delete layout()->replaceWidget(m_content, content);
        m_content->deleteLater();
    } else {
        layout()->addWidget(content);
    }
    m_content = content;
}

} // namespace quillo
