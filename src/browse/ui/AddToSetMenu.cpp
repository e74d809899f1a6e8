/*
 * Builds a nested menu from the set tree as it stands at construction; a later change of the sets
 * does not reach a menu already built. The constructor hands the top-level sets to addEntry, which
 * calls itself for subsets, and an entry at whatever depth ends in m_action of the top menu with
 * the id of its set. forNode binds the callbacks to one file.
 */
#include "browse/ui/AddToSetMenu.h"

#include "browse/BrowseSetsModel.h"
#include "browse/FileNode.h"

#include <utility>

namespace quillo {

AddToSetMenu::AddToSetMenu(const QList<SampleSet> &sets, const std::optional<QUuid> &targetID,
                           std::function<void()> onNewSet, Choose action, QWidget *parent)
    : QMenu(QStringLiteral("ADD TO SET"), parent), m_action(std::move(action))
{
    for (const SampleSet &set : sets)
        addEntry(*this, set, targetID);
    if (!sets.isEmpty())
        addSeparator();
    connect(addAction(QStringLiteral("NEW SET…")), &QAction::triggered, this,
            [onNewSet = std::move(onNewSet)] {
                if (onNewSet)
                    onNewSet();
            });
}

AddToSetMenu *AddToSetMenu::forNode(BrowseSetsModel &sets, const FileNode &node,
                                    std::function<void(const QString &url)> onNewSet,
                                    QWidget *parent)
{
    const SampleSetStore &store = sets.sampleSets();
    // The sets outlive every menu of the browse tab.
    BrowseSetsModel *owner = &sets;
    // Both callbacks hold copies of the node's data, since they run when an entry is triggered,
    // when the caller's node may be gone.
    return new AddToSetMenu(
        store.sets(), store.targetID(),
        [onNewSet = std::move(onNewSet), url = node.url] {
            if (onNewSet)
                onNewSet(url);
        },
        [owner, node](const QUuid &setID) { owner->addItemToSet(node, setID); }, parent);
}

QString AddToSetMenu::entryTitle(const SampleSet &set, const std::optional<QUuid> &targetID)
{
    QString title = set.name.toUpper();
    // An empty targetID equals no id, so without a TARGET no title gets the mark.
    if (targetID == set.id)
        title += QStringLiteral("  ● TARGET");
    return title;
}

void AddToSetMenu::addEntry(QMenu &menu, const SampleSet &set, const std::optional<QUuid> &targetID)
{
    // Copied because choose runs later, when the list that set refers into may no longer exist.
    const QUuid id = set.id;
    const auto choose = [this, id] {
        if (m_action)
            m_action(id);
    };
    if (set.children.isEmpty()) {
        connect(menu.addAction(entryTitle(set, targetID)), &QAction::triggered, this, choose);
        return;
    }
    // A set with subsets is chosen through the first item of its submenu, not its title.
    QMenu *sub = menu.addMenu(entryTitle(set, targetID));
    connect(sub->addAction(QStringLiteral("ADD TO ") + set.name.toUpper()), &QAction::triggered,
            this, choose);
    sub->addSeparator();
    for (const SampleSet &child : set.children)
        addEntry(*sub, child, targetID);
}

} // namespace quillo
