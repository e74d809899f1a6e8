#pragma once

#include "edits/PendingEditRow.h"

#include <QAbstractListModel>
#include <QString>

#include <optional>

namespace quillo {

class BrowsePendingEdits;
class BrowseSessionViewModel;

// The pending-edits list as an item model over the browse tab's pending edits: one item per
// published row, in their order, with whether it is selected, its staged file and whether that file
// plays. A new selection or player state changes the rows concerned only. GUI thread.
class PendingEditRowsModel : public QAbstractListModel
{
public:
    // What one row view draws.
    struct Item {
        PendingEditRow row;
        bool isSelected = false;
        std::optional<QString> stagedURL;
        bool isPlaying = false;

        friend bool operator==(const Item &, const Item &) = default;
    };

    // `edits` must outlive the model.
    explicit PendingEditRowsModel(BrowsePendingEdits &edits, QObject *parent = nullptr);

    // What a screen reader reads for a row: the kind and the target, where it came from, when
    // it was staged (or its failure), the staged file's format and size (or that it is
    // missing), e.g. "TRIM /Samples/kick.wav, from /Samples/kick.wav · backup-2024-01-01-100000,
    // staged 1 Jan 10:00, WAV, 12 KB". Reads the staged file's size from the disk.
    static QString spokenText(const Item &item);

    int rowCount(const QModelIndex &parent = {}) const override;
    // Qt::DisplayRole: the target; Qt::AccessibleTextRole: spokenText(); Qt::ToolTipRole: the
    // failure, if any.
    QVariant data(const QModelIndex &index, int role) const override;

    // Null outside the rows.
    const Item *item(const QModelIndex &index) const;
    const QList<Item> &items() const { return m_items; }
    // The row of an edit; invalid when it has none.
    QModelIndex indexOf(const QUuid &id) const;

private:
    void sync();
    QList<Item> currentItems() const;

    BrowsePendingEdits &m_edits;
    BrowseSessionViewModel &m_session; // the edits' session, whose player marks the playing row
    QList<Item> m_items;
};

} // namespace quillo
