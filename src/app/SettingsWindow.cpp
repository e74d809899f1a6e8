/*
 * Wraps one settings view, without margins, in a top-level window and sends Tab, Backtab and the
 * closing keys through KeyboardFocus. The constructor hands the view its models first and takes
 * the window's initial size from the view's hint last.
 */
#include "app/SettingsWindow.h"

#include "app/AppServices.h"
#include "app/settings/SettingsView.h"
#include "design/components/KeyboardFocus.h"

#include <QKeyEvent>
#include <QVBoxLayout>

namespace quillo {

SettingsWindow::SettingsWindow(AppServices &services, QMenuBar *mainMenu, QWidget *parent)
    : QWidget(parent, Qt::Window),
      m_view(new SettingsView(services.settings, services.updater, services.operationLock,
                              services.keyMap, this))
{
    KeyboardFocus::handBackOnHide(*this);
    m_view->setMIDIStore(&services.midiStore);
    m_view->setMIDIHub(services.midiHub);
    m_view->setShortcutsDisclosure(services.shortcutsDisclosure);
    setWindowTitle(QStringLiteral("Quillo Settings"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_view->setMainMenu(mainMenu);
    resize(m_view->sizeHint());
}

void SettingsWindow::present()
{
    // On a window that is already visible show() changes nothing, so raise() and activateWindow()
    // are what bring it forward on a repeated call.
    show();
    raise();
    activateWindow();
}

bool SettingsWindow::focusNextPrevChild(bool next)
{
    return KeyboardFocus::focusNext(*this, next);
}

void SettingsWindow::keyPressEvent(QKeyEvent *event)
{
    if (KeyboardFocus::closesWindow(*event)) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace quillo
