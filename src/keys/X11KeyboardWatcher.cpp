/*
 * Follows the X server's core keyboard over a private connection and reports its keymap and
 * layout. open() connects, and setUp() reads the first keymap, subscribes to XKB events and
 * attaches a socket notifier that runs readEvents() whenever data arrives. Keymap events rebuild
 * the keymap and state through reloadKeymap(), while state events only update the state and the
 * layout number. The result is kept in m_current and handed to the change handler once per batch
 * of events.
 */
#include "keys/X11KeyboardWatcher.h"

#include "keys/Log.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>
// The XKB header names a member `explicit`.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>

namespace quillo {

namespace {

// The fields every XKB event starts with.
struct XkbAnyEvent {
    // The order and widths must match the event as XCB delivers it, since readEvents() casts raw
    // events to this type.
    quint8 responseType;
    quint8 xkbType;
    quint16 sequence;
    xcb_timestamp_t time;
    quint8 deviceId;
};

// XCB allocates events with malloc, so they need free() rather than delete.
struct EventDeleter {
    void operator()(xcb_generic_event_t *event) const { std::free(event); }
};

} // namespace

std::unique_ptr<X11KeyboardWatcher> X11KeyboardWatcher::open(ChangeHandler onChange)
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    // xcb_connect() returns a connection object even on failure, so the error is asked for
    // separately and the object still has to be released.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    std::unique_ptr<X11KeyboardWatcher> watcher(
        new X11KeyboardWatcher(connection, std::move(onChange)));
    // From here the watcher owns the connection, so a failed setup cleans up through the
    // destructor.
    if (!watcher->setUp())
        return nullptr;
    return watcher;
}

X11KeyboardWatcher::X11KeyboardWatcher(xcb_connection_t *connection, ChangeHandler onChange)
    : m_connection(connection), m_onChange(std::move(onChange))
{}

X11KeyboardWatcher::~X11KeyboardWatcher()
{
    // The notifier goes first, because it watches the socket that xcb_disconnect() closes. The
    // state and context may still be null when setup stopped early.
    delete m_notifier;
    if (m_state)
        xkb_state_unref(m_state);
    if (m_context)
        xkb_context_unref(m_context);
    xcb_disconnect(m_connection);
}

bool X11KeyboardWatcher::setUp()
{
    quint16 major = 0;
    quint16 minor = 0;
    quint8 errorBase = 0;
    if (!xkb_x11_setup_xkb_extension(
            m_connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, &major, &minor, &m_xkbEventBase, &errorBase))
        return false;
    m_deviceId = xkb_x11_get_core_keyboard_device_id(m_connection);
    m_context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    // The order matters: reloadKeymap() needs a valid device and context, and short-circuiting
    // keeps it from running without them.
    if (m_deviceId == -1 || !m_context || !reloadKeymap())
        return false;

    constexpr quint16 events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY |
                               XCB_XKB_EVENT_TYPE_MAP_NOTIFY | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
    constexpr quint16 mapParts =
        XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP |
        XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS |
        XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    // Only the layout (group) parts of the state matter here.
    constexpr quint16 stateParts = XCB_XKB_STATE_PART_GROUP_BASE | XCB_XKB_STATE_PART_GROUP_LATCH |
                                   XCB_XKB_STATE_PART_GROUP_LOCK;
    xcb_xkb_select_events_details_t details{};
    // For each event kind, the first mask names the details to change and the second the ones to
    // switch on. Setting both alike subscribes to exactly those, so pressing Shift causes no state
    // event here.
    details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.affectState = stateParts;
    details.stateDetails = stateParts;
    const xcb_void_cookie_t cookie =
        xcb_xkb_select_events_aux_checked(m_connection, xcb_xkb_device_spec_t(m_deviceId), events,
                                          0, 0, mapParts, mapParts, &details);
    // Waits for the server's answer, so a refused subscription fails the setup instead of leaving
    // a watcher that hears nothing.
    if (xcb_generic_error_t *error = xcb_request_check(m_connection, cookie)) {
        std::free(error);
        return false;
    }
    // Must exist before readEvents() runs, as that method disables it when the connection is
    // broken.
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11KeyboardWatcher::readEvents);
    // Events may already wait in the connection's queue.
    readEvents();
    return true;
}

bool X11KeyboardWatcher::reloadKeymap()
{
    // The new keymap and state are both built before the old state is released, so a failure
    // leaves the previous ones usable.
    xkb_keymap *keymap = xkb_x11_keymap_new_from_device(m_context, m_connection, m_deviceId,
                                                        XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap)
        return false;
    xkb_state *state = xkb_x11_state_new_from_device(keymap, m_connection, m_deviceId);
    if (!state) {
        xkb_keymap_unref(keymap);
        return false;
    }
    if (m_state)
        xkb_state_unref(m_state);
    m_state = state;
    const int layout = int(xkb_state_serialize_layout(m_state, XKB_STATE_LAYOUT_EFFECTIVE));
    // adopt() takes over the reference to the keymap, and the state holds one of its own. Anyone
    // still holding the earlier shared keymap keeps it alive.
    m_current = XkbLayout{XkbKeymap::adopt(keymap), layout};
    return true;
}

void X11KeyboardWatcher::readEvents()
{
    bool changed = false;
    // Drains the queue completely: one read from the socket can bring in several events, and the
    // notifier does not fire for those already queued.
    while (true) {
        const std::unique_ptr<xcb_generic_event_t, EventDeleter> event(
            xcb_poll_for_event(m_connection));
        if (!event)
            break;
        // The top bit only marks events sent by another client and is masked off. All XKB events
        // share one response type; xkbType tells them apart.
        if ((event->response_type & 0x7f) != m_xkbEventBase)
            continue;
        const auto *any = reinterpret_cast<const XkbAnyEvent *>(event.get());
        if (qint32(any->deviceId) != m_deviceId)
            continue;
        switch (any->xkbType) {
        case XCB_XKB_NEW_KEYBOARD_NOTIFY:
        case XCB_XKB_MAP_NOTIFY:
            if (!reloadKeymap())
                qCWarning(lcKeys) << "Could not read the new keymap from the X server";
            changed = true;
            break;
        case XCB_XKB_STATE_NOTIFY: {
            const auto *state = reinterpret_cast<const xcb_xkb_state_notify_event_t *>(any);
            // Copies the server's modifier and group parts into the local state, which then works
            // out the effective layout from base, latched and locked groups.
            xkb_state_update_mask(m_state, state->baseMods, state->latchedMods, state->lockedMods,
                                  xkb_layout_index_t(state->baseGroup),
                                  xkb_layout_index_t(state->latchedGroup),
                                  xkb_layout_index_t(state->lockedGroup));
            m_current.layout = int(xkb_state_serialize_layout(m_state, XKB_STATE_LAYOUT_EFFECTIVE));
            changed = true;
            break;
        }
        default:
            break;
        }
    }
    if (xcb_connection_has_error(m_connection)) {
        qCWarning(lcKeys) << "The connection to the X server broke; keyboard layout not followed";
        // A broken socket keeps reporting that it is readable, which would call this method over
        // and over.
        m_notifier->setEnabled(false);
    }
    // Several events in one batch lead to a single call with the final keyboard.
    if (changed && m_onChange)
        m_onChange(m_current);
}

} // namespace quillo
