#include "design/AccessibleBridge.h"

#include "design/Log.h"
#include "design/M8Accessible.h"
#include "design/components/KeyboardFocus.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <mutex>
#include <utility>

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

// The widgets that tell their focus as a child's (tellFocusOnChild): Qt's own focus event of
// the widget stays back, and once the widget has taken the focus its child's is told, unless a
// child's was told meanwhile (a list that made its row current as it took the focus).
class FocusChildren : public QObject
{
public:
    void add(QWidget &widget, std::function<int()> child)
    {
        if (!m_children.contains(&widget)) {
            widget.installEventFilter(this);
            connect(
                &widget, &QObject::destroyed, this,
                [this, object = static_cast<QObject *>(&widget)] { m_children.remove(object); });
        }
        m_children.insert(&widget, {std::move(child), false});
    }

    int childOf(QObject *object) const
    {
        const auto found = m_children.constFind(object);
        return found == m_children.constEnd() ? -1 : found->child();
    }

    // A focus event passing on to Qt's bridge.
    void heard(const QAccessibleEvent &event)
    {
        if (event.child() < 0)
            return;
        if (const auto found = m_children.find(event.object()); found != m_children.end())
            found->told = true;
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const auto found = m_children.find(watched);
        if (event->type() != QEvent::FocusIn || found == m_children.end())
            return false;
        found->told = false;
        // Once the widget has made its current child as it takes the focus.
        auto *widget = static_cast<QWidget *>(watched);
        QTimer::singleShot(0, widget, [this, widget] {
            const auto entry = m_children.constFind(widget);
            if (entry == m_children.constEnd() || entry->told || !widget->hasFocus())
                return;
            const int child = entry->child();
            if (child < 0)
                return;
            QAccessibleEvent onChild(widget, QAccessible::Focus);
            onChild.setChild(child);
            M8Accessible::tell(onChild);
        });
        return false;
    }

private:
    struct Entry {
        std::function<int()> child;
        bool told; // a child's focus since the widget took the focus
    };
    QHash<QObject *, Entry> m_children;
};

FocusChildren &focusChildren()
{
    static FocusChildren children;
    return children;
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

void filter(QAccessibleEvent *event);

// Qt's own way to the platform's bridge, with the filter out of it for the while.
void passOn(QAccessibleEvent &event)
{
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(&event);
    QAccessible::installUpdateHandler(filter);
}

SettledFocus &settledFocus()
{
    static SettledFocus settled(passOn);
    return settled;
}

void filter(QAccessibleEvent *event)
{
    if (!accessibleBridgePasses(event))
        return;
    if (event->type() == QAccessible::Focus) {
        focusChildren().heard(*event);
        settledFocus().hold(*event);
        return;
    }
    settledFocus().pass(*event);
}

// A widget inside an item view that the view does not list among its elements (its viewport,
// its scroll bars and their containers, a widget placed over its rows): Qt's table and tree know
// only their cells and headers, and a reader told of one of these fails to find it among them.
// A window the view opened (its menu) is no part of it.
bool unlistedInItemView(const QObject *object)
{
    if (object == nullptr || !object->isWidgetType())
        return false;
    for (const auto *widget = static_cast<const QWidget *>(object); !widget->isWindow();) {
        widget = widget->parentWidget();
        if (widget == nullptr)
            return false;
        if (qobject_cast<const QAbstractItemView *>(widget))
            return true;
    }
    return false;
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

// A text, caret or selection event: what a reader reads of the control it is in.
bool isTextEvent(QAccessible::Event type)
{
    switch (type) {
    case QAccessible::TextCaretMoved:
    case QAccessible::TextSelectionChanged:
    case QAccessible::TextInserted:
    case QAccessible::TextRemoved:
    case QAccessible::TextUpdated:
    case QAccessible::TextAttributeChanged:
    case QAccessible::TextColumnChanged:
        return true;
    default:
        return false;
    }
}

// Whether `object`'s element has the child `child` (any, for none): a row can go while an event
// of it waits (its list emptied).
bool childThere(QObject *object, int child)
{
    if (child < 0)
        return true;
    QAccessibleInterface *parent = QAccessible::queryAccessibleInterface(object);
    return parent != nullptr && child < parent->childCount();
}

// `event` made again, as it was, for its element when it is told later: nothing once the element
// is gone.
template <class Make>
std::function<void(const std::function<void(QAccessibleEvent &)> &)>
remade(const QAccessibleEvent &event, Make make)
{
    QPointer<QObject> object = event.object();
    const bool ofObject = event.object() != nullptr;
    const QAccessible::Id id = ofObject ? 0 : event.uniqueId();
    const int child = event.child();
    return [=](const std::function<void(QAccessibleEvent &)> &tell) {
        if (ofObject) {
            if (object == nullptr)
                return;
            if (!childThere(object, child))
                return;
            auto again = make(object.data());
            again->setChild(child);
            tell(*again);
            return;
        }
        QAccessibleInterface *element = QAccessible::accessibleInterface(id);
        if (element == nullptr || !element->isValid())
            return;
        auto again = make(element);
        tell(*again);
    };
}

std::function<void(const std::function<void(QAccessibleEvent &)> &)>
remade(const QAccessibleEvent &event)
{
    if (const auto *e = dynamic_cast<const QAccessibleStateChangeEvent *>(&event))
        return remade(event, [states = e->changedStates()](auto *target) {
            return std::make_unique<QAccessibleStateChangeEvent>(target, states);
        });
    if (const auto *e = dynamic_cast<const QAccessibleValueChangeEvent *>(&event))
        return remade(event, [value = e->value()](auto *target) {
            return std::make_unique<QAccessibleValueChangeEvent>(target, value);
        });
    if (const auto *e = dynamic_cast<const QAccessibleTextSelectionEvent *>(&event))
        return remade(event, [start = e->selectionStart(), end = e->selectionEnd(),
                              cursor = e->cursorPosition()](auto *target) {
            auto again = std::make_unique<QAccessibleTextSelectionEvent>(target, start, end);
            again->setCursorPosition(cursor);
            return again;
        });
    if (const auto *e = dynamic_cast<const QAccessibleTextInsertEvent *>(&event))
        return remade(event, [at = e->changePosition(), text = e->textInserted(),
                              cursor = e->cursorPosition()](auto *target) {
            auto again = std::make_unique<QAccessibleTextInsertEvent>(target, at, text);
            again->setCursorPosition(cursor);
            return again;
        });
    if (const auto *e = dynamic_cast<const QAccessibleTextRemoveEvent *>(&event))
        return remade(event, [at = e->changePosition(), text = e->textRemoved(),
                              cursor = e->cursorPosition()](auto *target) {
            auto again = std::make_unique<QAccessibleTextRemoveEvent>(target, at, text);
            again->setCursorPosition(cursor);
            return again;
        });
    if (const auto *e = dynamic_cast<const QAccessibleTextUpdateEvent *>(&event))
        return remade(event, [at = e->changePosition(), removed = e->textRemoved(),
                              inserted = e->textInserted(),
                              cursor = e->cursorPosition()](auto *target) {
            auto again =
                std::make_unique<QAccessibleTextUpdateEvent>(target, at, removed, inserted);
            again->setCursorPosition(cursor);
            return again;
        });
    if (const auto *e = dynamic_cast<const QAccessibleTextCursorEvent *>(&event))
        return remade(event, [cursor = e->cursorPosition()](auto *target) {
            return std::make_unique<QAccessibleTextCursorEvent>(target, cursor);
        });
    return remade(event, [type = event.type()](auto *target) {
        return std::make_unique<QAccessibleEvent>(target, type);
    });
}

} // namespace

bool accessibleBridgePasses(QAccessibleEvent *event)
{
    if (unlistedInItemView(event->object()))
        return false;
    switch (event->type()) {
    case QAccessible::Focus:
        // Told as the child's (tellFocusOnChild).
        return event->child() >= 0 || focusChildren().childOf(event->object()) < 0;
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

SettledFocus::SettledFocus(std::function<void(QAccessibleEvent &)> tell) : m_tell(std::move(tell))
{
    // The keys gone from every control (another program has them): the element that gets them
    // back is told again.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now == nullptr)
            m_told = 0;
    });
}

void SettledFocus::hold(const QAccessibleEvent &event)
{
    m_held.append({event.object(), event.child()});
    due();
}

void SettledFocus::pass(QAccessibleEvent &event)
{
    // A gone element is told gone at once: nothing of it can be told after.
    const bool waits = event.type() != QAccessible::ObjectDestroyed &&
                       (!m_held.isEmpty() || !m_waiting.isEmpty() ||
                        (isTextEvent(event.type()) && ofUntoldFocus(event)));
    if (!waits) {
        m_tell(event);
        return;
    }
    m_waiting.append(remade(event));
    due();
}

bool SettledFocus::ofUntoldFocus(const QAccessibleEvent &event) const
{
    QWidget *focus = QApplication::focusWidget();
    if (focus == nullptr || event.object() != focus)
        return false;
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(focus);
    return element != nullptr && QAccessible::uniqueId(element) != m_told;
}

void SettledFocus::due()
{
    if (m_due)
        return;
    m_due = true;
    // Two turns: the events the same turn posts (a widget's deferred deletion, a list's row made
    // current) run first.
    QMetaObject::invokeMethod(
        this,
        [this] { QMetaObject::invokeMethod(this, &SettledFocus::settle, Qt::QueuedConnection); },
        Qt::QueuedConnection);
}

void SettledFocus::settle()
{
    m_due = false;
    tellFocus(std::exchange(m_held, {}));
    // What waited, in order, after the focus.
    for (const auto &waiting : std::exchange(m_waiting, {}))
        waiting(m_tell);
}

void SettledFocus::tellFocus(const Held &held)
{
    const auto shown = [](const QObject *object) {
        return object != nullptr &&
               (!object->isWidgetType() || static_cast<const QWidget *>(object)->isVisible());
    };
    // The last, else (a page switch's late event of the page that went) the latest that holds
    // the keys.
    QObject *object = nullptr;
    int child = -1;
    for (auto at = held.crbegin(); at != held.crend(); ++at) {
        QObject *candidate = at->first;
        const bool last = at == held.crbegin();
        if (shown(candidate) && childThere(candidate, at->second) &&
            (last || (candidate->isWidgetType() &&
                      static_cast<QWidget *>(candidate) == QApplication::focusWidget()))) {
            object = candidate;
            child = at->second;
            break;
        }
    }
    if (object == nullptr)
        return;
    QAccessibleEvent focus(object, QAccessible::Focus);
    focus.setChild(child);
    QAccessibleInterface *element = focus.accessibleInterface();
    if (element == nullptr || !element->isValid())
        return;
    // A list, or a row of options, holds the focus on its current element.
    if (child < 0) {
        QAccessibleInterface *current = element->focusChild();
        const int index = current && current != element ? element->indexOfChild(current) : -1;
        if (index >= 0) {
            focus.setChild(index);
            element = current;
        }
    }
    const QAccessible::Id id = QAccessible::uniqueId(element);
    if (id == m_told)
        return;
    m_told = id;
    m_tell(focus);
}

void tellFocusOnChild(QWidget &widget, std::function<int()> child)
{
    focusChildren().add(widget, std::move(child));
}

void installAccessibleBridgeFilters()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        QAccessible::installUpdateHandler(filter);
        previousHandler = qInstallMessageHandler(handleMessage);
        KeyboardFocus::keepCurrentRowsWithTheKeys();
        QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget *, QWidget *now) {
            if (now != nullptr)
                qCDebug(lcFocus).noquote()
                    << "on" << now->metaObject()->className() << now->objectName();
        });
    });
}

} // namespace quillo
