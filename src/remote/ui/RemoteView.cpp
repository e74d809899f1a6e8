/*
 * Assembles the REMOTE tab and decides when the keyboard belongs to the M8. While the view is
 * shown it filters the application's events; key events that routesKeys lets through are
 * translated by m_keyFront and given to the model. updateKeysToM8 brings window, focus and link
 * state together in m_keysToM8 and releases held keys when that turns false, so it must run after
 * a change to any of the three. Signals from the model, key map, layout and theme lead to refresh
 * or refreshGlass, which pass current values to the child widgets.
 */
#include "remote/ui/RemoteView.h"

#include "design/Theme.h"
#include "keys/KeyMapStore.h"
#include "keys/KeyboardLayoutLabels.h"
#include "remote/M8KeyMachine.h"
#include "remote/M8RemoteViewModel.h"
#include "remote/ui/M8Monitor.h"
#include "remote/ui/M8ScreenLayerView.h"
#include "remote/ui/RemoteControls.h"
#include "remote/ui/RemoteGlass.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace quillo {

namespace {

// Counts the views whose filter is installed, over all instances. It is a plain int, so it must
// stay on one thread.
int g_keyMonitors = 0;

bool isKeyEvent(QEvent::Type type)
{
    return type == QEvent::KeyPress || type == QEvent::KeyRelease;
}

} // namespace

RemoteView::RemoteView(M8RemoteViewModel &remote, AppSettings &settings, KeyMapStore &keys,
                       KeyboardLayoutLabels &layoutLabels, QWidget *parent)
    : QWidget(parent), m_remote(remote), m_settings(settings), m_keys(keys),
      m_layoutLabels(layoutLabels), m_monitor(new M8Monitor(this)),
      m_screenLayer(new M8ScreenLayerView),
      m_glass(new RemoteGlass(remote, [this] { focusGlass(); })),
      m_controls(new RemoteControlsStrip(remote, settings, [this] { focusGlass(); }))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_monitor);
    m_monitor->setPicture(m_screenLayer);
    m_monitor->setGlass(m_glass);
    m_monitor->setChin(m_controls);
    // The glass above it is what takes focus and keys; this is only the picture.
    m_screenLayer->setAccessibleName(QStringLiteral("M8 display"));
    m_screenLayer->setFramebuffer(remote.framebuffer());
    // The mask fills the alpha byte: a background of 0x102030 becomes 0xFF102030.
    m_screenLayer->setOnBackground([this](std::uint32_t background) {
        m_background = background;
        m_monitor->setGlassFill(QColor::fromRgb(0xFF000000u | background));
    });
    // It takes the keys when the link comes up and on a click on the screen (the glass asks),
    // so a click on the case, a badge or a lamp leaves the keyboard where it is. Tab passes it
    // by for the glass, which holds the keys as well.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("REMOTE"));
    connect(m_glass, &RemoteGlass::focusChanged, this, &RemoteView::updateKeysToM8);

    connect(m_glass, &RemoteGlass::hoveredChanged, this, [this](bool hovered) {
        m_glassHovered = hovered;
        refresh();
    });
    connect(&remote, &M8RemoteViewModel::stateChanged, this, [this] {
        // Keys go to the M8 as soon as it is up.
        if (m_remote.state().kind == M8RemoteState::Kind::live)
            focusGlass();
        refresh();
    });
    connect(&remote, &M8RemoteViewModel::infoChanged, this, &RemoteView::refresh);
    connect(&remote, &M8RemoteViewModel::noticeChanged, this, &RemoteView::refreshGlass);
    connect(&keys, &KeyMapStore::changed, this, &RemoteView::refreshGlass);
    connect(&layoutLabels, &KeyboardLayoutLabels::changed, this, &RemoteView::refreshGlass);
    connect(&Theme::current(), &Theme::changed, this, &RemoteView::refreshGlass);
    refresh();
}

// A view destroyed while still filtering gives back its place in the count here; after a hide this
// does nothing.
RemoteView::~RemoteView()
{
    removeKeyMonitor();
}

int RemoteView::installedKeyMonitors()
{
    return g_keyMonitors;
}

void RemoteView::setPowerStill(std::optional<M8MonitorPower::Still> still)
{
    m_monitor->setStill(still);
}

std::optional<QString> RemoteView::connectShortcutLabel() const
{
    const std::optional<KeyBinding> binding = m_keys.binding(AppAction::remoteConnect);
    if (!binding)
        return std::nullopt;
    return binding->label(m_layoutLabels.labels().keys);
}

// The size the device reports is preferred; without device info the framebuffer's current size
// stands in.
std::optional<QSizeF> RemoteView::screenPixels() const
{
    if (const std::optional<M8DeviceInfo> &info = m_remote.info())
        return QSizeF(info->width, info->height);
    const M8Framebuffer::State state = m_remote.framebuffer()->state();
    return QSizeF(state.width, state.height);
}

// The focus goes to this view, not to m_glass; holdsKeys accepts either. The NoFocus policy keeps
// out clicks and Tab but not setFocus. The update is called by hand because Qt sends no focus
// event when the view already has the focus.
void RemoteView::focusGlass()
{
    setFocus(Qt::OtherFocusReason);
    updateKeysToM8();
}

void RemoteView::refresh()
{
    const bool live = m_remote.state().kind == M8RemoteState::Kind::live;
    m_monitor->setPixels(screenPixels());
    m_monitor->setOn(live);
    updateKeysToM8();
    m_monitor->setInviting(m_glassHovered && live && !m_keysToM8);
    refreshGlass();
}

void RemoteView::refreshGlass()
{
    m_glass->refresh(connectShortcutLabel());
}

bool RemoteView::windowTakesKeys() const
{
    const QWidget *host = window();
    if (!host->isActiveWindow())
        return false;
    // A modal widget elsewhere takes the keys away, but a view that itself lives in the modal
    // window keeps them. m_sheetOpen covers the time between WindowBlocked and WindowUnblocked.
    const QWidget *modal = QApplication::activeModalWidget();
    return !m_sheetOpen && (!modal || modal == host);
}

bool RemoteView::holdsKeys() const
{
    return hasFocus() || m_glass->hasFocus();
}

void RemoteView::updateKeysToM8()
{
    const bool keysToM8 =
        windowTakesKeys() && holdsKeys() && m_remote.state().kind == M8RemoteState::Kind::live;
    // Held keys are released once, on the change to false: from then on routesKeys turns their
    // release events away, so the model would not learn that they went up.
    if (keysToM8 != m_keysToM8) {
        m_keysToM8 = keysToM8;
        if (!keysToM8) {
            m_keyFront.reset();
            m_remote.releaseAllKeys();
        }
    }
    m_monitor->setFocused(m_keysToM8);
    m_monitor->setInviting(m_glassHovered && m_remote.state().kind == M8RemoteState::Kind::live &&
                           !m_keysToM8);
    m_controls->setKeysToM8(m_keysToM8);
}

bool RemoteView::routesKeys(QObject *target) const
{
    // An application filter also sees key events sent to window objects that are not widgets; the
    // cast drops those, so that one press is not translated twice.
    auto *widget = qobject_cast<QWidget *>(target);
    return widget && widget->window() == window() && windowTakesKeys() && holdsKeys() &&
           m_remote.state().kind == M8RemoteState::Kind::live;
}

bool RemoteView::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == window() && (type == QEvent::WindowBlocked || type == QEvent::WindowUnblocked)) {
        m_sheetOpen = type == QEvent::WindowBlocked;
        updateKeysToM8();
        return false;
    }
    if (!isKeyEvent(type) && type != QEvent::ShortcutOverride)
        return false;
    if (!routesKeys(watched))
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (type == QEvent::ShortcutOverride) {
        // The M8's keys win over the app's shortcuts; chords with Ctrl or Super stay shortcuts.
        // Asked as the press it stands for: the front reads presses and releases only.
        const QKeyEvent press(QEvent::KeyPress, key->key(), key->modifiers(), key->nativeScanCode(),
                              key->nativeVirtualKey(), key->nativeModifiers(), key->text(),
                              key->isAutoRepeat());
        // Works on a copy of m_keyFront: the real press that follows an accepted override is
        // translated by the member itself, which must not have seen this key already.
        const std::optional<M8KeyEvent> translated = M8KeyEventFront(m_keyFront).translate(press);
        // Accepting the override makes Qt deliver an ordinary key press in place of the shortcut.
        // Bare modifier changes and keys that M8KeyMachine does not handle are left alone.
        if (translated && translated->kind != M8KeyEvent::Kind::flagsChanged &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) &&
            M8KeyMachine::handles(translated->keyCode)) {
            event->accept();
            return true;
        }
        return false;
    }
    // Here the member itself translates, so its state moves on with the routed presses and
    // releases until a reset.
    const std::optional<M8KeyEvent> translated = m_keyFront.translate(*key);
    if (!translated || m_remote.handleKey(*translated))
        return false;
    event->accept();
    return true;
}

void RemoteView::installKeyMonitor()
{
    // A second show without a hide between must not count the view twice.
    if (m_keyMonitor)
        return;
    qApp->installEventFilter(this);
    m_keyMonitor = true;
    ++g_keyMonitors;
}

void RemoteView::removeKeyMonitor()
{
    if (!m_keyMonitor)
        return;
    // A view that outlives the application has no filter left to remove.
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeEventFilter(this);
    m_keyMonitor = false;
    --g_keyMonitors;
}

void RemoteView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_background = m_remote.framebuffer()->state().background;
    m_monitor->setGlassFill(QColor::fromRgb(0xFF000000u | m_background));
    installKeyMonitor();
    refresh();
}

void RemoteView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    removeKeyMonitor();
    // With the filter gone no key release can arrive any more, so the keys are let go here.
    // updateKeysToM8 would do it only if m_keysToM8 were still true.
    m_keyFront.reset();
    m_remote.releaseAllKeys();
    updateKeysToM8();
}

void RemoteView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    updateKeysToM8();
}

void RemoteView::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    updateKeysToM8();
}

void RemoteView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // windowTakesKeys depends on the window being active, so activation can start or stop the keys
    // without any focus change.
    if (event->type() == QEvent::ActivationChange)
        updateKeysToM8();
}

void RemoteView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::current().m8Palette().bg0);
}

} // namespace quillo
