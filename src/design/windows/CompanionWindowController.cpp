/*
 * Keeps at most one live window per controller: showThemed() builds it on demand and puts the
 * content in its layout, and a close event comes back through windowWillClose(), which forgets the
 * window so that the next show builds another. The teardown callback belongs to the content shown
 * now and runs when that content is replaced or the window closes. Window and content are held by
 * QPointer, so a widget destroyed elsewhere reads as null here.
 */
#include "design/windows/CompanionWindowController.h"

#include "core/AppSettings.h"
#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/windows/MainWindowPresenter.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QScreen>
#include <QSettings>
#include <QVBoxLayout>

namespace quillo {

namespace {

// A companion window: reports its close to its controller and saves its frame after each move
// and resize.
class CompanionWindow : public QWidget
{
public:
    CompanionWindow(CompanionWindowController &controller, QSettings &defaults, QString frameKey)
        : m_controller(controller), m_defaults(defaults), m_frameKey(std::move(frameKey))
    {
        // The controller deletes the window itself in windowWillClose(), so closing alone must
        // not.
        setAttribute(Qt::WA_DeleteOnClose, false);
    }

    // Off until buildWindow() has restored or chosen the frame, so move and resize events during
    // that work are not stored.
    void startSavingFrame() { m_saving = true; }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        event->accept();
        m_controller.windowWillClose(this);
    }

    bool event(QEvent *event) override
    {
        if (m_saving && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
            m_defaults.setValue(m_frameKey, MainWindowPresenter::frameString(*this));
        return QWidget::event(event);
    }

private:
    CompanionWindowController &m_controller;
    QSettings &m_defaults;
    QString m_frameKey;
    bool m_saving = false;
};

} // namespace

CompanionWindowController::CompanionWindowController(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options))
{
    connect(&Theme::current(), &Theme::changed, this, &CompanionWindowController::applyTheme);
}

CompanionWindowController::~CompanionWindowController()
{
    if (m_window) {
        MainWindowPresenter::unregisterCompanionWindow(m_window);
        // A shared controller can outlive the application; its widgets are gone with it then.
        if (QCoreApplication::instance())
            delete m_window;
    }
}

void CompanionWindowController::showThemed(QWidget *content, const QString &title,
                                           AppSettings &settings, std::function<void()> teardown)
{
    // Runs even when the same content is shown again, because each call brings its own teardown.
    if (m_teardown)
        m_teardown();
    m_teardown = std::move(teardown);
    QWidget *window = m_window ? m_window.data() : buildWindow(settings);
    if (m_content && m_content != content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = content;
    if (content) {
        content->setParent(window);
        window->layout()->addWidget(content);
        // Changing a widget's parent hides it, so it has to be shown again explicitly.
        content->show();
    }
    window->setWindowTitle(title);
    applyTheme();
    // Asked before show(), after which a new window could not be told from one already open.
    if (window->isVisible())
        KeyboardFocus::openedAgain(*window);
    window->show();
    window->raise();
    window->activateWindow();
}

QWidget *CompanionWindowController::buildWindow(AppSettings &settings)
{
    QSettings &defaults = settings.defaults();
    auto *window = new CompanionWindow(*this, defaults, m_options.frameAutosaveName);
    KeyboardFocus::handBackOnHide(*window);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    window->setMinimumSize(m_options.minSize);
    window->setAutoFillBackground(true);
    const QByteArray saved =
        QByteArray::fromBase64(defaults.value(m_options.frameAutosaveName).toString().toLatin1());
    // A missing key gives an empty array and a damaged value fails to restore; both fall back to
    // the default size, centred. An 800x600 window on a 1920x1080 screen at the origin lands at
    // (560, 240).
    if (saved.isEmpty() || !window->restoreGeometry(saved)) {
        window->resize(m_options.contentSize);
        if (const QScreen *screen = window->screen()) {
            QRect frame(QPoint(), m_options.contentSize);
            frame.moveCenter(screen->availableGeometry().center());
            window->move(frame.topLeft());
        }
    }
    window->startSavingFrame();
    m_window = window;
    MainWindowPresenter::registerCompanionWindow(window);
    return window;
}

void CompanionWindowController::applyTheme()
{
    if (!m_window)
        return;
    QPalette colours = m_window->palette();
    colours.setColor(QPalette::Window, Theme::current().m8Palette().bg0);
    m_window->setPalette(colours);
}

void CompanionWindowController::windowWillClose(QWidget *closing)
{
    if (!closing || closing != m_window)
        return;
    // Emptied before the call, so a teardown that leads back here cannot run twice.
    if (auto teardown = std::exchange(m_teardown, {}))
        teardown();
    MainWindowPresenter::unregisterCompanionWindow(closing);
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = nullptr;
    // Deletion is deferred because the window's own closeEvent() is still running; clearing the
    // pointer now makes a show before then build a fresh window.
    m_window = nullptr;
    closing->deleteLater();
}

} // namespace quillo
