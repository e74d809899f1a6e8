/*
 * Shows one tool window per effect slot, holding either the plug-in's own X11 interface, embedded
 * through suil, or a GenericPluginView built from the same unit. Opening runs in two steps: the
 * interface is made at once, then a queued call installs it in a window and records it in m_slots,
 * which the other methods look up. Closing a window leads back into windowClosed(), which drops
 * the record and frees the interface before the window. While windows are open, a timer sends
 * changed control values to the embedded interfaces, and an application-wide event filter tracks
 * activation and picks out transport keys.
 */
#include "editor/ui/PluginEditorWindows.h"

#include "editor/ui/GenericPluginView.h"
#include "keys/KeyMapStore.h"
#include "platform/Lv2Host.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/ui/ui.h>
#include <suil/suil.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace quillo {

namespace {

// Reported to the interface as its update rate option; the real pace of idle() comes from
// kIdleIntervalMs.
constexpr float kUiUpdateRate = 30.0f;
// The container's size, which stands when the interface asks for none while it is being made.
constexpr int kDefaultUiWidth = 400;
constexpr int kDefaultUiHeight = 300;

// A plug-in window: tells its owner when it closes.
class PluginWindow : public QWidget
{
public:
    PluginWindow(QWidget *editor, std::function<void()> closed)
        : QWidget(editor, Qt::Tool), m_closed(std::move(closed))
    {
        // Closing only hides the window. windowClosed() deletes it later, after the interface
        // inside it has been freed.
        setAttribute(Qt::WA_DeleteOnClose, false);
    }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        event->accept();
        if (m_closed) {
            // Moved out before the call, so a second close event finds no callback and the slot is
            // reported closed once.
            auto closed = std::move(m_closed);
            m_closed = nullptr;
            closed();
        }
    }

private:
    std::function<void()> m_closed;
};

// Null gives false, so the result of QApplication::focusWidget() can be passed unchecked.
bool isTextEntry(const QWidget *widget)
{
    return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QTextEdit *>(widget) ||
           qobject_cast<const QPlainTextEdit *>(widget) ||
           qobject_cast<const QAbstractSpinBox *>(widget);
}

} // namespace

// A plug-in interface made through suil, with the features it was given and the values it last
// heard. Frees the interface before its container.
struct PluginEditorWindows::Embedded {
    PluginEditorWindows *owner = nullptr;
    int slot = -1;
    Lv2Plugin *unit = nullptr;
    QPointer<QWidget> container;
    SuilHost *host = nullptr;
    SuilInstance *instance = nullptr;
    const LV2UI_Idle_Interface *idle = nullptr;
    // Set by install(). Before that this object owns the container; afterwards the window does, as
    // the container's parent.
    bool installed = false;
    std::optional<QSizeF> requested;        // the last size the interface asked for
    std::vector<std::optional<float>> sent; // per port: the value last sent to the interface
    // The options hand out the addresses of these two rates, so they must live as long as the
    // interface.
    float sampleRate = 0;
    float updateRate = kUiUpdateRate;
    LV2UI_Resize resize{this, &Embedded::resizeRequested};
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature{LV2_URID__map, nullptr};
    LV2_Feature unmapFeature{LV2_URID__unmap, nullptr};
    LV2_Feature logFeature{LV2_LOG__log, nullptr};
    LV2_Feature parentFeature{LV2_UI__parent, nullptr};
    LV2_Feature resizeFeature{LV2_UI__resize, &resize};
    // Carries no data: it only announces that idle calls will be made. The function to call comes
    // from the interface's extension data.
    LV2_Feature idleFeature{LV2_UI__idleInterface, nullptr};
    LV2_Feature optionsFeature{LV2_OPTIONS__options, nullptr};
    std::vector<const LV2_Feature *> features;

    Embedded() = default;
    // The features and options point at members, and suil holds this object's address as its
    // controller, so it must stay where it was made.
    Embedded(const Embedded &) = delete;
    Embedded &operator=(const Embedded &) = delete;

    ~Embedded()
    {
        // The count drops only if an instance was made, matching the increment in makeEmbedded().
        // After a failed start just the host and the container are left to free.
        if (instance) {
            suil_instance_free(instance);
            if (owner)
                --owner->m_uiInstances;
        }
        if (host)
            suil_host_free(host);
        // Once installed, the container is deleted with its window; deleting it here as well would
        // take it out from under the layout.
        if (container && !installed)
            delete container.data();
    }

    static int resizeRequested(LV2UI_Feature_Handle handle, int width, int height)
    {
        auto *self = static_cast<Embedded *>(handle);
        self->requested = QSizeF(width, height);
        // A request can arrive while the interface is still being made, when there is no window
        // and slot is -1. It is then only stored, and install() takes it as the first size.
        if (self->installed)
            self->owner->followSize(self->slot, width, height);
        return 0;
    }

    static void portWrite(SuilController controller, std::uint32_t port, std::uint32_t size,
                          std::uint32_t protocol, const void *buffer)
    {
        auto *self = static_cast<Embedded *>(controller);
        // Protocol 0 means a plain float control value; anything else, such as atom messages, is
        // ignored.
        if (protocol != 0 || size != sizeof(float) || !buffer)
            return;
        float value = 0;
        std::memcpy(&value, buffer, sizeof value);
        // The sent list is not updated here, so a value changed by the interface is also sent back
        // to it on the next pass.
        self->unit->setControl(port, value);
    }

    static std::uint32_t portIndex(SuilController controller, const char *symbol)
    {
        auto *self = static_cast<Embedded *>(controller);
        for (const Lv2ControlPort &port : self->unit->controlPorts())
            if (port.symbol == symbol)
                return port.index;
        return LV2UI_INVALID_PORT_INDEX;
    }

    // Sends the control values that changed since the interface last heard them.
    void sendChangedValues()
    {
        for (const Lv2ControlPort &port : unit->controlPorts()) {
            // The list is indexed by port index, not by position among the controls. With controls
            // at ports 4 and 7 it grows to 5 and then 8 entries, and the entries between stay
            // empty.
            if (port.index >= sent.size())
                sent.resize(port.index + 1);
            const float value = unit->control(port.index);
            // An empty entry counts as changed, so the first pass sends every control.
            if (sent[port.index] && *sent[port.index] == value)
                continue;
            sent[port.index] = value;
            suil_instance_port_event(instance, port.index, sizeof value, 0, &value);
        }
    }
};

// Slots count from 0 but are shown from 1: slot 0 with "Reverb" gives "FX 1 · Reverb".
QString PluginEditorWindows::title(int slot, const QString &effectName)
{
    return QStringLiteral("FX %1 · %2").arg(slot + 1).arg(effectName);
}

PluginEditorWindows::PluginEditorWindows(QWidget *editor, const KeyMapStore &keys, QObject *parent)
    : QObject(parent), m_editor(editor), m_keys(keys), m_idle(new QTimer(this))
{
    // The timer is only set up here; install() starts it and windowClosed() stops it with the last
    // window.
    m_idle->setInterval(kIdleIntervalMs);
    connect(m_idle, &QTimer::timeout, this, &PluginEditorWindows::idle);
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            &PluginEditorWindows::applicationStateChanged);
}

PluginEditorWindows::~PluginEditorWindows()
{
    // Interfaces go before their windows; nobody is called back.
    if (m_filtering)
        qApp->removeEventFilter(this);
    for (auto &[slot, entry] : m_slots) {
        entry.ui.reset();
        delete entry.window.data();
    }
}

void PluginEditorWindows::setUnitSource(std::function<Lv2Plugin *(int)> source)
{
    m_unitSource = std::move(source);
}

void PluginEditorWindows::open(int slot)
{
    // Without a source, or without a plug-in in the slot, nothing opens.
    Lv2Plugin *unit = m_unitSource ? m_unitSource(slot) : nullptr;
    if (unit)
        open(slot, title(slot, QString::fromStdString(unit->name())), unit);
}

// The unit must stay alive until the slot's window is closed: the queued call, the timer and the
// interface's writes all use this pointer. closeAll() both closes the windows and cancels the
// queued opens.
void PluginEditorWindows::open(int slot, const QString &windowTitle, Lv2Plugin *unit)
{
    const auto found = m_slots.find(slot);
    if (found != m_slots.end()) {
        // An open slot is only brought forward; the title and unit passed in are not used.
        raise(found->second.window);
        return;
    }
    if (!unit)
        return;
    // The interface is made now and the window shown from the event loop: a second open of
    // the slot in between finds the window there and frees its own interface.
    std::shared_ptr<Embedded> ui = makeEmbedded(*unit);
    // closeAll() raises the counter. An open queued at generation 3 that runs when the counter is
    // 4 gives up.
    const int generation = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, slot, windowTitle, unit, ui, generation]() mutable {
            if (generation != m_generation || m_slots.contains(slot))
                return; // a racing open won, or the chain changed: `ui` goes here
            install(slot, windowTitle, *unit, std::move(ui));
        },
        Qt::QueuedConnection);
}

// Returns null whenever the plug-in's own interface cannot be embedded, which makes install() fall
// back to the generic view.
std::shared_ptr<PluginEditorWindows::Embedded> PluginEditorWindows::makeEmbedded(Lv2Plugin &unit)
{
    // Only on xcb is winId() an X11 window id, which an X11 interface needs as its parent.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    // The first X11 interface in the plug-in's list that suil supports wins; zero from
    // suil_ui_supported() means unsupported.
    const auto chosen =
        std::find_if(unit.uis().begin(), unit.uis().end(), [](const Lv2PluginUI &ui) {
            return ui.type == LV2_UI__X11UI &&
                   suil_ui_supported(LV2_UI__X11UI, ui.type.c_str()) > 0;
        });
    if (chosen == unit.uis().end())
        return nullptr;

    auto ui = std::make_shared<Embedded>();
    ui->owner = this;
    ui->unit = &unit;
    ui->container = new QWidget;
    // The container needs a native window of its own, since its id is handed to the interface
    // below.
    ui->container->setAttribute(Qt::WA_NativeWindow);
    ui->container->resize(kDefaultUiWidth, kDefaultUiHeight);
    LV2_URID_Map *map = Lv2Plugin::uridMap();
    ui->sampleRate = static_cast<float>(unit.sampleRate());
    const LV2_URID floatType = map->map(map->handle, LV2_ATOM__Float);
    // The all-zero entry ends the array. The values are passed by address, not copied into the
    // entries.
    ui->options = {
        {LV2_OPTIONS_INSTANCE, 0, map->map(map->handle, LV2_PARAMETERS__sampleRate), sizeof(float),
         floatType, &ui->sampleRate},
        {LV2_OPTIONS_INSTANCE, 0, map->map(map->handle, LV2_UI__updateRate), sizeof(float),
         floatType, &ui->updateRate},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    ui->mapFeature.data = map;
    ui->unmapFeature.data = Lv2Plugin::uridUnmap();
    ui->logFeature.data = Lv2Plugin::log();
    // The window id itself travels in the pointer field; it is not the address of an id.
    ui->parentFeature.data =
        std::bit_cast<void *>(static_cast<std::uintptr_t>(ui->container->winId()));
    ui->optionsFeature.data = ui->options.data();
    ui->features = {&ui->mapFeature,    &ui->unmapFeature, &ui->logFeature,     &ui->parentFeature,
                    &ui->resizeFeature, &ui->idleFeature,  &ui->optionsFeature, nullptr};
    ui->host = suil_host_new(&Embedded::portWrite, &Embedded::portIndex, nullptr, nullptr);
    // The interface may call back into portWrite(), portIndex() or resizeRequested() during this
    // call, so the unit and all features have to be set before it.
    ui->instance =
        suil_instance_new(ui->host, ui.get(), LV2_UI__X11UI, unit.uri().c_str(),
                          chosen->uri.c_str(), chosen->type.c_str(), chosen->bundlePath.c_str(),
                          chosen->binaryPath.c_str(), ui->features.data());
    if (!ui->instance)
        return nullptr; // the generic view instead
    ++m_uiInstances;
    // Null when the interface has no idle function; idle() then only sends it values.
    ui->idle = static_cast<const LV2UI_Idle_Interface *>(
        suil_instance_extension_data(ui->instance, LV2_UI__idleInterface));
    ui->sendChangedValues();
    return ui;
}

void PluginEditorWindows::install(int slot, const QString &windowTitle, Lv2Plugin &unit,
                                  std::shared_ptr<Embedded> ui)
{
    auto *window = new PluginWindow(m_editor, [this, slot] { windowClosed(slot); });
    window->setWindowTitle(windowTitle);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    QSize size;
    if (ui) {
        ui->slot = slot;
        // From here on the window owns the container, which addWidget() reparents.
        ui->installed = true;
        layout->addWidget(ui->container);
        size = ui->requested ? ui->requested->toSize() : ui->container->size();
        ui->container->show();
    } else {
        auto *view = new GenericPluginView(unit, window);
        layout->addWidget(view);
        size = view->sizeHint();
    }
    // Recorded before the window is shown, so that eventFilter() can match the activation to its
    // slot.
    m_slots[slot] = Slot{window, std::move(ui)};
    // A side below kSmallestSide is raised to it, whereas followSize() ignores such a request
    // altogether.
    window->setFixedSize(size.expandedTo(QSize(int(kSmallestSide), int(kSmallestSide))));
    if (!m_filtering) {
        qApp->installEventFilter(this);
        m_filtering = true;
    }
    if (!m_idle->isActive())
        m_idle->start();
    const QScreen *screen = m_editor ? m_editor->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        // Centred on the editor's screen: a 400 by 300 window in a 1920 by 1080 area at the origin
        // has its centre at 959, 539 and goes to 759, 389.
        window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
    }
    raise(window);
}

void PluginEditorWindows::raise(QWidget *window)
{
    if (!window)
        return;
    window->show();
    window->raise();
    window->activateWindow();
}

void PluginEditorWindows::windowClosed(int slot)
{
    const auto found = m_slots.find(slot);
    if (found == m_slots.end())
        return;
    // Taken out of the map first, so a resize request made while the interface is being freed no
    // longer finds the slot.
    Slot entry = std::move(found->second);
    m_slots.erase(found);
    std::erase(m_activation, slot);
    entry.ui.reset(); // the interface before its window
    // This runs inside the window's own close event, so the window must outlive the call.
    if (entry.window)
        entry.window->deleteLater();
    if (m_slots.empty()) {
        m_idle->stop();
        if (m_filtering) {
            qApp->removeEventFilter(this);
            m_filtering = false;
        }
    }
    // Called last, when the lookups no longer report the slot.
    if (onClose)
        onClose();
}

void PluginEditorWindows::closeAll()
{
    ++m_generation; // opens still on their way are dropped
    // Closing a window erases its entry from m_slots, so the loop runs over a copy. The guarded
    // pointers turn null if a window goes away meanwhile.
    std::vector<QPointer<QWidget>> windows;
    for (const auto &[slot, entry] : m_slots)
        windows.push_back(entry.window);
    for (const QPointer<QWidget> &window : windows)
        if (window)
            window->close();
}

void PluginEditorWindows::followSize(int slot, double width, double height)
{
    const auto found = m_slots.find(slot);
    if (found == m_slots.end() || !found->second.window)
        return;
    if (width < kSmallestSide || height < kSmallestSide)
        return;
    QWidget *window = found->second.window;
    // Differences within the tolerance on both sides leave the window alone.
    if (std::abs(window->width() - width) <= kSizeTolerance &&
        std::abs(window->height() - height) <= kSizeTolerance)
        return;
    const QPoint topLeft = window->pos();
    // Rounded rather than cut: 639.6 becomes 640.
    window->setFixedSize(static_cast<int>(std::lround(width)),
                         static_cast<int>(std::lround(height)));
    // Keeps the top left corner in place if the resize shifted the window.
    window->move(topLeft);
}

void PluginEditorWindows::idle()
{
    // Windows are closed after the loop, because closing erases from the map being walked.
    std::vector<int> finished;
    for (auto &[slot, entry] : m_slots) {
        if (!entry.ui)
            continue;
        entry.ui->sendChangedValues();
        // A non-zero result means the interface has ended. It is passed the plug-in's own handle,
        // not suil's instance.
        if (entry.ui->idle && entry.ui->idle->idle(suil_instance_get_handle(entry.ui->instance)))
            finished.push_back(slot);
    }
    for (const int slot : finished) {
        // Looked up again, since an earlier close may have run onClose and changed the map.
        const auto found = m_slots.find(slot);
        if (found != m_slots.end() && found->second.window)
            found->second.window->close();
    }
}

void PluginEditorWindows::applicationStateChanged(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive) {
        // Only windows hidden below come back. One closed in the meantime may still await
        // deletion, so the slot check keeps it from reappearing.
        for (const QPointer<QWidget> &window : m_hiddenWhileInactive)
            if (window && slotOf(window))
                window->show();
        m_hiddenWhileInactive.clear();
        return;
    }
    for (const auto &[slot, entry] : m_slots) {
        // Windows already hidden are skipped, so a second inactive state adds no duplicates.
        if (entry.window && entry.window->isVisible()) {
            entry.window->hide();
            m_hiddenWhileInactive.push_back(entry.window);
        }
    }
}

// Matches top-level plug-in windows only; a child widget or null gives nothing.
std::optional<int> PluginEditorWindows::slotOf(const QWidget *window) const
{
    for (const auto &[slot, entry] : m_slots)
        if (window && entry.window == window)
            return slot;
    return std::nullopt;
}

std::optional<int> PluginEditorWindows::keySlot() const
{
    return slotOf(QApplication::activeWindow());
}

std::optional<int> PluginEditorWindows::frontSlot() const
{
    // The newest activation is at the back. Activating 0, 2 and 0 again leaves 2, 0, so slot 0 is
    // in front; once it closes, slot 2 is.
    for (auto slot = m_activation.rbegin(); slot != m_activation.rend(); ++slot)
        if (m_slots.contains(*slot))
            return *slot;
    if (m_slots.empty())
        return std::nullopt;
    return m_slots.begin()->first; // open but never activated
}

QWidget *PluginEditorWindows::window(int slot) const
{
    const auto found = m_slots.find(slot);
    return found == m_slots.end() ? nullptr : found->second.window.data();
}

// False both for a closed slot and for one showing the generic view.
bool PluginEditorWindows::embedded(int slot) const
{
    const auto found = m_slots.find(slot);
    return found != m_slots.end() && found->second.ui != nullptr;
}

int PluginEditorWindows::uiInstances() const
{
    // Includes interfaces already made whose windows still wait in the event loop.
    return m_uiInstances;
}

std::optional<PluginEditorWindows::TransportKey>
PluginEditorWindows::transportKey(const QKeyEvent &event, const KeyMapStore &keys)
{
    const std::optional<AppAction> action =
        KeyMapStore::pluginWindowActionForKey(KeyMapStore::keyPress(event), keys.effectiveKeys());
    // The result follows the mapped action, not the key pressed: whichever key is bound to
    // playStop gives TransportKey::space.
    if (action == AppAction::playStop)
        return TransportKey::space;
    if (action == AppAction::playResult)
        return TransportKey::return_;
    return std::nullopt;
}

bool PluginEditorWindows::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sits on the application and sees events of other objects too; this check is what
    // permits the cast below.
    if (!watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (event->type() == QEvent::WindowActivate) {
        if (const std::optional<int> slot = slotOf(widget)) {
            // Removed before being added at the back, so each slot is listed once, in order of
            // last activation.
            std::erase(m_activation, *slot);
            m_activation.push_back(*slot);
        }
        return false;
    }
    if (event->type() != QEvent::KeyPress || !slotOf(widget->window()))
        return false;
    // A key passed on reaches the parents too: ask only at its first receiver.
    const QWidget *focus = QApplication::focusWidget();
    // With no focus widget the window itself counts as first receiver. Text fields and spin boxes
    // keep their keys for typing.
    if (widget != (focus ? focus : widget->window()) || isTextEntry(focus))
        return false;
    const std::optional<TransportKey> key = transportKey(*static_cast<QKeyEvent *>(event), m_keys);
    // The key is swallowed only if the handler reports it used; otherwise it goes on to the
    // plug-in window.
    return key && onTransportKey && onTransportKey(*key);
}

} // namespace quillo
