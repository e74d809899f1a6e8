#pragma once

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <functional>

namespace quillo::test {

// Whether a user operates an element of `role` (presses, sets or types in it).
inline bool isOperated(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::SpinBox:
    case QAccessible::EditableText:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
        return true;
    default:
        return false;
    }
}

// Called for each shown element the walk meets, to add problems of a suite's own.
using ElementCheck = std::function<void(QAccessibleInterface &element, QStringList &problems)>;

// What a screen reader could not read among the shown elements under `root`: an element that
// takes the focus, acts or is operated (a button, a slider, a text field, a tab bar) without a
// name of its own (its text is what it shows, not what it is), and a nameless picture or filler
// with nothing in it. Invisible elements (decoration, hidden widgets) are passed by with what is
// in them.
inline QStringList unreadable(QAccessibleInterface *root, const ElementCheck &check = {})
{
    QStringList problems;
    std::function<void(QAccessibleInterface *, int)> read = [&](QAccessibleInterface *element,
                                                                int depth) {
        if (!element || !element->isValid() || depth > 64)
            return;
        const QAccessible::State state = element->state();
        if (state.invisible)
            return;
        const QAccessible::Role role = element->role();
        const QString name = element->text(QAccessible::Name).trimmed();
        QAccessibleActionInterface *actions = element->actionInterface();
        const bool acts = actions && !actions->actionNames().isEmpty();
        // A scroll bar or a list that only acts is read through what it holds.
        const bool container = role == QAccessible::ScrollBar || role == QAccessible::List;
        auto *object = element->object();
        const QString what =
            QStringLiteral("%1 %2 (%3)")
                .arg(int(role))
                .arg(object ? QString::fromLatin1(object->metaObject()->className())
                            : QStringLiteral("element"))
                .arg(object ? object->objectName() : QString());
        if ((state.focusable || isOperated(role) || role == QAccessible::PageTabList ||
             (acts && !container)) &&
            name.isEmpty())
            problems << QStringLiteral("nameless control ") + what;
        const bool drawn = role == QAccessible::Graphic || role == QAccessible::Client ||
                           role == QAccessible::StaticText || role == QAccessible::Grouping;
        const QSize size = element->rect().size();
        if (element->childCount() == 0 && drawn && name.isEmpty() &&
            std::min(size.width(), size.height()) > 2)
            problems << QStringLiteral("nameless picture ") + what;
        if (check)
            check(*element, problems);
        for (int i = 0; i < element->childCount(); ++i)
            read(element->child(i), depth + 1);
    };
    read(root, 0);
    return problems;
}

inline QStringList unreadable(QWidget &root, const ElementCheck &check = {})
{
    return unreadable(QAccessible::queryAccessibleInterface(&root), check);
}

} // namespace quillo::test
