/*
 * Moves through the browsed tree by keyboard and tracks which pane has the keys. Opening an item
 * puts the cursor on its first row, and leaving it puts the cursor back on the item left, so going
 * in and out returns to the same place.
 */
#include "browse/BrowseNodeKind.h"
#include "browse/BrowseSessionViewModel.h"

#include <algorithm>

namespace quillo {

using BrowseNodeKind::Kind;

bool BrowseSessionViewModel::openItem(const FileNode &node)
{
    switch (BrowseNodeKind::of(node)) {
    case Kind::file:
        return false;
    case Kind::folder:
        openNode(node);
        break;
    case Kind::archive:
        openArchive(node);
        break;
    case Kind::module:
        openModule(node);
        break;
    }
    const QList<FileNode> rows = currentNodes();
    // The list may still be empty while the folder is read; the cursor is then cleared and the
    // flag below has it placed when the rows arrive.
    moveCursor(rows.isEmpty() ? std::nullopt : std::optional<FileNode>(rows.first()));
    // After the path change, which clears the flag.
    m_cursorOnArrival = isReadingFolder();
    return true;
}

bool BrowseSessionViewModel::openCursorItem(const QList<FileNode> &nodes)
{
    const std::optional<qsizetype> index = cursorIndex(nodes);
    if (!index)
        return false;
    // A copy: opening may replace the list `nodes` refers to.
    const FileNode node = nodes[*index]; // NOLINT(performance-unnecessary-copy-initialization)
    if (BrowseNodeKind::of(node) != Kind::file)
        return openItem(node);
    openNode(node);
    setCursorID(node.url);
    return true;
}

bool BrowseSessionViewModel::leaveFolder()
{
    if (m_path.isEmpty())
        return false;
    // Copied first, because popPath removes the entry it is read from.
    const QString left = m_path.last().url;
    popPath();
    const QList<FileNode> rows = currentNodes();
    const auto found = std::find_if(rows.cbegin(), rows.cend(),
                                    [&](const FileNode &node) { return node.url == left; });
    moveCursor(found == rows.cend() ? std::nullopt : std::optional<FileNode>(*found));
    return true;
}

void BrowseSessionViewModel::setKeysIn(FocusRequest pane, bool active)
{
    if (active) {
        if (m_keysIn == pane)
            return;
        m_keysIn = pane;
    } else {
        // If the new pane reports before the old one lets go, the late release must not clear the
        // new owner.
        if (m_keysIn != pane)
            return;
        m_keysIn.reset();
    }
    Q_EMIT keysInChanged();
}

void BrowseSessionViewModel::requestFocus(FocusRequest pane)
{
    m_focusRequest = pane;
    // The count rises even for the same pane, so a repeated request can be told from the last one.
    ++m_focusRequestCount;
    Q_EMIT focusRequestChanged();
}

} // namespace quillo
