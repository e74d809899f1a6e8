/*
 * Serves a tree of file nodes to a Qt view and builds its rows one folder at a time. setNodes only
 * stores the root nodes; rowsOf turns a folder's stored nodes into rows when index, rowCount or
 * the accessible text first needs them. An index carries a pointer to its item, and items sit
 * behind unique_ptr so that their addresses hold until the next reset. hasChildren answers from a
 * flag alone, so asking about a disclosure builds nothing.
 */
#include "browse/ui/FileOutlineModel.h"

#include "browse/ui/BrowseFileGlyph.h"
#include "core/CountText.h"
#include "core/FileSizeText.h"

namespace quillo {

namespace {

// The kind of file a reader hears after the name.
QString kindWord(const FileNode &node)
{
    using Case = BrowseFileKind::Case;
    switch (BrowseFileKind::fromFileName(node.name, node.isDirectory).kind) {
    case Case::up:
    case Case::folder:
        return QStringLiteral("folder");
    case Case::song:
        return QStringLiteral("song");
    case Case::instrument:
        return QStringLiteral("instrument");
    case Case::theme:
        return QStringLiteral("theme");
    case Case::scale:
        return QStringLiteral("scale");
    case Case::audio:
        return QStringLiteral("audio");
    case Case::chip:
        return QStringLiteral("chip tune");
    case Case::archive:
        return QStringLiteral("archive");
    case Case::otherM8:
    case Case::file:
        break;
    }
    return QStringLiteral("file");
}

} // namespace

FileOutlineModel::FileOutlineModel(QObject *parent) : QAbstractItemModel(parent)
{
    // The root counts as a read folder from the start, even before setNodes.
    m_root.hasChildList = true;
}

FileOutlineModel::~FileOutlineModel() = default;

// Makes one level only: a child folder's own list moves into its `unmade`, and the kept node loses
// its children, so the list is not held twice. The row number is taken before the push, so the
// first child gets 0.
void FileOutlineModel::fill(const Item &into, const QList<FileNode> &nodes)
{
    into.children.reserve(static_cast<std::size_t>(nodes.size()));
    for (const FileNode &node : nodes) {
        auto made = std::make_unique<Item>();
        made->node = node;
        made->hasChildList = node.children.has_value();
        if (made->hasChildList) {
            made->unmade = std::move(*made->node.children);
            made->node.children.reset();
        }
        made->parent = &into;
        made->row = static_cast<int>(into.children.size());
        into.children.push_back(std::move(made));
    }
}

const std::vector<std::unique_ptr<FileOutlineModel::Item>> &
FileOutlineModel::rowsOf(const Item &owner)
{
    // The exchange empties `unmade` before filling, so a second call cannot append the same rows
    // again.
    if (!owner.unmade.isEmpty())
        fill(owner, std::exchange(owner.unmade, {}));
    return owner.children;
}

void FileOutlineModel::setNodes(const QList<FileNode> &nodes)
{
    beginResetModel();
    m_root.children.clear();
    // Nodes left unmade from the last snapshot are overwritten here, so they cannot turn up among
    // the new rows.
    m_root.unmade = nodes;
    endResetModel();
}

const FileOutlineModel::Item *FileOutlineModel::item(const QModelIndex &index) const
{
    // An invalid index stands for the root, so top-level questions take the same path as those
    // about a folder.
    return index.isValid() ? static_cast<const Item *>(index.internalPointer()) : &m_root;
}

const FileNode &FileOutlineModel::node(const QModelIndex &index) const
{
    return item(index)->node;
}

QModelIndex FileOutlineModel::index(int row, int column, const QModelIndex &parent) const
{
    const auto &rows = rowsOf(*item(parent));
    if (column != 0 || row < 0 || row >= static_cast<int>(rows.size()))
        return {};
    return createIndex(row, 0, rows[static_cast<std::size_t>(row)].get());
}

QModelIndex FileOutlineModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    const Item *owner = item(child)->parent;
    // Top-level items point at the root item, but Qt expects an invalid index as their parent.
    if (!owner || owner == &m_root)
        return {};
    return createIndex(owner->row, 0, owner);
}

int FileOutlineModel::rowCount(const QModelIndex &parent) const
{
    return static_cast<int>(rowsOf(*item(parent)).size());
}

int FileOutlineModel::columnCount(const QModelIndex &) const
{
    return 1;
}

bool FileOutlineModel::hasChildren(const QModelIndex &parent) const
{
    return item(parent)->hasChildList;
}

QVariant FileOutlineModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return item(index)->node.name;
    if (role == NodeRole)
        return item(index)->node.url;
    if (role == Qt::AccessibleTextRole)
        return accessibleText(*item(index));
    return {};
}

// Counting a read folder's items makes its rows if they were not made yet; a read but empty folder
// is told with a count of 0.
QString FileOutlineModel::accessibleText(const Item &row)
{
    const FileNode &node = row.node;
    QStringList parts{node.name, kindWord(node)};
    if (node.isDirectory) {
        // A folder not read yet has no count to tell.
        if (row.hasChildList)
            parts << countText(qsizetype(rowsOf(row).size()), QStringLiteral("item"));
    } else {
        parts << fileSizeText(node.fileSize);
    }
    return parts.join(QStringLiteral(", "));
}

Qt::ItemFlags FileOutlineModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled
                           : Qt::NoItemFlags;
}

} // namespace quillo
