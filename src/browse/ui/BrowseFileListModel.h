#pragma once

#include "browse/BrowseTypes.h"
#include "browse/FileNode.h"
#include "browse/ui/BrowseFileGlyph.h"
#include "browse/ui/BrowseRowBadge.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>

#include <functional>
#include <optional>
#include <vector>

namespace quillo {

class BrowseRowMarks;

// The rows of the version pane's list in the roles BrowseFileRowDelegate paints: the ".." row
// and the nodes of a folder, or the nodes of search hits. It holds the session's list as given
// (shared storage) and resets only when that storage changes; a row's texts are made once,
// when it is first shown; a change of the row marks names only the rows it touches. GUI
// thread; `marks` must outlive the model.
class BrowseFileListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // What a node's row shows besides its name and kind.
    struct RowTexts {
        QString sizeText;
        QString modifiedText;
        std::optional<BrowseBadge> badge;
        QString toolTip;
        bool hasAudition = false;
        double opacity = 1;
    };
    // Describes the node at `position` of the nodes or hits given (the ".." row not counted).
    using Describe = std::function<RowTexts(const FileNode &node, qsizetype position)>;

    explicit BrowseFileListModel(BrowseRowMarks &marks, QObject *parent = nullptr);

    // Shows `nodes` below a ".." row when `showsUp`. The rows are made anew only when `nodes`
    // is other storage than the list shown (two empty lists are the same) or `showsUp` or the
    // kind of rows changed; otherwise only `describe` is taken for rows described later.
    // True when the rows were made anew.
    bool setNodes(const QList<FileNode> &nodes, bool showsUp, Describe describe);
    // Shows `nodes`, the shown folder read again: a row whose URL stays keeps its place in the
    // view (its element, the current row and the selection stay on it), gone rows are removed
    // and new ones inserted. Made anew as setNodes does when folder rows are not what is shown,
    // `showsUp` changed or the rows kept come in another order. True when the rows were made anew.
    bool updateNodes(const QList<FileNode> &nodes, bool showsUp, Describe describe);
    // Shows the nodes of `hits`, on the same terms.
    bool setHits(const QList<BrowseSearchHit> &hits, Describe describe);
    // Describes every row again (an index was built, the history changed) and repaints them.
    void redescribe();
    int resetCount() const { return m_resetCount; }
    const BrowseRowMarks &marks() const { return m_marks; }

    bool showsUp() const { return m_showsUp; }
    bool isUpRow(int row) const { return m_showsUp && row == 0; }
    // The node of `row`; none for the ".." row or a row out of range.
    const FileNode *node(int row) const;
    // The hit of `row` while hits are shown.
    const BrowseSearchHit *hit(int row) const;
    // The row of the node at `url`.
    std::optional<int> rowOf(const QString &url) const;
    // The nodes as the keys step through them: every row but "..".
    QList<FileNode> nodes() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

Q_SIGNALS:
    // The selected or playing mark of the row at `index` changed: only its look, so a view
    // repaints it (dataChanged would lay out a QListView's rows again).
    void marksChanged(const QModelIndex &index);

private:
    struct Described {
        BrowseFileKind kind;
        RowTexts texts;
    };
    enum class Rows { nodes, hits };

    qsizetype nodeCount() const;
    const Described &described(int row) const;
    void repaint(const std::optional<QString> &from, const std::optional<QString> &to);
    void reset(const std::function<void()> &change);

    BrowseRowMarks &m_marks;
    Rows m_rows = Rows::nodes;
    QList<FileNode> m_nodes;
    QList<BrowseSearchHit> m_hits;
    bool m_showsUp = false;
    Describe m_describe;
    mutable std::vector<std::optional<Described>> m_described;
    mutable QHash<QString, int> m_rowOfURL; // made on first use after a reset
    int m_resetCount = 0;
};

} // namespace quillo
