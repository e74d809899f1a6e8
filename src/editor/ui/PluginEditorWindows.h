#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QKeyEvent;
class QTimer;

namespace quillo {

class KeyMapStore;
class Lv2Plugin;

// The editor windows of a sheet's effect slots, at most one a slot: the plug-in's own X11
// interface embedded through suil when the app runs on xcb, else the generic parameter view.
// Each window is a tool window of the editor's window with a fixed size that follows the
// interface, centred on the editor's screen when it opens and hidden while the app is inactive.
// Space and Return typed into a window's Qt widgets go back to the editor through
// `onTransportKey` (keys typed into an embedded X11 interface reach only that interface).
// GUI thread; every plug-in handed to `open` must outlive its window.
class PluginEditorWindows : public QObject
{
public:
    enum class TransportKey { space, return_ };

    // The title of slot `slot` (from 0): "FX 1 · Delay".
    static QString title(int slot, const QString &effectName);
    // Sizes below this from an interface are ignored.
    static constexpr double kSmallestSide = 50.0;
    // Size changes up to this are ignored.
    static constexpr double kSizeTolerance = 0.5;
    static constexpr int kIdleIntervalMs = 33; // 30 Hz

    // `editor` is the editor's window (the windows' transient parent); `keys` gives the
    // transport keys.
    PluginEditorWindows(QWidget *editor, const KeyMapStore &keys, QObject *parent = nullptr);
    ~PluginEditorWindows() override;
    PluginEditorWindows(const PluginEditorWindows &) = delete;
    PluginEditorWindows &operator=(const PluginEditorWindows &) = delete;

    // Where `open(slot)` finds a slot's live plug-in (none: nothing opens).
    void setUnitSource(std::function<Lv2Plugin *(int slot)> source);
    // Opens the window of `slot` with the plug-in of the unit source, titled after its name.
    void open(int slot);
    // Brings the slot's open window to the front, or makes one for `unit`.
    void open(int slot, const QString &title, Lv2Plugin *unit);
    // Closes every window; `onClose` runs once for each.
    void closeAll();

    // The slot whose window is the active window, or none.
    std::optional<int> keySlot() const;
    // The slot of the most recently activated open window, or none.
    std::optional<int> frontSlot() const;

    // Called after each window has closed.
    std::function<void()> onClose;
    // Asked to handle a transport key typed into a window; true: handled (the key goes no
    // further).
    std::function<bool(TransportKey)> onTransportKey;

    // What an interface's resize request does: the window takes the size, keeping its top-left,
    // unless a side is below kSmallestSide or neither changes by more than kSizeTolerance.
    void followSize(int slot, double width, double height);

    // The open window of a slot, or null.
    QWidget *window(int slot) const;
    // Whether the slot's window shows the plug-in's own interface.
    bool embedded(int slot) const;
    // The plug-in interfaces alive in this set (one per embedded window).
    int uiInstances() const;

    // The transport key of a key press under the active keys, if any (never for an automatic
    // repeat).
    static std::optional<TransportKey> transportKey(const QKeyEvent &event,
                                                    const KeyMapStore &keys);

    struct Embedded; // a live plug-in interface

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Slot {
        QPointer<QWidget> window;
        std::shared_ptr<Embedded> ui;
    };

    std::shared_ptr<Embedded> makeEmbedded(Lv2Plugin &unit);
    void install(int slot, const QString &title, Lv2Plugin &unit, std::shared_ptr<Embedded> ui);
    void windowClosed(int slot);
    void idle();
    void applicationStateChanged(Qt::ApplicationState state);
    std::optional<int> slotOf(const QWidget *window) const;
    void raise(QWidget *window);

    QPointer<QWidget> m_editor;
    const KeyMapStore &m_keys;
    std::function<Lv2Plugin *(int)> m_unitSource;
    std::map<int, Slot> m_slots;
    std::vector<int> m_activation; // slots, most recently activated last
    std::vector<QPointer<QWidget>> m_hiddenWhileInactive;
    QTimer *m_idle = nullptr;
    bool m_filtering = false;
    int m_generation = 0; // grows with each closeAll
    int m_uiInstances = 0;
};

} // namespace quillo
