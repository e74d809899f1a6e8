#pragma once

#include "midi/ui/MIDIViews.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>

class QKeyEvent;
class QSettings;

namespace quillo {

class LineText;
class M8Label;
class MIDIEditorRouter;
class MIDIHub;
class MIDIMappingStore;
class MIDIMonitor;

// The MIDI panel's content: the device line, the last messages, then the mappings and the
// actions scrolling beneath them, on bg0. GUI thread.
class MIDIWindowContent : public QWidget
{
public:
    MIDIWindowContent(MIDIMappingStore &store, MIDIHub &hub, MIDIMonitor &monitor,
                      MIDIEditorRouter &learn, MIDIMappingActions actions,
                      QSet<QString> expanded = {}, QWidget *parent = nullptr);

    // The source names joined with ", ", or "NO MIDI DEVICE CONNECTED".
    QString deviceText() const;
    // Whether the device line is in the dimmer colour (no device).
    bool devicesDimmed() const;
    QString mappingsTitle() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void syncDevices();
    void syncMappings();

    MIDIMappingStore &m_store;
    MIDIHub &m_hub;
    LineText *m_devices;
    M8Label *m_mappingsLabel;
};

// Owns the MIDI panel beside the sample editor: a tool window above the editor window that takes
// the keys each time it is opened or raised, with a message monitor on the hub while it is open.
// Esc (without Ctrl, Alt, Shift or Super) and the desktop's close key (Ctrl+W) close it, giving
// the keys back to the window it is above (to the control that had them there); other keys go to
// onEditorKey, at each widget of the panel they reach, unless a text field of the panel has the
// focus. Its frame is saved under "m8MIDIWindow". Hidden while the application is inactive, and
// shown again without taking the keys. GUI thread.
class MIDIWindow : public QObject
{
    Q_OBJECT

public:
    static constexpr QLatin1String kFrameKey{"m8MIDIWindow"};
    static constexpr int kWidth = 460;
    static constexpr int kHeight = 560;
    static constexpr int kMinWidth = 400;
    static constexpr int kMinHeight = 360;
    static constexpr int kRightInset = 24;
    static constexpr int kTopOffset = 80;

    using Content = std::function<QWidget *(MIDIMonitor &monitor)>;

    // `defaults` keeps the frame; hub, store and defaults must outlive the window.
    MIDIWindow(MIDIHub &hub, MIDIMappingStore &store, QSettings &defaults,
               QObject *parent = nullptr);
    ~MIDIWindow() override;

    bool isOpen() const { return m_panel != nullptr; }
    QWidget *panel() const { return m_panel; }
    MIDIMonitor *monitor() const { return m_monitor; }

    // A key pressed in the panel, at each widget it reaches: the focus widget first (the panel
    // without one), then each parent in turn while nobody took it. True when the editor took
    // it. Kept across closes.
    std::function<bool(const QWidget &receiver, QKeyEvent &event)> onEditorKey;
    // Whether the editor takes `event`: such keys win over the menus' shortcuts in the panel.
    std::function<bool(const QKeyEvent &event)> editorWantsKey;

    // Opens the panel above `parent` with the content made for its new monitor, or raises the
    // open one; either takes the keys, on the panel's first control the first time.
    void show(QWidget *parent, const Content &content);
    // Closes the open panel; nothing when closed.
    void close();

Q_SIGNALS:
    void isOpenChanged(bool open);
    // Esc is closing the panel.
    void escaped();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Panel;
    friend class Panel;

    void windowWillClose(QWidget *closing);
    void saveFrame();
    void takeKeys();
    bool handleKey(QObject *receiver, QKeyEvent &event);
    // The panel's widget `receiver` or none; none too while a text field of the panel has the
    // focus.
    QWidget *keyReceiver(QObject *receiver) const;

    MIDIHub &m_hub;
    MIDIMappingStore &m_store;
    QSettings &m_defaults;
    QPointer<QWidget> m_panel;
    MIDIMonitor *m_monitor = nullptr;
    bool m_hiddenInactive = false;
};

} // namespace quillo
