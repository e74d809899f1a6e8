#include "browse/ui/FileOutlineAccessible.h"

#include "browse/ui/FileExplorerView.h"
#include "browse/ui/FileOutlineDelegate.h"
#include "design/M8Accessible.h"

#include <QHeaderView>

#include <map>

namespace quillo {

namespace {

using Hit = FileOutlineDelegate::Hit;

class RowAccessible;

// One of a row's buttons.
class ButtonAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    ButtonAccessible(const RowAccessible *row, Hit hit) : m_row(row), m_hit(hit) {}

    bool isValid() const override;
    QObject *object() const override { return nullptr; }
    QWindow *window() const override;
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override;

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface
                   ? static_cast<QAccessibleActionInterface *>(this)
                   : nullptr;
    }
    QStringList actionNames() const override
    {
        return state().disabled ? QStringList() : QStringList{pressAction()};
    }
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    const RowAccessible *m_row;
    Hit m_hit;
};

// One shown row of the outline.
class RowAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    RowAccessible(const FileOutlineAccessible *tree, const QModelIndex &index)
        : m_tree(tree), m_index(index)
    {}
    ~RowAccessible() override
    {
        for (const auto &[hit, id] : m_buttons)
            QAccessible::deleteAccessibleInterface(id);
    }

    FileOutlineView *view() const { return m_tree->view(); }
    const QPersistentModelIndex &index() const { return m_index; }
    QList<Hit> buttons() const
    {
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

    bool isValid() const override { return m_tree->isValid() && m_index.isValid(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_tree->window(); }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QPoint local = QPoint(x, y) - viewportOrigin();
        for (int i = 0; i < childCount(); ++i) {
            if (view()->delegate()->buttonRect(viewportRect(), buttons().at(i)).contains(local))
                return child(i);
        }
        return nullptr;
    }
    QAccessibleInterface *parent() const override
    {
        return const_cast<FileOutlineAccessible *>(m_tree);
    }
    QAccessibleInterface *child(int index) const override
    {
        const QList<Hit> hits = buttons();
        if (index < 0 || index >= hits.size())
            return nullptr;
        const Hit hit = hits.at(index);
        auto found = m_buttons.find(hit);
        if (found == m_buttons.end())
            found = m_buttons
                        .emplace(hit, QAccessible::registerAccessibleInterface(
                                          new ButtonAccessible(this, hit)))
                        .first;
        return QAccessible::accessibleInterface(found->second);
    }
    int childCount() const override { return int(buttons().size()); }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (const auto &[hit, id] : m_buttons) {
            if (QAccessible::accessibleInterface(id) == child)
                return int(buttons().indexOf(hit));
        }
        return -1;
    }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || t != QAccessible::Name)
            return {};
        return m_index.data(Qt::DisplayRole).toString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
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
        state.focused = outline->hasFocus() && outline->currentIndex() == m_index;
        state.expandable = outline->model()->hasChildren(m_index);
        state.expanded = state.expandable && outline->isExpanded(m_index);
        state.collapsed = state.expandable && !state.expanded;
        state.invisible = !isShown();
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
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
        for (const Hit hit : buttons()) {
            if (view()->delegate()->buttonText(hit) == actionName)
                view()->activate(m_index, hit);
        }
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    const FileOutlineAccessible *m_tree;
    QPersistentModelIndex m_index;
    mutable std::map<Hit, QAccessible::Id> m_buttons;
};

bool ButtonAccessible::isValid() const
{
    return m_row->isValid() && m_row->buttons().contains(m_hit);
}

QWindow *ButtonAccessible::window() const
{
    return m_row->window();
}

QAccessibleInterface *ButtonAccessible::parent() const
{
    return const_cast<RowAccessible *>(m_row);
}

QString ButtonAccessible::text(QAccessible::Text t) const
{
    if (!isValid() || t != QAccessible::Name)
        return {};
    return m_row->view()->delegate()->buttonText(m_hit);
}

QRect ButtonAccessible::rect() const
{
    if (!isValid())
        return {};
    return m_row->view()
        ->delegate()
        ->buttonRect(m_row->viewportRect(), m_hit)
        .translated(m_row->viewportOrigin());
}

QAccessible::State ButtonAccessible::state() const
{
    QAccessible::State state;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    state.disabled = !m_row->view()->delegate()->isButtonEnabled(m_hit);
    state.invisible = !m_row->isShown();
    return state;
}

void ButtonAccessible::doAction(const QString &actionName)
{
    if (actionName == pressAction() && isValid())
        m_row->view()->activate(m_row->index(), m_hit);
}

QAccessibleInterface *makeInterface(const QString &, QObject *object)
{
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
    const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
    return index.isValid() ? rowFor(index) : nullptr;
}

QAccessibleInterface *FileOutlineAccessible::focusChild() const
{
    if (isValid() && view()->hasFocus() && view()->currentIndex().isValid())
        return rowFor(view()->currentIndex());
    return QAccessibleWidget::focusChild();
}

QAccessibleInterface *FileOutlineAccessible::rowFor(const QModelIndex &index) const
{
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
    const QAccessible::Id id = QAccessible::registerAccessibleInterface(row);
    m_rows.insert(index, id);
    return row;
}

int FileOutlineAccessible::childIndex(const FileOutlineView &view, const QModelIndex &index)
{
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

void FileOutlineAccessible::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(makeInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace quillo
