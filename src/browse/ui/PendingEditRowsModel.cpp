/*
 * Holds a copy of the pending edits as list items, each joined with its selection, staged file and
 * player state. Any change of the edits or of the playing file runs sync(), which builds the whole
 * list anew, compares it with the one held and tells the views only what differs.
 */
#include "browse/ui/PendingEditRowsModel.h"

#include "browse/BrowseSessionViewModel.h"

namespace quillo {

// m_items is filled by currentItems(), which reads m_edits and m_session, so both references must
// stay declared before it.
PendingEditRowsModel::PendingEditRowsModel(BrowsePendingEdits &edits, QObject *parent)
    : QAbstractListModel(parent), m_edits(edits), m_session(edits.session()),
      m_items(currentItems())
{
    connect(&m_edits, &BrowsePendingEdits::pendingEditsChanged, this, &PendingEditRowsModel::sync);
    connect(&m_session.audition(), &BrowseAudition::playingURLChanged, this,
            &PendingEditRowsModel::sync);
}

int PendingEditRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_items.size());
}

QVariant PendingEditRowsModel::data(const QModelIndex &index, int role) const
{
    const Item *shown = item(index);
    if (!shown)
        return {};
    if (role == Qt::DisplayRole)
        return shown->row.target;
    if (role == Qt::AccessibleTextRole)
        return spokenText(*shown);
    if (role == Qt::ToolTipRole && shown->row.failure)
        return *shown->row.failure;
    return {};
}

QString PendingEditRowsModel::spokenText(const Item &item)
{
    return spokenPendingEdit(item.row, item.stagedURL);
}

const PendingEditRowsModel::Item *PendingEditRowsModel::item(const QModelIndex &index) const
{
    // An index of another model is turned away too, even if its row number would fit.
    if (!index.isValid() || index.model() != this || index.row() >= m_items.size())
        return nullptr;
    return &m_items.at(index.row());
}

QModelIndex PendingEditRowsModel::indexOf(const QUuid &id) const
{
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).row.id == id)
            return index(static_cast<int>(i));
    }
    return {};
}

QList<PendingEditRowsModel::Item> PendingEditRowsModel::currentItems() const
{
    QList<Item> made;
    const QList<PendingEditRow> &rows = m_edits.pendingRows();
    made.reserve(rows.size());
    for (const PendingEditRow &row : rows) {
        Item shown{row, m_edits.selectedPendingID() == row.id, m_edits.stagedURL(row.id), false};
        // Two absent files are not a playing one: a row without a staged file never plays.
        shown.isPlaying = shown.stagedURL && m_session.audition().playingURL() == shown.stagedURL;
        made.append(shown);
    }
    return made;
}

void PendingEditRowsModel::sync()
{
    QList<Item> next = currentItems();
    if (next == m_items)
        return;
    bool sameRows = next.size() == m_items.size();
    // Only the rows themselves are compared here. A moved selection leaves them equal and updates
    // two lines at most, while an added, removed or altered row resets the model, which makes
    // views drop their current line and selection.
    for (qsizetype i = 0; sameRows && i < next.size(); ++i)
        sameRows = next.at(i).row == m_items.at(i).row;
    if (!sameRows) {
        beginResetModel();
        m_items = std::move(next);
        endResetModel();
        return;
    }
    for (qsizetype i = 0; i < next.size(); ++i) {
        if (next.at(i) == m_items.at(i))
            continue;
        // Stored before the signal, because views read the item again while dataChanged is being
        // delivered.
        m_items[i] = next.at(i);
        const QModelIndex changed = index(static_cast<int>(i));
        Q_EMIT dataChanged(changed, changed);
    }
}

} // namespace quillo
