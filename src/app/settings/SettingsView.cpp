#include "app/settings/SettingsView.h"

#include "app/settings/ShortcutsDisclosure.h"
#include "app/settings/ShortcutsSettingsView.h"
#include "design/Theme.h"
#include "keys/KeyboardLayoutLabels.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quillo {

SettingsView::SettingsView(AppSettings &settings, UpdaterController &updater,
                           OperationLock &operationLock, KeyMapStore &keys, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_updater(updater), m_operationLock(operationLock),
      m_scroll(new QScrollArea(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin / 2, kMargin, 0);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_shortcuts = new ShortcutsSettingsView(m_scroll, keys, KeyboardLayoutLabels::shared(),
                                            ShortcutsDisclosure::shared());
    m_scroll->setWidget(m_shortcuts);
    // The scroll area fills its page with the system's window colour; the screen paints bg0.
    m_shortcuts->setAutoFillBackground(false);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_scroll);
    connect(&Theme::current(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void SettingsView::setMainMenu(QMenuBar *menuBar)
{
    m_shortcuts->setMainMenu(menuBar);
}

void SettingsView::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Theme::current().m8Palette().bg0);
}

} // namespace quillo
