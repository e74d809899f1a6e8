#pragma once

#include "browse/SampleSetStore.h"

#include <QMenu>
#include <QUuid>

#include <functional>
#include <optional>

namespace quillo {

class BrowseSetsModel;
struct FileNode;

// The "ADD TO SET" menu of a file's context menu: the sample sets as nested menus that mirror
// the set tree, the TARGET set marked, then "NEW SET…". It does nothing by itself: the row that
// embeds it says what choosing a set and "NEW SET…" do. Owned by its parent menu. GUI thread.
class AddToSetMenu : public QMenu
{
public:
    using Choose = std::function<void(const QUuid &setID)>;

    // `sets` are the top-level sets in the order shown, `targetID` the store's TARGET.
    AddToSetMenu(const QList<SampleSet> &sets, const std::optional<QUuid> &targetID,
                 std::function<void()> onNewSet, Choose action, QWidget *parent = nullptr);

    // The menu of a file row or preview: choosing a set adds `node` to it through `sets`
    // (whose toast tells the outcome); "NEW SET…" calls `onNewSet` with the node's url.
    static AddToSetMenu *forNode(BrowseSetsModel &sets, const FileNode &node,
                                 std::function<void(const QString &url)> onNewSet,
                                 QWidget *parent = nullptr);

    // A set's entry: its name in capitals, followed by "  ● TARGET" for the TARGET.
    static QString entryTitle(const SampleSet &set, const std::optional<QUuid> &targetID);

private:
    // Adds the entry of `set` to `menu`: a button, or a submenu when it has subsets.
    void addEntry(QMenu &menu, const SampleSet &set, const std::optional<QUuid> &targetID);

    Choose m_action;
};

} // namespace quillo
