#include "design/AccessibleBridge.h"

#include "design/Log.h"

#include <QHash>
#include <QSet>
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

// The last name and description passed for each element: a change to the same text again stays
// back (a view that names its controls on every refresh would flood the reader).
class ToldTexts
{
public:
    bool isNew(QAccessibleEvent *event, QAccessible::Text kind, QAccessibleInterface *element)
    {
        QObject *object = event->object();
        if (object == nullptr)
            return true;
        if (!m_watched.contains(object)) {
            m_watched.insert(object);
            QObject::connect(object, &QObject::destroyed, &m_forgetting,
                             [this, object] { forget(object); });
        }
        const Key key{object, event->child(), kind};
        const QString text = element->text(kind);
        const auto told = m_texts.constFind(key);
        if (told != m_texts.constEnd() && *told == text)
            return false;
        m_texts.insert(key, text);
        return true;
    }

private:
    struct Key {
        QObject *object;
        int child;
        QAccessible::Text kind;
        bool operator==(const Key &) const = default;
        friend size_t qHash(const Key &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.object, key.child, int(key.kind));
        }
    };

    void forget(QObject *object)
    {
        m_watched.remove(object);
        m_texts.removeIf([object](const auto &told) { return told.key().object == object; });
    }

    QObject m_forgetting;
    QSet<QObject *> m_watched;
    QHash<Key, QString> m_texts;
};

ToldTexts &toldTexts()
{
    static ToldTexts texts;
    return texts;
}

// Whether `object` is a widget made and not shown yet, or inside one (a window before it first
// shows, a row added to a shown list until its show comes): no reader has met it, and one reads
// it whole once it shows. A widget shown once, or hidden on purpose, is met.
bool notShownYet(const QObject *object)
{
    if (object == nullptr || !object->isWidgetType())
        return false;
    for (auto *widget = static_cast<const QWidget *>(object); widget != nullptr;
         widget = widget->parentWidget())
        if (widget->isHidden() && !widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
            return true;
    return false;
}

void filter(QAccessibleEvent *event)
{
    if (!accessibleBridgePasses(event))
        return;
    // Qt's own way to the platform's bridge, with the filter out of it for the while.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(filter);
}

// Qt's warnings of a screen reader late or gone, each by the start of Qt's exact text, with why
// it is no fault of ours. Qt's bridge gives a key up after 0.1 s and passes it on itself.
struct ReaderWarning {
    QLatin1StringView start;
    const char *reason;
};

constexpr ReaderWarning kReaderWarnings[] = {
    // The call that asks the reader about a key failed: no answer in 0.1 s, or the reader's
    // registry left the bus. Qt passed every queued key on.
    {QLatin1StringView("QSpiApplication::keyEventError "),
     "A screen reader did not answer a key in time, or is gone; the key went on:"},
    // The answer to a key came after the failed call above had passed the queued keys on.
    {QLatin1StringView("QSpiApplication::notifyKeyboardListenerCallback with no queued key called"),
     "A screen reader answered a key after Qt had passed it on:"},
};

QtMessageHandler previousHandler = nullptr;

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg) {
        for (const ReaderWarning &warning : kReaderWarnings) {
            if (!message.startsWith(warning.start))
                continue;
            // Passed on by hand: Qt prints a message logged inside a handler bare, past every
            // handler and the message pattern.
            if (lcDesign().isDebugEnabled()) {
                const QMessageLogContext design(context.file, context.line, context.function,
                                                lcDesign().categoryName());
                previousHandler(QtDebugMsg, design,
                                QLatin1StringView(warning.reason) + u' ' + message);
            }
            return;
        }
    }
    previousHandler(type, context, message);
}

} // namespace

bool accessibleBridgePasses(QAccessibleEvent *event)
{
    switch (event->type()) {
    case QAccessible::NameChanged:
    case QAccessible::DescriptionChanged: {
        QAccessibleInterface *element = event->accessibleInterface();
        if (element == nullptr || !element->isValid())
            return false;
        // Kept while it stays back too: the text is the one a reader meets as the control shows.
        const bool isNew =
            toldTexts().isNew(event,
                              event->type() == QAccessible::NameChanged ? QAccessible::Name
                                                                        : QAccessible::Description,
                              element);
        return isNew && !notShownYet(event->object());
    }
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
