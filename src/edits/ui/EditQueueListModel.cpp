/*
 * Presents the queue's edits as a flat Qt list, one row per edit in the queue's order. sync()
 * keeps a copy of the ids and an index from id to row, while the edits, selection and progress are
 * read from the queue at each call, so the queue must outlive the model's use. The row accessors
 * go through entry(), which checks that both sides still agree.
 */
#include "edits/ui/EditQueueListModel.h"

#include "edits/PendingEditRow.h"
#include "edits/apply/EditQueueViewModel.h"

namespace quillo {

EditQueueListModel::EditQueueListModel(EditQueueViewModel &queue, QObject *parent)
    : QAbstractListModel(parent), m_queue(queue)
{
    connect(&queue, &EditQueueViewModel::changed, this, &EditQueueListModel::sync);
    connect(&queue, &EditQueueViewModel::progressChanged, this, [this](const QUuid &id) {
        // Progress may name an edit without a row here; it is then ignored.
        const auto row = m_rows.constFind(id);
        if (row != m_rows.constEnd())
            Q_EMIT dataChanged(index(*row), index(*row));
    });
    // The queue may already hold edits, and no signal would announce those.
    sync();
}

void EditQueueListModel::sync()
{
    QList<QUuid> ids;
    ids.reserve(m_queue.edits().size());
    for (const EditEntry &edit : m_queue.edits())
        ids.append(edit.id);
    // A reset makes views drop their current item and selection, so it is kept for a change in the
    // ids or their order. With the same ids, the rows are merely announced as changed.
    if (ids != m_ids) {
        beginResetModel();
        m_ids = ids;
        m_rows.clear();
        for (int row = 0; row < m_ids.size(); ++row)
            m_rows.insert(m_ids[row], row);
        endResetModel();
    } else if (!m_ids.isEmpty()) {
        Q_EMIT dataChanged(index(0), index(int(m_ids.size()) - 1));
    }
}

const EditEntry *EditQueueListModel::entry(int row) const
{
    const QList<EditEntry> &edits = m_queue.edits();
    // Between a change of the queue's edits and the next sync(), a row number may point to another
    // edit; comparing ids catches that. The returned pointer leads into the queue's own list, so
    // use it at once and do not keep it.
    if (row < 0 || row >= edits.size() || row >= m_ids.size() || edits[row].id != m_ids[row])
        return nullptr;
    return &edits[row];
}

PendingEditsSheetTexts::RowStatus EditQueueListModel::status(int row) const
{
    const EditEntry *edit = entry(row);
    if (!edit)
        return {};
    const QUuid &id = edit->id;
    const auto delta = m_queue.liveCheck().constFind(id);
    const auto progress = m_queue.perEditProgress().constFind(id);
    // A missing live check or progress is passed as nullopt, which keeps "nothing known yet" apart
    // from a default value.
    return PendingEditsSheetTexts::rowStatus(
        *edit, delta == m_queue.liveCheck().constEnd() ? std::nullopt : std::optional(*delta),
        progress == m_queue.perEditProgress().constEnd() ? std::nullopt : std::optional(*progress),
        m_queue.changedOnCardIDs().contains(id), m_queue.decisions().contains(id));
}

int EditQueueListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : int(m_ids.size());
}

QVariant EditQueueListModel::data(const QModelIndex &index, int role) const
{
    const EditEntry *edit = entry(index.row());
    if (!edit)
        return {};
    if (role == kIdRole)
        return edit->id;
    if (role == Qt::DisplayRole)
        return edit->targetRelativePath;
    // Read as the browse tab's pending rows are: what is about to be written to the card.
    if (role == Qt::AccessibleTextRole)
        return spokenPendingEdit(PendingEditRow::makeRows({*edit}).constFirst(),
                                 m_queue.stagedURL(edit->id));
    if (role == Qt::AccessibleDescriptionRole)
        return PendingEditsSheetTexts::rowStatusText(status(index.row()).kind);
    // The row's box: whether the edit is among those to apply.
    if (role == Qt::CheckStateRole)
        return m_queue.selection().contains(edit->id) ? Qt::Checked : Qt::Unchecked;
    return {};
}

Qt::ItemFlags EditQueueListModel::flags(const QModelIndex &index) const
{
    // A row that no longer matches an edit gets no flags, so it cannot be selected or ticked.
    return entry(index.row()) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable
                              : Qt::NoItemFlags;
}

} // namespace quillo
