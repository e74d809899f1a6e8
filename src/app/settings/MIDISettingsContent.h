#pragma once

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace quillo {

class LineText;
class M8ConfirmDialog;
class M8DisclosureRow;
class M8GhostButton;
class M8SettingsGroup;
class M8SettingsRow;
class MIDIHub;
class MIDIKnobDetectView;
class MIDIMappingList;
class MIDIMappingStore;
class MIDIMonitor;
class WrappedText;

// The MIDI page of the settings: what is connected and what it sends (the monitor listens only
// while the page is shown), knob detection and the defaults for new knobs with an explanation,
// and every learned mapping with "Clear all". GUI thread.
class MIDISettingsContent : public QWidget
{
    Q_OBJECT

public:
    MIDISettingsContent(MIDIMappingStore &store, MIDIHub &hub, QWidget *parent = nullptr);
    ~MIDISettingsContent() override;

    MIDIMonitor &monitor() const { return *m_monitor; }
    M8SettingsRow *devicesRow() const { return m_devices; }
    LineText *devicesStatus() const { return m_devicesStatus; }
    M8SettingsGroup *mappingsGroup() const { return m_mappings; }
    MIDIMappingList *mappingList() const { return m_list; }
    // "Clear all" while there are bindings, else null.
    M8GhostButton *clearAllButton() const { return m_clearAll; }
    MIDIKnobDetectView *knobDetectView() const { return m_detect; }
    M8DisclosureRow *helpRow() const { return m_helpRow; }
    WrappedText *helpText() const { return m_help; }
    // The forget-all question while it is open.
    M8ConfirmDialog *clearAllAlert() const { return m_alert; }
    // What "Clear all" does: asks the forget-all question.
    void confirmClearAll();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void showDevices();
    void rebuildMappings();

    MIDIMappingStore &m_store;
    MIDIHub &m_hub;
    MIDIMonitor *m_monitor;
    QVBoxLayout *m_column;
    M8SettingsRow *m_devices = nullptr;
    LineText *m_devicesStatus = nullptr;
    MIDIKnobDetectView *m_detect = nullptr;
    M8DisclosureRow *m_helpRow = nullptr;
    WrappedText *m_help = nullptr;
    M8SettingsGroup *m_mappings = nullptr;
    MIDIMappingList *m_list = nullptr;
    M8GhostButton *m_clearAll = nullptr;
    QPointer<M8ConfirmDialog> m_alert;
};

} // namespace quillo
