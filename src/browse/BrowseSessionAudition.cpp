/*
 * Previews samples through the player and works out which file on disk a browsed row can be shown
 * as. The audition URL marks the row last played or stepped to, while the audition mode decides
 * whether stepping plays the next row or just moves to it. Revealing maps an unpacked file back to
 * its archive, then has a worker check that path before anything is shown.
 */
#include "browse/BrowseSessionViewModel.h"
#include "core/PathRules.h"
#include "platform/FileManager.h"
#include "samples/SampleEditStore.h"

#include <QDir>

#include <algorithm>

namespace quillo {

namespace {

using PathRules::standardized;

} // namespace

// The player's own state decides, not m_auditionURL, so a row that has finished playing starts
// again from 0.
void BrowseSessionViewModel::toggleAudition(const QString &url)
{
    if (m_player->isPlaying() && m_player->currentURL() == url) {
        m_player->stop();
        return;
    }
    m_player->play(url, 0, std::nullopt, m_player->loopsWholeFiles());
    setAuditionURL(url);
}

void BrowseSessionViewModel::auditionRow(const QString &url)
{
    toggleAudition(url);
    // The toggle may just as well have stopped the row, and then the mode stays as it was.
    if (m_auditionURL == url && m_player->isPlaying())
        setAuditionOn(true);
}

bool BrowseSessionViewModel::endAudition()
{
    if (!m_isAuditionOn && !m_player->isPlaying())
        return false;
    setAuditionOn(false);
    m_player->stop();
    return true;
}

void BrowseSessionViewModel::stepAudition(int delta, const QStringList &urls)
{
    if (delta == 0 || urls.isEmpty())
        return;
    // With 5 rows and index 3, a delta of 4 gives 7, clamped to 4. A URL outside the list enters
    // at the last row going back and at the first going forward.
    const qsizetype current = m_auditionURL ? urls.indexOf(*m_auditionURL) : -1;
    qsizetype target = 0;
    if (current >= 0)
        target = std::clamp<qsizetype>(current + delta, 0, urls.size() - 1);
    else
        target = delta < 1 ? urls.size() - 1 : 0;
    if (m_isAuditionOn)
        m_player->play(urls[target], 0, std::nullopt, m_player->loopsWholeFiles());
    else
        m_player->stop();
    setAuditionURL(urls[target]);
}

std::optional<QString> BrowseSessionViewModel::revealableURL(const QString &url) const
{
    // At most one pass per unpacked folder, so the walk ends even if entries lead back to each
    // other.
    const QList<MacAddService::Unpacked> unpacked = openedUnpacked();
    QString current = standardized(url);
    // One level out per pass: a file of an archive that came out of another archive.
    for (qsizetype pass = 0; pass < unpacked.size(); ++pass) {
        const auto holder = std::find_if(
            unpacked.cbegin(), unpacked.cend(), [&](const MacAddService::Unpacked &entry) {
                // The added slash keeps "/a/kit" from claiming a file in "/a/kit2".
                return current.startsWith(standardized(entry.folder) + u'/');
            });
        if (holder == unpacked.cend())
            break;
        current = standardized(holder->source);
    }
    if (current.startsWith(standardized(ChipTuneService::chipCacheFolder()) + u'/'))
        return std::nullopt;
    return current;
}

void BrowseSessionViewModel::revealInFinder(const QString &url)
{
    const std::optional<QString> target = revealableURL(url);
    if (!target)
        return;
    m_workers.run([path = *target](std::stop_token) { return SampleEditStore::availability(path); },
                  [this, path = *target](SampleEditStore::Availability availability) {
                      switch (availability) {
                      case SampleEditStore::Availability::present:
                          revealInFolder(path);
                          break;
                      case SampleEditStore::Availability::notFound:
                          m_sets->showSetToast(QStringLiteral("NOT FOUND"));
                          break;
                      case SampleEditStore::Availability::notMounted:
                          m_sets->showSetToast(QStringLiteral("NOT MOUNTED"));
                          break;
                      }
                  });
}

} // namespace quillo
