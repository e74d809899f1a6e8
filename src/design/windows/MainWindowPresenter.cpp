#include "design/windows/MainWindowPresenter.h"

#include <QEvent>
#include <QPointer>
#include <QSettings>
#include <QWidget>

namespace quillo::MainWindowPresenter {

namespace {

QPointer<QWidget> &remembered()
{
    static QPointer<QWidget> window;
    return window;
}

bool &savingEnabled()
{
    static bool enabled = true;
    return enabled;
}

// Saves the frame of the window it watches after each move and resize. A child of that window.
class FrameTracker : public QObject
{
public:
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
        return false;
    }

private:
    QWidget &m_window;
    QSettings &m_defaults;
};

QList<QPointer<QWidget>> &companions()
{
    static QList<QPointer<QWidget>> windows;
    return windows;
}

} // namespace

QWidget *mainWindow()
{
    return remembered().data();
}

void setMainWindow(QWidget *window)
{
    remembered() = window;
}

bool frameSavingEnabled()
{
    return savingEnabled();
}

void setFrameSavingEnabled(bool enabled)
{
    savingEnabled() = enabled;
}

QString frameString(const QWidget &window)
{
    return QString::fromLatin1(window.saveGeometry().toBase64());
}

void saveFrame(const QWidget &window, QSettings &defaults)
{
    if (savingEnabled())
        defaults.setValue(QLatin1String(kFrameKey), frameString(window));
}

void trackFrame(QWidget &window, QSettings &defaults)
{
    new FrameTracker(window, defaults);
}

void registerCompanionWindow(QWidget *window)
{
    unregisterCompanionWindow(window);
    if (window)
        companions().append(window);
}

void unregisterCompanionWindow(QWidget *window)
{
    companions().removeIf([window](const QPointer<QWidget> &entry) {
        return entry.isNull() || entry.data() == window;
    });
}

QList<QWidget *> companionWindows()
{
    QList<QWidget *> windows;
    for (const QPointer<QWidget> &entry : std::as_const(companions()))
        if (entry)
            windows.append(entry.data());
    return windows;
}

void showMainWindow()
{
    if (QWidget *window = mainWindow()) {
        window->showNormal();
        window->raise();
        window->activateWindow();
    }
}

void toggleMainWindow()
{
    QWidget *window = mainWindow();
    if (window && window->isVisible() && window->isActiveWindow())
        window->hide();
    else
        showMainWindow();
}

} // namespace quillo::MainWindowPresenter
