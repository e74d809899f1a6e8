#pragma once

#include "remote/M8KeyEventFront.h"
#include "remote/ui/M8MonitorPower.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <optional>

namespace quillo {

class AppSettings;
class KeyMapStore;
class KeyboardLayoutLabels;
class M8Monitor;
class M8RemoteViewModel;
class M8ScreenLayerView;
class RemoteControlsStrip;
class RemoteGlass;

// The REMOTE tab: the drawn M8 whose picture is the live screen of the connected M8, whose glass
// takes clicks and tells the link's state, and whose chin carries the controls. While the view is
// shown an application event filter plays the M8 from the keyboard: only key events of this
// view's window, while that window is active and not blocked by a modal dialog, the view or its
// glass holds the focus and the link is live. Every held M8 key is released as soon as that stops
// being so, and when the view goes. GUI thread.
class RemoteView : public QWidget
{
    Q_OBJECT

public:
    RemoteView(M8RemoteViewModel &remote, AppSettings &settings, KeyMapStore &keys,
               KeyboardLayoutLabels &layoutLabels, QWidget *parent = nullptr);
    ~RemoteView() override;

    M8RemoteViewModel &remote() const { return m_remote; }
    M8ScreenLayerView &screenLayer() const { return *m_screenLayer; }
    M8Monitor &monitor() const { return *m_monitor; }
    RemoteGlass &glass() const { return *m_glass; }
    RemoteControlsStrip &controls() const { return *m_controls; }

    // A frozen frame of the power transition (pictures); none in the application.
    void setPowerStill(std::optional<M8MonitorPower::Still> still);

    // Whether the keyboard plays the M8 now.
    bool keysToM8() const { return m_keysToM8; }
    // The connect command's shortcut label, none when unbound.
    std::optional<QString> connectShortcutLabel() const;
    // The key filters of all REMOTE views that are installed now.
    static int installedKeyMonitors();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void refreshGlass();
    void focusGlass();
    // Recomputes keysToM8; a change to false releases every key.
    void updateKeysToM8();
    bool windowTakesKeys() const;
    // The view or its glass has the focus.
    bool holdsKeys() const;
    bool routesKeys(QObject *target) const;
    void installKeyMonitor();
    void removeKeyMonitor();
    std::optional<QSizeF> screenPixels() const;

    M8RemoteViewModel &m_remote;
    AppSettings &m_settings;
    KeyMapStore &m_keys;
    KeyboardLayoutLabels &m_layoutLabels;
    M8Monitor *m_monitor;
    M8ScreenLayerView *m_screenLayer;
    RemoteGlass *m_glass;
    RemoteControlsStrip *m_controls;
    std::uint32_t m_background = 0;
    bool m_keyMonitor = false;
    bool m_sheetOpen = false;
    bool m_keysToM8 = false;
    bool m_glassHovered = false;
    M8KeyEventFront m_keyFront;
};

} // namespace quillo
