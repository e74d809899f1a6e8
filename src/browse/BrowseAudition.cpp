/*
 * Keeps two marks beside one audio player: the file last auditioned, set at once by toggles and
 * steps, and the file now playing, read back from the player after its signals. Toggles, steps and
 * the audition and loop switches call the player directly, while the playing mark follows through
 * playerStateChanged and a queued updatePlayingURL. The audition switch decides whether a step
 * plays its target or silences the player. Revealing a file is a separate path: the URL is traced
 * out of opened archives, checked by a worker job, then shown or answered with a toast.
 */
#include "browse/BrowseAudition.h"

#include "browse/BrowseSessionViewModel.h"
#include "chip/ChipTuneService.h"
#include "core/PathRules.h"
#include "platform/AudioStream.h"
#include "platform/FileManager.h"
#include "samples/SampleEditStore.h"

#include <QPointer>

#include <algorithm>
#include <utility>

namespace quillo {

namespace {

using PathRules::standardized;

} // namespace

BrowseAudition::BrowseAudition(BrowseSessionViewModel &session, QObject *parent)
    : QObject(parent), m_session(session), m_player(std::make_unique<AudioPlayerService>())
{
    connect(m_player.get(), &AudioPlayerService::isPlayingChanged, this,
            &BrowseAudition::playerStateChanged);
    connect(m_player.get(), &AudioPlayerService::currentURLChanged, this,
            &BrowseAudition::playerStateChanged);
    // With nothing to play on, audition would fail on every row the keys land on: it ends at
    // the first failure, whose message stays, told once where it shows.
    connect(m_player.get(), &AudioPlayerService::playErrorChanged, this, [this] {
        // The flag is cleared directly and not through setAuditionOn, so no stop() goes to the
        // player from inside its own error signal. Other errors leave audition on, and the next
        // step can try its own file.
        const std::optional<QString> error = m_player->playError();
        if (!m_isAuditionOn || !error ||
            (*error != AudioPlayerService::kNoDevice && !isAudioSystemNotAnswering(*error)))
            return;
        m_isAuditionOn = false;
        Q_EMIT isAuditionOnChanged();
    });
}

BrowseAudition::~BrowseAudition() = default;

void BrowseAudition::playerStateChanged()
{
    // A play stops what played first, so one call passes through "stopped": the mark follows
    // the state the call leaves, once the event loop runs.
    if (std::exchange(m_playingUpdateQueued, true))
        return;
    // The flag set above stays true until updatePlayingURL runs, so a burst of player signals
    // costs one update.
    QMetaObject::invokeMethod(this, &BrowseAudition::updatePlayingURL, Qt::QueuedConnection);
}

void BrowseAudition::updatePlayingURL()
{
    // Cleared before the player is read, so a change signalled from here on queues a fresh update.
    m_playingUpdateQueued = false;
    const std::optional<QString> playing =
        m_player->isPlaying() ? m_player->currentURL() : std::nullopt;
    // A stop and restart of the same file ends on the URL already held and emits nothing.
    if (playing == m_playingURL)
        return;
    m_playingURL = playing;
    Q_EMIT playingURLChanged();
}

void BrowseAudition::setAuditionOn(bool on)
{
    const bool was = std::exchange(m_isAuditionOn, on);
    if (was == on)
        return;
    Q_EMIT isAuditionOnChanged();
    // Switching on starts nothing by itself; a later step or toggle does.
    if (was && !on)
        m_player->stop();
}

void BrowseAudition::setLoopOn(bool on)
{
    m_player->setLoopsWholeFiles(on);
    if (std::exchange(m_isLoopOn, on) != on)
        Q_EMIT isLoopOnChanged();
}

void BrowseAudition::setAuditionURL(std::optional<QString> url)
{
    if (m_auditionURL == url)
        return;
    m_auditionURL = std::move(url);
    Q_EMIT auditionURLChanged();
}

void BrowseAudition::toggleAudition(const QString &url)
{
    m_player->toggle(url);
    setAuditionURL(url);
}

void BrowseAudition::auditionRow(const QString &url)
{
    toggleAudition(url);
    // The toggle may have stopped this row; audition then keeps the state it had.
    if (m_auditionURL == url && m_player->isPlaying())
        setAuditionOn(true);
}

bool BrowseAudition::endAudition()
{
    if (!m_isAuditionOn && !m_player->isPlaying())
        return false;
    setAuditionOn(false);
    // setAuditionOn stops the player only if the switch was on; this call covers a file playing
    // with audition off.
    m_player->stop();
    return true;
}

void BrowseAudition::stepAudition(int delta, const QStringList &urls)
{
    if (delta == 0 || urls.isEmpty())
        return;
    // A mark that is not in the list gives -1 and counts as no mark. With five files, a mark at 3
    // and a delta of 4, the sum 7 is clamped to 4; from no mark, -1 gives 4 and 3 gives 0.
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

std::optional<QString> BrowseAudition::revealableURL(const QString &url) const
{
    const QList<MacAddService::Unpacked> unpacked = m_session.openedUnpacked();
    QString current = standardized(url);
    // One level out per pass: a file of an archive that came out of another archive.
    for (qsizetype pass = 0; pass < unpacked.size(); ++pass) {
        const auto holder = std::find_if(
            unpacked.cbegin(), unpacked.cend(), [&](const MacAddService::Unpacked &entry) {
                // The added slash keeps /c/A from claiming /c/AB/x.wav.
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

void BrowseAudition::revealInFinder(const QString &url)
{
    const std::optional<QString> target = revealableURL(url);
    if (!target)
        return;
    m_workers.run([path = *target](std::stop_token) { return SampleEditStore::availability(path); },
                  [this, path = *target](SampleEditStore::Availability availability) {
                      switch (availability) {
                      case SampleEditStore::Availability::present:
                          // The callback may run after this object is gone, hence the guarded
                          // pointer.
                          revealInFolder(path, [self = QPointer<BrowseAudition>(this), path] {
                              if (self)
                                  self->m_session.sets().showSetToast(noFileManagerText(path));
                          });
                          break;
                      case SampleEditStore::Availability::notFound:
                          m_session.sets().showSetToast(QStringLiteral("NOT FOUND"));
                          break;
                      case SampleEditStore::Availability::notMounted:
                          m_session.sets().showSetToast(QStringLiteral("NOT MOUNTED"));
                          break;
                      }
                  });
}

} // namespace quillo
