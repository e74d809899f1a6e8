#pragma once

#include "edits/ui/PendingEditsSheetTexts.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QUuid>

namespace quillo {

class EditQueueViewModel;
struct EditEntry;

// The queue's edits as list rows, in the queue's order. A new set of edits resets the rows;
// any other change of the queue refreshes them all, and one edit's progress only its row.
// GUI thread.
class EditQueueListModel : public QAbstractListModel
{
public:
    static constexpr int kIdRole = Qt::UserRole + 1;

    explicit EditQueueListModel(EditQueueViewModel &queue, QObject *parent = nullptr);

    EditQueueViewModel &queue() const { return m_queue; }
    // The edit of a row; null for a row that is gone.
    const EditEntry *entry(int row) const;
    // What the row's status column shows; none for a row that is gone.
    PendingEditsSheetTexts::RowStatus status(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    // Qt::CheckStateRole: whether the edit is selected to be applied; Qt::AccessibleTextRole: the
    // edit's facts (spokenPendingEdit); Qt::AccessibleDescriptionRole: the status column's words
    // ("COLLISION").
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    void sync();

    EditQueueViewModel &m_queue;
    QList<QUuid> m_ids;
    QHash<QUuid, int> m_rows;
};

} // namespace quillo
