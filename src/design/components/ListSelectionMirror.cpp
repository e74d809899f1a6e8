/*
 * Overwrites a view's selection with what the marks callback reports, and treats a selection
 * change it did not cause as a request. Such a change goes to the chosen callback first and is
 * then replaced by freshly read marks, so the callback must have updated the model's choice by the
 * time it returns. One flag, set while the mirror writes, separates its own changes from those of
 * others.
 */
#include "design/components/ListSelectionMirror.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <QScopedValueRollback>

#include <utility>

namespace quillo {

ListSelectionMirror::ListSelectionMirror(QAbstractItemView &view, MarksSource marks, Chosen chosen)
    : QObject(&view), m_view(view), m_marks(std::move(marks)), m_chosen(std::move(chosen))
{
    QItemSelectionModel *selection = view.selectionModel();
    Q_ASSERT(selection);
    connect(selection, &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &selected) {
                // The mirror's own select() lands here too; without this test it would be reported
                // as a choice and mirrored again without end.
                if (m_mirroring)
                    return;
                if (m_chosen)
                    m_chosen(selected);
                mirror();
            });
    // The view makes its first row current when it takes the focus without one.
    connect(selection, &QItemSelectionModel::currentChanged, this, [this] {
        if (!m_mirroring)
            mirror();
    });
    // The view empties its selection on a reset; it hears of the reset before the mirror.
    connect(view.model(), &QAbstractItemModel::modelReset, this, &ListSelectionMirror::mirror);
}

void ListSelectionMirror::setCurrentFollowsFocus(bool follows)
{
    // Returning on an unchanged value also keeps the focus signal from being connected twice.
    if (std::exchange(m_currentFollowsFocus, follows) == follows)
        return;
    if (follows)
        connect(qApp, &QApplication::focusChanged, this, &ListSelectionMirror::mirror);
    else
        disconnect(qApp, &QApplication::focusChanged, this, &ListSelectionMirror::mirror);
    mirror();
}

void ListSelectionMirror::mirror()
{
    QItemSelectionModel *selection = m_view.selectionModel();
    if (!selection)
        return;
    // Called without a test, so the marks callback must not be empty; the chosen callback may be.
    Marks marks = m_marks();
    if (m_currentFollowsFocus && marks.current) {
        const QWidget *focus = m_view.window()->focusWidget();
        // An invalid index is still a set value, so the current row is cleared below; resetting
        // the optional would leave it alone. A focus on a child of the view, such as an editor,
        // counts as the list's.
        if (focus && focus != &m_view && !m_view.isAncestorOf(focus))
            marks.current = QModelIndex();
    }
    // Covers both writes below, as each can emit a signal handled here, and puts the earlier value
    // back on return.
    const QScopedValueRollback mirroring(m_mirroring, true);
    selection->select(marks.selected, QItemSelectionModel::ClearAndSelect);
    // NoUpdate moves the current row without touching the selection just made.
    if (marks.current && selection->currentIndex() != *marks.current)
        selection->setCurrentIndex(*marks.current, QItemSelectionModel::NoUpdate);
}

ListSelectionMirror::Marks ListSelectionMirror::row(const QModelIndex &index)
{
    Marks marks;
    // An invalid index gives an empty selection and a set but invalid current, so mirror() clears
    // both.
    if (index.isValid())
        marks.selected.select(index, index);
    marks.current = index;
    return marks;
}

ListSelectionMirror::Chosen
ListSelectionMirror::firstRow(std::function<void(const QModelIndex &index)> chosen)
{
    return [chosen = std::move(chosen)](const QItemSelection &selected) {
        if (!selected.isEmpty())
            chosen(selected.indexes().first());
    };
}

} // namespace quillo
