#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QPersistentModelIndex>

namespace quillo {

class FileOutlineView;

// What assistive technology reads of the outline: a tree whose elements are its hidden header,
// then the shown rows top to bottom, as the tree view numbers them in the focus, selection and
// expansion events it tells. A row reads its name, kind and size or item count and its selected,
// focused, expandable and expanded states, and offers its click (press) and its buttons by their
// tooltips as actions; it has no elements of its own, so a reader reads the row by its name.
// GUI thread.
class FileOutlineAccessible : public QAccessibleWidget
{
public:
    explicit FileOutlineAccessible(FileOutlineView *view);
    ~FileOutlineAccessible() override;

    FileOutlineView *view() const;

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;

    // The element number of the row at `index` (the header is 0); -1 for a row not shown.
    static int childIndex(const FileOutlineView &view, const QModelIndex &index);
    // Tells assistive technology that the row at `index` has the focus; nothing for none.
    static void tellFocus(FileOutlineView &view, const QModelIndex &index);
    // Tells assistive technology that the row at `index` opened or closed.
    static void tellExpansion(FileOutlineView &view, const QModelIndex &index);
    // Gives every FileOutlineView this interface (installed once per application).
    static void install();

private:
    QAccessibleInterface *rowFor(const QModelIndex &index) const;

    mutable QHash<QPersistentModelIndex, QAccessible::Id> m_rows;
};

} // namespace quillo
