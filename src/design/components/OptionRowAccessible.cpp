/*
 * Presents a self-painted row of options to assistive technology as a parent element with one
 * child per option. A factory builds the parent for an option row and hands it callbacks, and
 * parent and children answer queries by calling them, so no option data is copied. Children are
 * made on first request, registered with Qt and deleted with the parent. The static functions at
 * the end send the matching events when the selection or focus moves.
 */
#include "design/components/OptionRowAccessible.h"

#include "design/AccessibleBridge.h"
#include "design/M8Accessible.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/M8OptionRow.h"

#include <QWidget>

namespace quillo {

namespace {

// One option of the row.
class OptionAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    // Holds only the row and an index. The row's destructor deletes its options, so the raw
    // pointer does not outlive its target.
    OptionAccessible(const OptionRowAccessible *row, int index) : m_row(row), m_index(index) {}

    // An option beyond a shrunken row stays registered but turns invalid, and becomes valid again
    // if the row grows back. The methods that use the index check this first.
    bool isValid() const override { return m_row->isValid() && m_index < m_row->options().count(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_row->window(); }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override
    {
        return const_cast<OptionRowAccessible *>(m_row);
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        switch (t) {
        case QAccessible::Name:
            return m_row->options().name(m_index);
        case QAccessible::Description:
            return accessibleDescriptionBeside(m_row->options().name(m_index),
                                               m_row->options().description(m_index));
        case QAccessible::Value:
            return m_row->options().value ? m_row->options().value(m_index) : QString();
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QWidget *widget = m_row->rowWidget();
        // Option rectangles are relative to the widget, while accessibility wants screen
        // coordinates: with the widget's origin at (200, 100), an option at (10, 0) is reported at
        // (210, 100).
        return m_row->options().rect(m_index).translated(widget->mapToGlobal(QPoint(0, 0)));
    }
    QAccessible::Role role() const override { return m_row->options().role; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        const bool selected = m_row->options().selected(m_index);
        state.selectable = true;
        state.selected = selected;
        // Only radio buttons report a checked state; tabs and other roles express the choice
        // through selected alone.
        state.checkable = m_row->options().role == QAccessible::RadioButton;
        state.checked = state.checkable && selected;
        state.disabled = !m_row->options().enabled(m_index);
        const QWidget *row = m_row->rowWidget();
        state.focusable = !state.disabled && row->focusPolicy() != Qt::NoFocus;
        // The row widget holds the real keyboard focus, so an option counts as focused when the
        // row has the keys and this is its current option.
        state.focused =
            state.focusable && KeyboardFocus::holdsKeys(*row) && m_row->currentOption() == m_index;
        return state;
    }

    // Qt finds the action methods through this cast; without it the press action would not be
    // seen.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        return nullptr;
    }

    QStringList actionNames() const override
    {
        if (!isValid() || !m_row->options().press || !m_row->options().enabled(m_index))
            return {};
        return {pressAction()};
    }
    void doAction(const QString &actionName) override
    {
        // actionNames() is the gate: it is empty for an invalid or disabled option and for a row
        // without a press callback, so an empty function is never called.
        if (actionName == pressAction() && !actionNames().isEmpty())
            m_row->options().press(m_index);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    const OptionRowAccessible *m_row;
    int m_index;
};

QAccessibleInterface *makeInterface(const QString &, QObject *object)
{
    auto *row = qobject_cast<M8OptionRow *>(object);
    // A null result lets Qt try its other factories for this object.
    if (!row)
        return nullptr;
    const QAccessible::Role rowRole = row->optionRole() == QAccessible::PageTab
                                          ? QAccessible::PageTabList
                                          : QAccessible::Grouping;
    return new OptionRowAccessible(
        row, rowRole,
        {row->optionRole(), [row] { return int(row->options().size()); },
         [row](int i) { return row->options().at(i).label; },
         [row](int i) { return row->optionHelp(i); }, [row](int i) { return row->isSelected(i); },
         [row](int i) { return row->isOptionEnabled(i); },
         [row](int i) { return row->optionRect(i).toAlignedRect(); },
         [row](int i) { row->clickOption(i); }, [row](int i) { return row->optionValue(i); },
         [row] { return row->currentOption(); }});
}

} // namespace

OptionRowAccessible::OptionRowAccessible(QWidget *widget, QAccessible::Role role, Options options)
    : QAccessibleWidget(widget, role), m_options(std::move(options))
{}

OptionRowAccessible::~OptionRowAccessible()
{
    // Registering handed the options to Qt's cache, so they are removed by id and not with delete.
    for (const QAccessible::Id id : m_children)
        QAccessible::deleteAccessibleInterface(id);
}

QString OptionRowAccessible::text(QAccessible::Text t) const
{
    const QString own = QAccessibleWidget::text(t);
    // Only a named grouping gets its choice appended, and only to the name; a tab list or an
    // unnamed panel reads as the base class has it.
    if (t != QAccessible::Name || own.isEmpty() || role() != QAccessible::Grouping)
        return own;
    for (int i = 0; i < childCount(); ++i) {
        if (m_options.selected(i)) {
            const QString chosen = m_options.name(i);
            return chosen.isEmpty() ? own : own + QStringLiteral(", ") + chosen;
        }
    }
    return own;
}

int OptionRowAccessible::childCount() const
{
    return isValid() ? m_options.count() : 0;
}

QAccessibleInterface *OptionRowAccessible::child(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    // Fills the list up to the index, so that a position always equals an option's index: asking
    // for 2 first creates 0, 1 and 2. The list never shrinks, and child() is const, hence the
    // mutable member.
    while (int(m_children.size()) <= index) {
        auto *option = new OptionAccessible(this, int(m_children.size()));
        m_children.push_back(QAccessible::registerAccessibleInterface(option));
    }
    return QAccessible::accessibleInterface(m_children[std::size_t(index)]);
}

int OptionRowAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        if (QAccessible::accessibleInterface(m_children[i]) == child)
            return int(i) < childCount() ? int(i) : -1;
    }
    return -1;
}

QAccessible::State OptionRowAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    // One element reads focused at a time, as in Qt's item views: the option the focus is told on.
    if (state.focused) {
        // With no current option the index is -1 and child() gives null, so the row keeps its own
        // focused state. The same happens when the current option is disabled.
        if (const QAccessibleInterface *option = child(currentOption());
            option && option->state().focused)
            state.focused = false;
    }
    return state;
}

int OptionRowAccessible::currentOption() const
{
    // The callback's answer is passed on unchecked; child() turns an index out of range into null.
    if (m_options.current)
        return m_options.current();
    for (int i = 0; i < childCount(); ++i) {
        if (m_options.selected(i))
            return i;
    }
    return -1;
}

QAccessibleInterface *OptionRowAccessible::childAt(int x, int y) const
{
    const QPoint local = widget()->mapFromGlobal(QPoint(x, y));
    for (int i = 0; i < childCount(); ++i) {
        // The first match wins. Rectangles rounded outwards can overlap: options spanning 0 to
        // 10.5 and 10.5 to 21 both cover pixel 10, which goes to the first.
        if (m_options.rect(i).contains(local))
            return child(i);
    }
    return nullptr;
}

QAccessibleInterface *OptionRowAccessible::focusChild() const
{
    if (!widget()->hasFocus())
        return QAccessibleWidget::focusChild();
    const int current = currentOption();
    if (QAccessibleInterface *option = child(current); option && option->state().focused)
        return option;
    return QAccessibleWidget::focusChild();
}

void OptionRowAccessible::tellSelectionChanged(QWidget &row, QAccessible::Role optionRole,
                                               const QList<int> &changed)
{
    if (optionRole == QAccessible::RadioButton) {
        QAccessible::State checked;
        // In a state change event a set flag means that this state changed, not that it is now on,
        // so the same event serves the option that lost the check.
        checked.checked = true;
        for (const int option : changed) {
            QAccessibleStateChangeEvent event(&row, checked);
            event.setChild(option);
            M8Accessible::tell(event);
        }
    }
    // A panel named with its choice has a new name.
    const QAccessibleInterface *element = QAccessible::queryAccessibleInterface(&row);
    if (element && element->role() == QAccessible::Grouping && !row.accessibleName().isEmpty()) {
        QAccessibleEvent named(&row, QAccessible::NameChanged);
        M8Accessible::tell(named);
    }
}

std::optional<int> OptionRowAccessible::rowForKey(const QKeyEvent &event, int current, int count)
{
    // Keypad arrows carry the keypad modifier, so it is masked out; with Shift, Ctrl or any other
    // modifier the key is left to others.
    if (count <= 0 || (event.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return std::nullopt;
    switch (event.key()) {
    case Qt::Key_Up:
        // Not clamped: Up from row 0 gives -1, and Down from a current of -1 gives 0.
        return current - 1;
    case Qt::Key_Down:
        return current + 1;
    case Qt::Key_Home:
        return 0;
    case Qt::Key_End:
        return count - 1;
    default:
        return std::nullopt;
    }
}

void OptionRowAccessible::tellChosen(QWidget &row, int option)
{
    // A focus event from a row without the focus would pull a screen reader away from where the
    // user is.
    if (!row.hasFocus())
        return;
    QAccessibleEvent event(&row, QAccessible::Focus);
    event.setChild(option);
    M8Accessible::tell(event);
}

void OptionRowAccessible::tellFocusOnCurrent(QWidget &row)
{
    tellFocusOnChild(row, [&row] {
        const auto *element =
            dynamic_cast<OptionRowAccessible *>(QAccessible::queryAccessibleInterface(&row));
        // A row with another kind of interface, or none, reports -1, the same as no current
        // option.
        return element ? element->currentOption() : -1;
    });
}

void OptionRowAccessible::install()
{
    // A function-local static is initialised once, so further calls do not register the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(makeInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace quillo
