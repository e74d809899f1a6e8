#pragma once

#include "design/M8Accessible.h"

#include <QAccessible>
#include <QApplication>
#include <QObject>
#include <QStringList>
#include <QWidget>

namespace quillo::test {

// The focus as a reader follows it, while this lives: `widgets` names each widget the
// application's focus goes to (a nameless one by its class), `rows` the element each focus a
// design control tells lands on (a list's current row). It holds the change watcher. GUI thread.
class ToldFocus
{
public:
    ToldFocus()
    {
        QObject::connect(qApp, &QApplication::focusChanged, &m_context,
                         [this](QWidget *, QWidget *now) {
                             if (now)
                                 widgets << nameOf(now);
                         });
        M8Accessible::setChangeWatcher([this](QAccessible::Event type, QObject *object) {
            auto *widget = qobject_cast<QWidget *>(object);
            QAccessibleInterface *element =
                widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
            if (type != QAccessible::Focus || !element)
                return;
            QAccessibleInterface *landed = element->focusChild() ? element->focusChild() : element;
            rows << landed->text(QAccessible::Name);
        });
    }
    ~ToldFocus() { M8Accessible::setChangeWatcher({}); }
    ToldFocus(const ToldFocus &) = delete;
    ToldFocus &operator=(const ToldFocus &) = delete;

    void clear()
    {
        widgets.clear();
        rows.clear();
    }

    // The accessible name of `widget`, else its class.
    static QString nameOf(QWidget *widget)
    {
        QAccessibleInterface *element = QAccessible::queryAccessibleInterface(widget);
        const QString name = element ? element->text(QAccessible::Name) : QString();
        return name.isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : name;
    }

    QStringList widgets;
    QStringList rows;

private:
    QObject m_context;
};

// The names of the elements of `root`'s accessibility tree that read as focused (a nameless one
// by its role), in tree order.
inline QStringList focusedElements(QAccessibleInterface *root)
{
    QStringList focused;
    if (!root)
        return focused;
    if (root->state().focused) {
        const QString name = root->text(QAccessible::Name);
        focused << (name.isEmpty() ? QStringLiteral("<nameless role %1>").arg(int(root->role()))
                                   : name);
    }
    for (int i = 0; i < root->childCount(); ++i)
        focused << focusedElements(root->child(i));
    return focused;
}

} // namespace quillo::test
