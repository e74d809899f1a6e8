#pragma once

#include "midi/MIDIEditorRouter.h"
#include "midi/MIDIMonitor.h"
#include "midi/ui/MIDIViews.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace quillo {

class MIDIHub;
class MIDIMappingStore;
class MIDIWindowContent;
class SampleEditorViewModel;

// The MIDI window's content beside the sample editor: the shared MIDI content, told for each
// learned control that cannot be driven now why not. The reasons follow the selected slice and
// the number of effects. GUI thread.
class SampleEditorMIDIWindow : public QWidget
{
public:
    using Blocked = std::function<std::optional<QString>(const QString &controlID)>;

    SampleEditorMIDIWindow(SampleEditorViewModel &vm, MIDIMappingStore &store, MIDIHub &hub,
                           MIDIMonitor &monitor, MIDIEditorRouter &learn,
                           MIDIMappingActions actions, Blocked blocked, QWidget *parent = nullptr);

    // The reason of each learned control that has one; the first binding of an id wins.
    QHash<QString, QString> blockedReasons() const;
    MIDIWindowContent *content() const { return m_content; }

private:
    void rebuild();

    SampleEditorViewModel &m_vm;
    MIDIMappingStore &m_store;
    MIDIHub &m_hub;
    // The panel may outlive them for a moment while it closes.
    QPointer<MIDIMonitor> m_monitor;
    QPointer<MIDIEditorRouter> m_learn;
    MIDIMappingActions m_actions;
    Blocked m_blocked;
    std::optional<int> m_selectedSlice;
    int m_effectCount = 0;
    QHash<QString, QString> m_shownReasons;
    MIDIWindowContent *m_content = nullptr;
};

} // namespace quillo
