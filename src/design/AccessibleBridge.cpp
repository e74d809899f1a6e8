#include "design/AccessibleBridge.h"

#include "design/Log.h"

#include <QWidget>

#include <mutex>

namespace quillo {

namespace {

// The kinds a screen reader speaks as they appear.
bool toldAsItAppears(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Window:
    case QAccessible::Dialog:
    case QAccessible::AlertMessage:
    case QAccessible::Notification:
    case QAccessible::PopupMenu:
    case QAccessible::ToolTip:
    case QAccessible::StatusBar:
    case QAccessible::Animation:
        return true;
    default:
        return false;
    }
}

void filter(QAccessibleEvent *event)
{
    if (!accessibleShowFilterPasses(event))
        return;
    // Qt's own way to the platform's bridge, with the filter out of it for the while.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(filter);
}

QtMessageHandler previousHandler = nullptr;

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg &&
        message.startsWith(QLatin1String("QSpiApplication::keyEventError"))) {
        qCDebug(lcDesign) << "A screen reader did not answer a key in time; the key went on:"
                          << message;
        return;
    }
    previousHandler(type, context, message);
}

} // namespace

bool accessibleShowFilterPasses(QAccessibleEvent *event)
{
    switch (event->type()) {
    case QAccessible::TableModelChanged:
        // Qt brings the table's elements up to date before it asks here, and its bridge sends
        // nothing for it: passed on, they would be brought up to date twice.
        return false;
    case QAccessible::ObjectShow:
    case QAccessible::ObjectHide: {
        QAccessibleInterface *element = event->accessibleInterface();
        if (element == nullptr || !element->isValid())
            return false;
        const QObject *object = element->object();
        return toldAsItAppears(element->role()) ||
               (object != nullptr && object->isWidgetType() &&
                static_cast<const QWidget *>(object)->isWindow());
    }
    default:
        return true;
    }
}

void installAccessibleBridgeFilters()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        QAccessible::installUpdateHandler(filter);
        previousHandler = qInstallMessageHandler(handleMessage);
    });
}

} // namespace quillo
