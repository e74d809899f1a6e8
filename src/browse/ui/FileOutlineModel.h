#pragma once

#include "browse/FileNode.h"

#include <QAbstractItemModel>

#include <memory>
#include <vector>

namespace quillo {

// The outline's item model: a snapshot of a browser model's root nodes, replaced whole (a
// reset) when the browser publishes. A node whose children are absent has no rows and no
// disclosure; a read empty folder has a disclosure that opens onto nothing. A folder's rows
// are made when the view first asks for them. GUI thread.
class FileOutlineModel : public QAbstractItemModel
{
public:
    enum Role { NodeRole = Qt::UserRole + 1 };

    explicit FileOutlineModel(QObject *parent = nullptr);
    ~FileOutlineModel() override;

    void setNodes(const QList<FileNode> &nodes);
    // The node of an index (its children left out).
    const FileNode &node(const QModelIndex &index) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct Item {
        FileNode node; // children left out
        const Item *parent = nullptr;
        int row = 0;
        bool hasChildList = false;
        // The children as read until their rows are first asked for, then their rows.
        mutable QList<FileNode> unmade;
        mutable std::vector<std::unique_ptr<Item>> children;
    };

    // A row as a reader hears it: "Samples, folder, 7 items", "PICK.m8s, song, 12 kB".
    static QString accessibleText(const Item &row);
    static void fill(const Item &into, const QList<FileNode> &nodes);
    const Item *item(const QModelIndex &index) const;
    // The rows under `owner`, made now when they were not yet.
    static const std::vector<std::unique_ptr<Item>> &rowsOf(const Item &owner);

    Item m_root;
};

} // namespace quillo
