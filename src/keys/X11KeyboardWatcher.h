#pragma once

#include "keys/XkbKeymap.h"

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;
struct xcb_connection_t;
struct xkb_context;
struct xkb_state;

namespace quillo {

// The X server's core keyboard, read over a connection of its own: its keymap and active
// layout, followed through the XKB new-keyboard, map and state notifications (a layout switch,
// setxkbmap). Calls `onChange` on the GUI thread after each change. GUI thread only.
class X11KeyboardWatcher : public QObject
{
public:
    using ChangeHandler = std::function<void(const XkbLayout &)>;

    // Connects to $DISPLAY; nothing when there is no server or it lacks XKB.
    static std::unique_ptr<X11KeyboardWatcher> open(ChangeHandler onChange);
    ~X11KeyboardWatcher() override;

    const XkbLayout &current() const { return m_current; }

private:
    X11KeyboardWatcher(xcb_connection_t *connection, ChangeHandler onChange);
    bool setUp();
    bool reloadKeymap();
    void readEvents();

    xcb_connection_t *m_connection;
    ChangeHandler m_onChange;
    xkb_context *m_context = nullptr;
    xkb_state *m_state = nullptr;
    qint32 m_deviceId = -1;
    quint8 m_xkbEventBase = 0;
    QSocketNotifier *m_notifier = nullptr;
    XkbLayout m_current;
};

} // namespace quillo
