/*
 * Keeps three optional URLs and stores each change before announcing it, so a slot that asks the
 * object back already sees the new mark.
 */
#include "browse/BrowseRowMarks.h"

#include <utility>

namespace quillo {

BrowseRowMarks::BrowseRowMarks(QObject *parent) : QObject(parent)
{}

void BrowseRowMarks::setCursorID(const URL &url)
{
    if (m_cursorID == url)
        return;
    const URL from = std::exchange(m_cursorID, url);
    Q_EMIT cursorIDChanged(from, m_cursorID);
}

void BrowseRowMarks::setSelectedID(const URL &url)
{
    if (m_selectedID == url)
        return;
    const URL from = std::exchange(m_selectedID, url);
    Q_EMIT selectedIDChanged(from, m_selectedID);
}

void BrowseRowMarks::setPlayingURL(const URL &url)
{
    if (m_playingURL == url)
        return;
    const URL from = std::exchange(m_playingURL, url);
    Q_EMIT playingURLChanged(from, m_playingURL);
}

bool BrowseRowMarks::isMarked(const QString &url) const
{
    // A mark that is not set matches no row: an empty optional is unequal to every string, even an
    // empty one.
    return m_cursorID == url || m_selectedID == url;
}

} // namespace quillo
