#pragma once

#include "design/AccessibleBridge.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QStringList>
#include <QWidget>

namespace quillo::test {

// The lines told to assistive technology as they appear, while this lives: the name of each
// notification, at the moment it shows, whose show the application's bridge filter lets through
// (Qt tells its bridge of every widget's show as the widget gets its show event; a test has no
// bridge to listen to). GUI thread.
class AnnouncedLines : public QObject
{
public:
    AnnouncedLines() { QCoreApplication::instance()->installEventFilter(this); }
    ~AnnouncedLines() override { QCoreApplication::instance()->removeEventFilter(this); }

    // The lines told since the last call.
    QStringList take() { return std::exchange(m_told, {}); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        QAccessibleEvent shown(watched, QAccessible::ObjectShow);
        QAccessibleInterface *element = QAccessible::queryAccessibleInterface(watched);
        if (element && element->role() == QAccessible::Notification &&
            accessibleBridgePasses(&shown))
            m_told << element->text(QAccessible::Name);
        return false;
    }

private:
    QStringList m_told;
};

} // namespace quillo::test
