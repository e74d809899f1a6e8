/*
 * Presents the outline view to assistive technology as a tree: Qt asks an installed factory for
 * the view's interface, which then makes a small object for a shown row when one is asked for.
 * Those objects live in Qt's accessibility cache, and the tree keeps their ids in m_rows so that a
 * row gets the same object back while its index is valid. Element numbers are not stored but
 * worked out from shownRows() on demand, and the focus and expansion events use the same numbering
 * as child and indexOfChild. Actions go back into the view through activate.
 */
#include "browse/ui/FileOutlineAccessible.h"

#include "browse/ui/FileExplorerView.h"
#include "browse/ui/FileOutlineDelegate.h"
#include "design/M8Accessible.h"
#include "design/components/KeyboardFocus.h"

#include <QHeaderView>

namespace quillo {

namespace {

using Hit = FileOutlineDelegate::Hit;

// One shown row of the outline.
class RowAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    // The index is kept as a persistent one, so the object follows its row when others are
    // inserted above it and turns invalid when the row is removed. The tree is a plain pointer:
    // its destructor deletes the rows, so they must not be kept beyond it.
    RowAccessible(const FileOutlineAccessible *tree, const QModelIndex &index)
        : m_tree(tree), m_index(index)
    {}
    FileOutlineView *view() const { return m_tree->view(); }
    const QPersistentModelIndex &index() const { return m_index; }
    QList<Hit> buttons() const
    {
        // Empty for a dead row or a view without a delegate, which is why loops over this list can
        // use the delegate without a null test of their own.
        FileOutlineDelegate *delegate = isValid() ? view()->delegate() : nullptr;
        return delegate ? delegate->buttons() : QList<Hit>();
    }
    // The row's rectangle in the viewport.
    QRect viewportRect() const { return isValid() ? view()->visualRect(m_index) : QRect(); }
    QPoint viewportOrigin() const { return view()->viewport()->mapToGlobal(QPoint(0, 0)); }
    // Whether the row is on the screen: a row in a closed folder has no rectangle.
    bool isShown() const
    {
        return isValid() && view()->isVisible() &&
               viewportRect().intersects(view()->viewport()->rect());
    }

    // Both halves count: the tree turns invalid when its widget is gone, the index when its row
    // leaves the model. Test this before touching view() or the index.
    bool isValid() const override { return m_tree->isValid() && m_index.isValid(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_tree->window(); }
    // The buttons are the row's actions, not elements: a reader would read them as its text.
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override
    {
        return const_cast<FileOutlineAccessible *>(m_tree);
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || t != QAccessible::Name)
            return {};
        return m_index.data(Qt::AccessibleTextRole).toString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        // visualRect is relative to the viewport, while accessibility rectangles are in screen
        // coordinates, hence the shift by the viewport's global origin.
        return isValid() ? viewportRect().translated(viewportOrigin()) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::TreeItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        const FileOutlineView *outline = view();
        state.selectable = true;
        state.selected =
            outline->selectionModel() && outline->selectionModel()->isSelected(m_index);
        state.focusable = true;
        // Being current is not enough: the view must also hold the keys. focusChild makes the same
        // test, so the two agree on which row has the focus.
        state.focused = KeyboardFocus::holdsKeys(*outline) && outline->currentIndex() == m_index;
        state.expandable = outline->model()->hasChildren(m_index);
        state.expanded = state.expandable && outline->isExpanded(m_index);
        // Expandable and not expanded reads as collapsed: a Linux reader keeps a collapsed state
        // it read once past the opening it hears of, as Qt's bridge tells no change of it.
        state.invisible = !isShown();
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast picks the action base before the pointer becomes void; with two base classes, a
        // plain `this` would point at the wrong one.
        return type == QAccessible::ActionInterface
                   ? static_cast<QAccessibleActionInterface *>(this)
                   : nullptr;
    }
    // The row's click, then its buttons' actions by their names.
    QStringList actionNames() const override
    {
        if (!isValid())
            return {};
        QStringList names{pressAction()};
        FileOutlineDelegate *delegate = view()->delegate();
        // A disabled copy button is left out of the names. doAction does not repeat the test,
        // since activate ignores a disabled copy.
        for (const Hit hit : buttons()) {
            if (delegate->isButtonEnabled(hit))
                names << delegate->buttonText(hit);
        }
        return names;
    }
    void doAction(const QString &actionName) override
    {
        if (!isValid())
            return;
        if (actionName == pressAction()) {
            view()->activate(m_index, Hit::row);
            return;
        }
        // Buttons are matched by the text they have now, so a copy action named after an earlier
        // target matches nothing and does nothing.
        for (const Hit hit : buttons()) {
            if (view()->delegate()->buttonText(hit) == actionName)
                view()->activate(m_index, hit);
        }
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    const FileOutlineAccessible *m_tree;
    QPersistentModelIndex m_index;
};

QAccessibleInterface *makeInterface(const QString &, QObject *object)
{
    // Null for other objects lets Qt go on to its other factories. The new interface passes to
    // Qt's cache, which owns it.
    if (auto *view = qobject_cast<FileOutlineView *>(object))
        return new FileOutlineAccessible(view);
    return nullptr;
}

} // namespace

FileOutlineAccessible::FileOutlineAccessible(FileOutlineView *view)
    : QAccessibleWidget(view, QAccessible::Tree)
{}

FileOutlineAccessible::~FileOutlineAccessible()
{
    // The cache owns the row objects, so they are deleted there by id; any left behind would hold
    // a dangling m_tree.
    for (const QAccessible::Id id : std::as_const(m_rows))
        QAccessible::deleteAccessibleInterface(id);
}

FileOutlineView *FileOutlineAccessible::view() const
{
    return static_cast<FileOutlineView *>(widget());
}

int FileOutlineAccessible::childCount() const
{
    if (!isValid() || !view()->model())
        return 0;
    // The extra one is the header: with three shown rows the count is 4, child(1) is the top row
    // and child(3) the last.
    return 1 + int(view()->shownRows().size());
}

QAccessibleInterface *FileOutlineAccessible::child(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    if (index == 0)
        return QAccessible::queryAccessibleInterface(view()->header());
    return rowFor(view()->shownRows().at(index - 1));
}

int FileOutlineAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    if (!child || !isValid())
        return -1;
    // The header is known by its widget. Rows return null from object(), so they are told by their
    // type below.
    if (child->object() && child->object() == view()->header())
        return 0;
    if (const auto *row = dynamic_cast<const RowAccessible *>(child))
        return childIndex(*view(), row->index());
    return -1;
}

QAccessibleInterface *FileOutlineAccessible::childAt(int x, int y) const
{
    if (!isValid())
        return nullptr;
    // The point comes in screen coordinates and indexAt wants viewport ones. Empty space below the
    // last row gives an invalid index and so null.
    const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
    return index.isValid() ? rowFor(index) : nullptr;
}

QAccessibleInterface *FileOutlineAccessible::focusChild() const
{
    if (isValid() && KeyboardFocus::holdsKeys(*view()) && view()->currentIndex().isValid())
        return rowFor(view()->currentIndex());
    return QAccessibleWidget::focusChild();
}

QAccessibleInterface *FileOutlineAccessible::rowFor(const QModelIndex &index) const
{
    // Repeated queries for a row find the object made earlier, so its id stays steady. Dead
    // entries are swept only on a miss, just before a new one is added.
    if (const auto found = m_rows.constFind(index); found != m_rows.cend())
        return QAccessible::accessibleInterface(*found);
    // The rows of a model reset are gone for good.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (it.key().isValid()) {
            ++it;
            continue;
        }
        QAccessible::deleteAccessibleInterface(*it);
        it = m_rows.erase(it);
    }
    auto *row = new RowAccessible(this, index);
    // Registering hands the object over to Qt's cache; only the id is kept here, for the lookup
    // and for deletion.
    const QAccessible::Id id = QAccessible::registerAccessibleInterface(row);
    m_rows.insert(index, id);
    return row;
}

int FileOutlineAccessible::childIndex(const FileOutlineView &view, const QModelIndex &index)
{
    // Positions start at 0 but the header holds that number, so the top row becomes 1. A row in a
    // closed folder is not in the list and gives -1, on which the tell functions send nothing.
    const qsizetype position = index.isValid() ? view.shownRows().indexOf(index) : -1;
    return position < 0 ? -1 : int(position) + 1;
}

void FileOutlineAccessible::tellFocus(FileOutlineView &view, const QModelIndex &index)
{
    const int child = childIndex(view, index);
    if (child < 0)
        return;
    QAccessibleEvent event(&view, QAccessible::Focus);
    event.setChild(child);
    M8Accessible::tell(event);
}

void FileOutlineAccessible::tellExpansion(FileOutlineView &view, const QModelIndex &index)
{
    const int child = childIndex(view, index);
    if (child < 0)
        return;
    QAccessible::State changed;
    // The bit names which state changed, not its new value, so it is set for closing as well as
    // opening; the value itself is read from the row's state().
    changed.expanded = true;
    QAccessibleStateChangeEvent event(&view, changed);
    event.setChild(child);
    M8Accessible::tell(event);
}

void FileOutlineAccessible::install()
{
    // The static's initializer runs once, so further calls add no second factory. Qt keeps an
    // interface it has already made for a view, so this has to run before a view is first queried.
    static const bool installed = [] {
        QAccessible::installFactory(makeInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace quillo
