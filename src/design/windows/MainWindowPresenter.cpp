/*
 * Holds the application-wide state of the main window: which widget it is, its saved frame, the
 * open companion windows and those hidden together with it. toggleMainWindow() records and hides
 * the visible companions before the main window, and showMainWindow() brings the recorded ones
 * back and empties the record. Windows are held by QPointer and not owned, so destroyed ones drop
 * out of the lists handed to callers. The state is plain statics without locking, for the GUI
 * thread.
 */
#include "design/windows/MainWindowPresenter.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace quillo::MainWindowPresenter {

namespace {

QPointer<QWidget> &remembered()
{
    static QPointer<QWidget> window;
    return window;
}

// Read by saveFrame() alone: switching it off stops the tracker's writes but not the restoring of
// a saved frame.
bool &savingEnabled()
{
    static bool enabled = true;
    return enabled;
}

// Saves the frame of the window it watches after each move and resize. A child of that window.
class FrameTracker : public QObject
{
public:
    // Being the window's child, the tracker goes when the window does; `defaults` is kept by
    // reference and must outlive it.
    FrameTracker(QWidget &window, QSettings &defaults)
        : QObject(&window), m_window(window), m_defaults(defaults)
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &m_window &&
            (event->type() == QEvent::Move || event->type() == QEvent::Resize))
            saveFrame(m_window, m_defaults);
        // The tracker only observes; returning true would keep the event from the window.
        return false;
    }

private:
    QWidget &m_window;
    QSettings &m_defaults;
};

// Never destroyed: shared window controllers unregister from their destructors at exit, which
// can run after a list made later than them would be gone.
QList<QPointer<QWidget>> &companions()
{
    static auto *windows = new QList<QPointer<QWidget>>;
    return *windows;
}

QList<QPointer<QWidget>> &hiddenCompanions()
{
    static auto *windows = new QList<QPointer<QWidget>>;
    return *windows;
}

std::function<void()> &hiddenHook()
{
    static std::function<void()> hook;
    return hook;
}

QList<QWidget *> alive(const QList<QPointer<QWidget>> &entries)
{
    QList<QWidget *> windows;
    for (const QPointer<QWidget> &entry : entries)
        if (entry)
            windows.append(entry.data());
    return windows;
}

} // namespace

// Climbs from the active window through the windows of its parents, so a dialog opened over
// `window` still counts as `window` being in front. A companion has no parent when its controller
// builds it, so an active companion does not count.
bool isInFront(const QWidget &window)
{
    if (!window.isVisible() || window.isMinimized())
        return false;
    for (QWidget *active = QApplication::activeWindow(); active;
         active = active->parentWidget() ? active->parentWidget()->window() : nullptr)
        if (active == &window)
            return true;
    return false;
}

QWidget *mainWindow()
{
    return remembered().data();
}

void setMainWindow(QWidget *window)
{
    remembered() = window;
}

QWidget *windowInFront()
{
    QWidget *active = QApplication::activeWindow();
    // A popup closes (and deletes what it holds) once another window takes the focus: the
    // question opens over the window under it. A window standing in for one stays under it.
    while (active && active->windowType() == Qt::Popup)
        active = active->parentWidget() ? active->parentWidget()->window() : nullptr;
    // With no active window, or a popup without a parent, the main window stands in, which may
    // itself be null.
    return active ? active : mainWindow();
}

bool frameSavingEnabled()
{
    return savingEnabled();
}

void setFrameSavingEnabled(bool enabled)
{
    savingEnabled() = enabled;
}

// Base64 turns the binary geometry into plain text for the settings; readers decode it before
// restoreGeometry().
QString frameString(const QWidget &window)
{
    return QString::fromLatin1(window.saveGeometry().toBase64());
}

void saveFrame(const QWidget &window, QSettings &defaults)
{
    if (savingEnabled())
        defaults.setValue(QLatin1String(kFrameKey), frameString(window));
}

// `scale` is used directly as the table index, so the rows must follow the order of the enum's
// values. The first row's 595 is lifted to 600 and 647.5 rounds to 648. The screen limit comes
// last and can go below 600: 1356x875 on a 1280x720 area becomes 1280x720.
QSize defaultContentSize(M8Theme::TypeScale scale, const std::optional<QRect> &screen)
{
    struct Entry {
        int width;
        double height;
    };
    static constexpr Entry kTable[] = {
        {960, 595}, {1004, 647.5}, {1085, 700}, {1194, 770}, {1356, 875}};
    const Entry entry = kTable[static_cast<int>(scale)];
    QSize size(entry.width, std::max(600, static_cast<int>(std::round(entry.height))));
    if (screen && screen->width() > 0 && screen->height() > 0)
        size = size.boundedTo(screen->size());
    return size;
}

void restoreAndTrackFrame(QWidget &window, QSettings &defaults, M8Theme::TypeScale scale)
{
    const QByteArray saved =
        QByteArray::fromBase64(defaults.value(QLatin1String(kFrameKey)).toString().toLatin1());
    if (saved.isEmpty() || !window.restoreGeometry(saved)) {
        const QScreen *screen = window.screen() ? window.screen() : QApplication::primaryScreen();
        const std::optional<QRect> available =
            screen ? std::optional(screen->availableGeometry()) : std::nullopt;
        window.resize(defaultContentSize(scale, available));
        // Uses the size just set, so it must follow resize(). A 960x600 window on a 1920x1080 area
        // at the origin moves to (480, 240).
        if (available)
            window.move(available->center() - window.rect().center());
    }
    // Comes last, so the placing above is not watched by the tracker.
    trackFrame(window, defaults);
}

// Each call adds another tracker, so one call per window is enough.
void trackFrame(QWidget &window, QSettings &defaults)
{
    new FrameTracker(window, defaults);
}

// Registering again moves the window to the end instead of listing it twice; null only clears out
// dead entries.
void registerCompanionWindow(QWidget *window)
{
    companions().removeIf([window](const QPointer<QWidget> &entry) {
        return entry.isNull() || entry.data() == window;
    });
    if (window)
        companions().append(window);
}

void unregisterCompanionWindow(QWidget *window)
{
    const auto deadOrSame = [window](const QPointer<QWidget> &entry) {
        return entry.isNull() || entry.data() == window;
    };
    companions().removeIf(deadOrSame);
    // Also taken off the hidden list, or the next showMainWindow() would bring a closing window
    // back.
    hiddenCompanions().removeIf(deadOrSame);
}

QList<QWidget *> companionWindows()
{
    return alive(companions());
}

QList<QWidget *> hiddenWithMainWindow()
{
    return alive(hiddenCompanions());
}

void setOnMainWindowHidden(std::function<void()> hook)
{
    hiddenHook() = std::move(hook);
}

void runOnMainWindowHidden()
{
    // A copy: the hook may replace itself.
    if (const std::function<void()> hook = hiddenHook())
        hook();
}

void showMainWindow()
{
    // Without a main window this returns early and the hidden companions stay recorded.
    QWidget *window = mainWindow();
    if (!window)
        return;
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
    // After the main window is raised, so that the companions come to lie above it.
    for (QWidget *companion : alive(hiddenCompanions())) {
        companion->show();
        companion->raise();
    }
    hiddenCompanions().clear();
}

void hideMainWindow()
{
    if (QWidget *window = mainWindow()) {
        // Runs while the window is still visible, so the hook can look at it as the user left it.
        runOnMainWindowHidden();
        window->hide();
    }
}

void toggleMainWindow()
{
    QWidget *window = mainWindow();
    // A main window that is visible but behind another is brought forward, not hidden.
    if (!window || !isInFront(*window)) {
        showMainWindow();
        return;
    }
    // Gathered before anything is hidden, since visibility is the test. Companions that were
    // minimized or hidden already are left out and do not reappear with the main window.
    QList<QPointer<QWidget>> hidden;
    for (QWidget *companion : alive(companions()))
        if (companion->isVisible() && !companion->isMinimized())
            hidden.append(companion);
    hiddenCompanions() = hidden;
    for (const QPointer<QWidget> &companion : std::as_const(hidden))
        companion->hide();
    hideMainWindow();
}

} // namespace quillo::MainWindowPresenter
