/*
 * Serves the rows of the browse file list, either a folder's nodes with an optional ".." row on
 * top or a flat list of search hits. New content comes in through setNodes(), updateNodes() or
 * setHits(), which reset the model or, for a changed folder, insert and remove just the rows that
 * differ. Kind and texts are worked out when a view first asks for a row and cached by position in
 * m_described, which must keep the length of the node list. Cursor, selection and playback marks
 * are not cached but read from the shared marks object.
 */
#include "browse/ui/BrowseFileListModel.h"

#include "browse/BrowseRowMarks.h"
#include "browse/ui/BrowseFileRowDelegate.h"

namespace quillo {

namespace {

template <typename T> bool sameStorage(const QList<T> &a, const QList<T> &b)
{
    // Qt lists share their storage until one is changed, so equal pointers mean equal contents
    // without comparing nodes. Equal contents in separate storage count as different, which costs
    // a rebuild but is never wrong. Two empty lists match whatever their pointers.
    return (a.isEmpty() && b.isEmpty()) || (a.size() == b.size() && a.constData() == b.constData());
}

} // namespace

BrowseFileListModel::BrowseFileListModel(BrowseRowMarks &marks, QObject *parent)
    : QAbstractListModel(parent), m_marks(marks)
{
    const auto repainted = [this](const auto &from, const auto &to) { repaint(from, to); };
    connect(&marks, &BrowseRowMarks::cursorIDChanged, this, repainted);
    connect(&marks, &BrowseRowMarks::selectedIDChanged, this, repainted);
    connect(&marks, &BrowseRowMarks::playingURLChanged, this, repainted);
}

bool BrowseFileListModel::setNodes(const QList<FileNode> &nodes, bool showsUp, Describe describe)
{
    // Taken over even when the rows stay. Texts already cached are then kept until redescribe().
    m_describe = std::move(describe);
    if (m_rows == Rows::nodes && sameStorage(nodes, m_nodes) && showsUp == m_showsUp)
        return false;
    reset([&] {
        m_rows = Rows::nodes;
        m_nodes = nodes;
        m_hits.clear();
        m_showsUp = showsUp;
    });
    return true;
}

bool BrowseFileListModel::updateNodes(const QList<FileNode> &nodes, bool showsUp, Describe describe)
{
    // Falls back to setNodes() where there are no rows to keep or the layout changes; its result
    // tells the caller whether the model was reset.
    if (m_rows != Rows::nodes || showsUp != m_showsUp || m_nodes.isEmpty() || nodes.isEmpty() ||
        sameStorage(nodes, m_nodes))
        return setNodes(nodes, showsUp, std::move(describe));
    QHash<QString, qsizetype> newPosition;
    newPosition.reserve(nodes.size());
    for (qsizetype i = 0; i < nodes.size(); ++i)
        newPosition.insert(nodes[i].url, i);
    // The rows kept must come in the order they had; else the rows are made anew.
    qsizetype last = -1;
    for (const FileNode &node : std::as_const(m_nodes)) {
        const auto found = newPosition.constFind(node.url);
        if (found == newPosition.cend())
            continue;
        // Old a, b, c against new a, c, d gives positions 0 and 1, which rise, so the rows can be
        // patched. Against new c, a the positions are 1 and then 0, and the model is reset.
        if (*found < last)
            return setNodes(nodes, showsUp, std::move(describe));
        last = *found;
    }
    // Moved only now, because the fallback paths above still had to pass it on.
    m_describe = std::move(describe);
    const int first = m_showsUp ? 1 : 0;
    // Gone rows, in runs from the bottom.
    for (qsizetype end = m_nodes.size(); end > 0;) {
        if (newPosition.contains(m_nodes[end - 1].url)) {
            --end;
            continue;
        }
        qsizetype start = end - 1;
        while (start > 0 && !newPosition.contains(m_nodes[start - 1].url))
            --start;
        // Qt wants the last row inclusive, while end is one past the run.
        beginRemoveRows({}, first + int(start), first + int(end) - 1);
        m_nodes.remove(start, end - start);
        m_described.erase(m_described.begin() + start, m_described.begin() + end);
        // Cleared before the end call, since a view may look up a row as soon as it hears of the
        // change.
        m_rowOfURL.clear();
        endRemoveRows();
        end = start;
    }
    // New rows, in runs from the top; a row kept takes the node as read now.
    for (qsizetype at = 0; at < nodes.size();) {
        if (at < m_nodes.size() && m_nodes[at].url == nodes[at].url) {
            m_nodes[at] = nodes[at];
            m_described[size_t(at)].reset();
            ++at;
            continue;
        }
        // Up to the next row kept, m_nodes[at] while the run is not in yet.
        qsizetype end = at + 1;
        while (end < nodes.size() && (at >= m_nodes.size() || nodes[end].url != m_nodes[at].url))
            ++end;
        beginInsertRows({}, first + int(at), first + int(end) - 1);
        // Opens the gap with blank nodes and fills it before endInsertRows() lets views read the
        // rows.
        m_nodes.insert(at, end - at, FileNode());
        for (qsizetype i = at; i < end; ++i)
            m_nodes[i] = nodes[i];
        m_described.insert(m_described.begin() + at, size_t(end - at), std::nullopt);
        m_rowOfURL.clear();
        endInsertRows();
        at = end;
    }
    m_nodes = nodes; // the same rows, in the storage a refresh compares
    m_rowOfURL.clear();
    // Sizes, dates and item counts may have changed: the kept rows are described again.
    if (rowCount() > first)
        Q_EMIT dataChanged(index(first), index(rowCount() - 1));
    // The model was not reset, so views can keep their place.
    return false;
}

bool BrowseFileListModel::setHits(const QList<BrowseSearchHit> &hits, Describe describe)
{
    m_describe = std::move(describe);
    if (m_rows == Rows::hits && sameStorage(hits, m_hits))
        return false;
    reset([&] {
        m_rows = Rows::hits;
        m_hits = hits;
        m_nodes.clear();
        // Hits have no ".." row, which is why hit() can use the row as the index.
        m_showsUp = false;
    });
    return true;
}

void BrowseFileListModel::reset(const std::function<void()> &change)
{
    beginResetModel();
    change();
    // Sized after the change, because nodeCount() depends on the new mode and list.
    m_described.assign(size_t(nodeCount()), std::nullopt);
    m_rowOfURL.clear();
    ++m_resetCount;
    endResetModel();
}

void BrowseFileListModel::redescribe()
{
    m_described.assign(size_t(nodeCount()), std::nullopt);
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

qsizetype BrowseFileListModel::nodeCount() const
{
    return m_rows == Rows::nodes ? m_nodes.size() : m_hits.size();
}

const FileNode *BrowseFileListModel::node(int row) const
{
    // With a ".." row, row 0 gives -1 and so null, and row 3 gives node 2.
    const qsizetype position = row - (m_showsUp ? 1 : 0);
    if (position < 0 || position >= nodeCount())
        return nullptr;
    return m_rows == Rows::nodes ? &m_nodes[position] : &m_hits[position].node;
}

const BrowseSearchHit *BrowseFileListModel::hit(int row) const
{
    if (m_rows != Rows::hits || row < 0 || row >= m_hits.size())
        return nullptr;
    return &m_hits[row];
}

std::optional<int> BrowseFileListModel::rowOf(const QString &url) const
{
    // Built at the first lookup after a change; an empty table means not built yet. The loop skips
    // the ".." row, for which node() is null.
    if (m_rowOfURL.isEmpty() && nodeCount() > 0) {
        m_rowOfURL.reserve(nodeCount());
        for (int row = m_showsUp ? 1 : 0; row < rowCount(); ++row)
            m_rowOfURL.insert(node(row)->url, row);
    }
    const auto found = m_rowOfURL.constFind(url);
    if (found == m_rowOfURL.constEnd())
        return std::nullopt;
    return *found;
}

QList<FileNode> BrowseFileListModel::nodes() const
{
    if (m_rows == Rows::nodes)
        return m_nodes;
    QList<FileNode> nodes;
    nodes.reserve(m_hits.size());
    for (const BrowseSearchHit &hit : m_hits)
        nodes.append(hit.node);
    return nodes;
}

int BrowseFileListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: no row has children.
    if (parent.isValid())
        return 0;
    return int(nodeCount()) + (m_showsUp ? 1 : 0);
}

const BrowseFileListModel::Described &BrowseFileListModel::described(int row) const
{
    // The row must be a node's row: for ".." the position would wrap round to a huge index.
    const size_t position = size_t(row - (m_showsUp ? 1 : 0));
    std::optional<Described> &slot = m_described[position];
    if (!slot) {
        const FileNode &n = *node(row);
        // Runs once per row until the slot is cleared, so rows that no view asks for cost nothing.
        // Without a describe function the texts are the defaults.
        slot = Described{BrowseFileKind::fromFileName(n.name, n.isDirectory),
                         m_describe ? m_describe(n, qsizetype(position)) : RowTexts{}};
    }
    return *slot;
}

QVariant BrowseFileListModel::data(const QModelIndex &index, int role) const
{
    using D = BrowseFileRowDelegate;
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (isUpRow(index.row())) {
        switch (role) {
        case Qt::DisplayRole:
            return QStringLiteral("..");
        case D::KindRole:
            return QVariant::fromValue(BrowseFileKind::make(BrowseFileKind::Case::up));
        case Qt::AccessibleTextRole:
            return D::accessibleText(index);
        default:
            return {};
        }
    }
    const FileNode &n = *node(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return n.name;
    case D::KindRole:
        return QVariant::fromValue(described(index.row()).kind);
    case D::SizeTextRole:
        return described(index.row()).texts.sizeText;
    case D::ModifiedTextRole:
        return described(index.row()).texts.modifiedText;
    case D::SelectedRole:
        // Read live, so a moved mark needs a repaint but no new description.
        return m_marks.isMarked(n.url);
    case D::BadgeRole:
        if (const std::optional<BrowseBadge> &badge = described(index.row()).texts.badge)
            return QVariant::fromValue(*badge);
        return {};
    case D::HasAuditionRole:
        return described(index.row()).texts.hasAudition;
    case D::AuditionPlayingRole:
        return m_marks.playingURL() == n.url;
    case D::OpacityRole:
        // Full opacity is reported as no value, as are a missing badge and an empty tooltip.
        if (const double opacity = described(index.row()).texts.opacity; opacity < 1)
            return opacity;
        return {};
    case Qt::ToolTipRole:
        if (const QString &tip = described(index.row()).texts.toolTip; !tip.isEmpty())
            return tip;
        return {};
    case Qt::AccessibleTextRole:
        return D::accessibleText(index);
    default:
        return {};
    }
}

void BrowseFileListModel::repaint(const std::optional<QString> &from,
                                  const std::optional<QString> &to)
{
    // Both rows need painting: the one that loses the mark and the one that gains it. A URL that
    // is not listed here is passed over.
    for (const std::optional<QString> &url : {from, to}) {
        if (!url)
            continue;
        if (const std::optional<int> row = rowOf(*url))
            Q_EMIT marksChanged(index(*row));
    }
}

} // namespace quillo
