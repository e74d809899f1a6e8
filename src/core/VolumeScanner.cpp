/*
 * Sorts the mounted volumes into M8 cards, other cards and the rest, and finds a known card again.
 * A scan filters the volumes by name and directory, hands the rest to a small group of worker
 * threads that probe and classify them, then counts and sorts the outcomes. The re-probe and the
 * UUID lookup ask the same disk info provider, but apply no excluded names and no card detection.
 * Each probe runs under a Deadline, which joins the time limit and the caller's stop into one
 * token. The operations share the options, fixed after construction, and the settings, read under
 * a mutex.
 */
#include "core/VolumeScanner.h"

#include "core/AppSettings.h"
#include "core/Check.h"
#include "core/ErrorText.h"
#include "core/FinderOrder.h"
#include "core/Log.h"
#include "core/M8SongParser.h"
#include "core/UnicodeText.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <vector>

namespace quillo {

namespace {

// Counted in user-perceived characters by firstCharacters(), not in UTF-16 units.
constexpr qsizetype kExcludedVolumesMaxCharacters = 1024;

QString volumeNameOf(const QString &mountPath)
{
    // cleanPath() drops a trailing slash, which would leave fileName() empty: "/media/M8/" gives
    // "M8". The root "/" gives an empty name.
    return QFileInfo(QDir::cleanPath(mountPath)).fileName();
}

bool isDirectory(const QString &path)
{
    // Also false when the mount point has gone since the volume list was read.
    return QFileInfo(path).isDir();
}

// Spaces and tabs: the Unicode space separators and the tab, not line breaks.
bool isSpaceOrTab(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString trimmedOfSpacesAndTabs(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Both loops stop where begin meets end, so a text of spaces alone gives an empty string,
    // which userExcludedNames() drops.
    while (begin < end && isSpaceOrTab(text[begin]))
        ++begin;
    while (end > begin && isSpaceOrTab(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin).toString();
}

// The first `count` user-perceived characters of `text`.
QString firstCharacters(const QString &text, qsizetype count)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    // Steps from one grapheme boundary to the next, so a letter is never cut from its combining
    // marks. For "abc" and count 2, `end` becomes 1, then 2, and the result is "ab".
    // toNextBoundary() gives -1 past the end, so a shorter text comes back whole.
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype next = graphemes.toNextBoundary();
        if (next < 0)
            return text;
        end = next;
    }
    return text.left(end);
}

// scan() passes each volume name through the same conversion, so both sides of the comparison have
// one form. Names that become equal by it merge into one entry.
QSet<QString> normalizedNames(const QSet<QString> &names)
{
    QSet<QString> result;
    for (const QString &name : names)
        result.insert(UnicodeText::precomposed(name));
    return result;
}

// Finder-like order: case-insensitive, runs of digits by value; equal names keep their order.
void sortByVolumeName(QList<SDCard> &cards)
{
    const QCollator collator = finderCollator();
    // The lists arrive in probe completion order, so cards with equal names may change places from
    // one scan to the next.
    std::stable_sort(cards.begin(), cards.end(), [&](const SDCard &a, const SDCard &b) {
        return collator.compare(a.volumeName, b.volumeName) < 0;
    });
}

} // namespace

// m_source is declared ahead of m_forward because the callback runs inside this constructor when
// `outer` has already fired. The watchdog starts last, in the body, when the members it uses
// exist.
VolumeScanner::Deadline::Deadline(double seconds, std::stop_token outer)
    : m_forward(std::move(outer), [this] { m_source.request_stop(); })
{
    // Keeps the conversion below in range: 1e9 seconds are 1e18 nanoseconds, which still fit a
    // signed 64-bit count. NaN and infinity fail the check too.
    QUILLO_CHECK(std::isfinite(seconds) && seconds < 1e9, seconds = 1e9);
    // A negative limit counts as zero and expires at once; 5.0 gives 5,000,000,000 ns.
    const auto limit = std::chrono::nanoseconds(
        static_cast<std::uint64_t>(std::max(seconds, 0.0) * 1'000'000'000.0));
    const auto end = std::chrono::steady_clock::now() + limit;
    m_watchdog = std::jthread([this, end](std::stop_token finished) {
        std::unique_lock lock(m_mutex);
        // The predicate is constantly false, so a spurious wake-up goes back to waiting. The wait
        // ends at `end`, or earlier when the destructor requests the thread's stop.
        m_changed.wait_until(lock, finished, end, [] { return false; });
        if (finished.stop_requested())
            return;
        // Set before the token fires, so withTimeout() finds expired() true when the operation
        // ends because of the token. The lock is released first because request_stop() runs the
        // registered callbacks on this thread, and they should not run with the mutex held.
        m_expired = true;
        lock.unlock();
        m_source.request_stop();
    });
}

VolumeScanner::Deadline::~Deadline()
{
    // Wakes the watchdog at once instead of leaving it asleep until the limit; the join then makes
    // sure that it no longer touches the other members.
    m_watchdog.request_stop();
    m_watchdog.join();
}

bool VolumeScanner::Deadline::expired() const
{
    std::lock_guard lock(m_mutex);
    return m_expired;
}

VolumeScanner::VolumeScanner(const QSettings &settings) : VolumeScanner(settings, Options())
{}

// Opens a QSettings object of its own on the same file and format, so the caller's object need not
// outlive the scanner or be shared with its threads.
VolumeScanner::VolumeScanner(const QSettings &settings, Options options)
    : m_options(std::move(options)),
      m_settings(std::make_unique<QSettings>(settings.fileName(), settings.format()))
{
    // Empty callbacks are replaced once, here, so the operations call them without a test. The
    // other-card predicate passed to probeAll() is different: there, empty means that no volume is
    // an other card.
    if (!m_options.volumesProvider)
        m_options.volumesProvider = [] { return listVolumes(); };
    if (!m_options.diskInfoProvider)
        m_options.diskInfoProvider = [](const MountedVolume &volume, std::stop_token stop) {
            return DiskProbe::runDiskProbe(volume.device, std::move(stop));
        };
    if (!m_options.cardDetector)
        m_options.cardDetector = &VolumeScanner::defaultCardDetector;
    if (!m_options.accessDenied)
        m_options.accessDenied = [](const QString &volumePath) {
            return folderAccessDenied(volumePath);
        };
    if (!m_options.otherCardClassifier)
        m_options.otherCardClassifier = &VolumeScanner::defaultOtherCardClassifier;
    // With no worker, probeAll() would return no outcomes for a list that has candidates.
    QUILLO_CHECK(m_options.concurrencyLimit > 0, m_options.concurrencyLimit = 1);
}

// Defined here because the header only forward-declares QSettings, and unique_ptr needs the
// complete type to delete it.
VolumeScanner::~VolumeScanner() = default;

std::optional<bool> VolumeScanner::storedBool(QAnyStringView key) const
{
    // Const operations may run on several threads at once, and all of them read through this one
    // QSettings object.
    std::lock_guard lock(m_settingsMutex);
    return AppSettings::storedBool(*m_settings, key);
}

QString VolumeScanner::storedString(QAnyStringView key) const
{
    std::lock_guard lock(m_settingsMutex);
    return AppSettings::storedString(*m_settings, key).value_or(QString());
}

QSet<QString> VolumeScanner::userExcludedNames() const
{
    const QString value = firstCharacters(storedString(AppSettings::kExcludedVolumesKey),
                                          kExcludedVolumesMaxCharacters);
    QSet<QString> names;
    // The pieces are views into `value`, which must therefore live as long as the loop. " M8
    // ,,Backup, " gives "M8" and "Backup".
    for (const QStringView piece : QStringView(value).tokenize(QLatin1Char(','))) {
        const QString name = trimmedOfSpacesAndTabs(piece);
        if (!name.isEmpty())
            names.insert(name);
    }
    return names;
}

VolumeScanner::OtherCardClassifier VolumeScanner::effectiveOtherCardClassifier() const
{
    // Tested before the volumes are read, so nothing is enumerated while the setting is off.
    // otherCardClassifierFor() tests it again because scan() calls that directly.
    if (!storedBool(AppSettings::kRecognizeOtherCardsKey).value_or(false))
        return {};
    QList<MountedVolume> volumes;
    try {
        volumes = m_options.volumesProvider();
    } catch (const std::exception &error) {
        // Not fatal here: the predicate is then built from the mount points of the system table
        // alone.
        qCWarning(lcCore) << "Mounted volumes unreadable while locating the backup folder:"
                          << error.what();
    }
    return otherCardClassifierFor(volumes);
}

VolumeScanner::OtherCardClassifier
VolumeScanner::otherCardClassifierFor(const QList<MountedVolume> &volumes) const
{
    if (!storedBool(AppSettings::kRecognizeOtherCardsKey).value_or(false))
        return {};
    const QString backupBase =
        AppSettings::defaultBackupBaseURL(storedString(AppSettings::kBackupBaseDirPathKey));

    // Every mount point of the system, plus the volumes we were given (which may lie deeper).
    QStringList mountPoints;
    try {
        for (const MountEntry &entry : MountTable::read())
            mountPoints.append(entry.mountPoint);
    } catch (const MountTableError &error) {
        // Goes on with the mount points of the given volumes.
        qCWarning(lcCore) << error.what();
    }
    for (const MountedVolume &volume : volumes) {
        // Links are resolved because volumeHoldsBackupFolder() compares canonical paths. The
        // result is empty for a path that does not exist; the path is then kept as listed.
        const QString canonical = QFileInfo(volume.mountPath).canonicalFilePath();
        mountPoints.append(canonical.isEmpty() ? volume.mountPath : canonical);
    }

    // Everything is captured by value, since the predicate outlives this call and runs on worker
    // threads without touching the scanner or its settings. It keeps the mount points of this
    // moment; a volume mounted later needs a new predicate.
    return [classifier = m_options.otherCardClassifier, backupBase,
            mountPoints](const QString &volumePath, const DiskInfo &info) {
        // The classifier goes first, so the backup folder is looked up on disk only for volumes it
        // accepts.
        return classifier(volumePath, info) &&
               !volumeHoldsBackupFolder(volumePath, backupBase, mountPoints);
    };
}

bool VolumeScanner::volumeHoldsBackupFolder(const QString &volumePath,
                                            const QString &backupBaseFolder,
                                            const QStringList &mountPoints)
{
    QString path = QDir::cleanPath(QFileInfo(backupBaseFolder).absoluteFilePath());
    // With "/media/M8/Backups/new" where only "/media/M8" exists, the path becomes
    // "/media/M8/Backups", then "/media/M8". The test for "/" ends the climb, because the parent
    // of "/" is "/" again.
    while (!QFileInfo::exists(path) && path != QLatin1String("/"))
        path = QFileInfo(path).path();
    // Both sides of the final comparison are canonical, as a link in either path would give one
    // volume two names. An empty result means that the path vanished after the loop, and the
    // answer is no.
    const QString existing = QFileInfo(path).canonicalFilePath();
    if (existing.isEmpty())
        return false;
    const QString holder = MountTable::mountPointOf(existing, mountPoints);
    if (holder.isEmpty())
        return false;
    const QString volume = QFileInfo(volumePath).canonicalFilePath();
    return holder == (volume.isEmpty() ? QDir::cleanPath(volumePath) : volume);
}

QList<MountedVolume> VolumeScanner::listVolumes(const QString &mountInfoPath)
{
    return MountTable::volumes(MountTable::read(mountInfoPath));
}

VolumeScanResult VolumeScanner::scan(std::stop_token stop) const
{
    throwIfStopped(stop);
    const QList<MountedVolume> volumes = m_options.volumesProvider();
    const QSet<QString> defaultNames = normalizedNames(m_options.defaultExcludedNames);
    const QSet<QString> userNames = normalizedNames(userExcludedNames());

    QList<MountedVolume> candidates;
    for (const MountedVolume &volume : volumes) {
        const QString name = volumeNameOf(volume.mountPath);
        const QString comparable = UnicodeText::precomposed(name);
        // The name tests come before isDirectory(), so the mount point of an excluded volume is
        // not touched on disk. A name in both sets is logged as a default exclusion.
        if (defaultNames.contains(comparable)) {
            qCDebug(lcCore).noquote()
                << QStringLiteral("Excluded volume '%1' reason=defaultExclusion").arg(name);
        } else if (userNames.contains(comparable)) {
            qCDebug(lcCore).noquote()
                << QStringLiteral("Excluded volume '%1' reason=userExclusion").arg(name);
        } else if (!isDirectory(volume.mountPath)) {
            qCDebug(lcCore).noquote()
                << QStringLiteral("Excluded volume '%1' reason=notDirectory").arg(name);
        } else {
            candidates.append(volume);
        }
    }

    // The predicate is built from all volumes, not just the candidates, so a backup folder on an
    // excluded volume is still placed there.
    const QList<ProbeOutcome> outcomes =
        probeAll(candidates, otherCardClassifierFor(volumes), stop);

    // Volumes filtered out above and ignored outcomes enter neither count. Of five volumes, with
    // one excluded by name, one ignored, two cards and one non-M8 volume, examinedCount is 3 and
    // excludedCount is 1.
    VolumeScanResult result;
    for (const ProbeOutcome &outcome : outcomes) {
        switch (outcome.kind) {
        case ProbeOutcome::Kind::card:
            ++result.examinedCount;
            result.cards.append(outcome.card);
            break;
        case ProbeOutcome::Kind::otherCard:
            ++result.examinedCount;
            result.otherCards.append(outcome.card);
            break;
        case ProbeOutcome::Kind::nonM8:
            qCDebug(lcCore).noquote() << QStringLiteral("Excluded volume '%1' reason=notM8Card")
                                             .arg(outcome.card.volumeName);
            ++result.examinedCount;
            ++result.excludedCount;
            result.otherVolumes.append(outcome.card);
            break;
        case ProbeOutcome::Kind::accessDenied:
            qCDebug(lcCore).noquote()
                << QStringLiteral("Volume '%1' reason=accessDenied").arg(outcome.card.volumeName);
            ++result.examinedCount;
            ++result.excludedCount;
            // A denied volume is put in both lists, so adding up their sizes would count it twice.
            result.otherVolumes.append(outcome.card);
            result.accessDenied.append(outcome.card);
            break;
        case ProbeOutcome::Kind::ignored:
            qCDebug(lcCore).noquote() << QStringLiteral("Excluded volume '%1' reason=%2")
                                             .arg(outcome.volumeName, outcome.reason);
            break;
        }
    }
    sortByVolumeName(result.cards);
    sortByVolumeName(result.otherCards);
    sortByVolumeName(result.otherVolumes);
    return result;
}

QList<VolumeScanner::ProbeOutcome> VolumeScanner::probeAll(const QList<MountedVolume> &candidates,
                                                           const OtherCardClassifier &otherCard,
                                                           std::stop_token stop) const
{
    if (candidates.isEmpty())
        return {};

    // Fires with the caller's token, through `forward`, and also when a worker fails. One failure
    // thus ends the other probes without a stop request on the caller's side.
    std::stop_source group;
    std::stop_callback forward(stop, [&group] { group.request_stop(); });
    // Guards `next`, `outcomes` and `failure` while the workers run.
    std::mutex mutex;
    qsizetype next = 0;
    QList<ProbeOutcome> outcomes;
    std::exception_ptr failure;

    // Each worker takes the next candidate as soon as its previous probe has finished.
    const auto worker = [&] {
        for (;;) {
            qsizetype index;
            {
                std::lock_guard lock(mutex);
                // No new probe starts after a failure. `next` is advanced under the same lock, so
                // two workers never get the same candidate.
                if (failure || next == candidates.size())
                    return;
                index = next++;
            }
            try {
                // Runs without the lock, or the probes would go one after another. A time-out or a
                // probe error returns as an ignored outcome and does not reach the catch block.
                ProbeOutcome outcome = probeDiskInfo(
                    candidates[index], m_options.probeTimeout, m_options.diskInfoProvider,
                    m_options.cardDetector, m_options.accessDenied, otherCard, group.get_token());
                std::lock_guard lock(mutex);
                outcomes.append(std::move(outcome));
            } catch (...) {
                {
                    std::lock_guard lock(mutex);
                    // An exception that left the thread function would end the program, so it is
                    // kept for the caller. The first one wins: stopping the group makes other
                    // workers throw Cancelled, which would hide the cause.
                    if (!failure)
                        failure = std::current_exception();
                }
                group.request_stop();
                return;
            }
        }
    };
    {
        // The end of this scope joins the threads, so none outlives the locals it refers to, and
        // `failure` and `outcomes` can be read below without the lock.
        std::vector<std::jthread> workers;
        // With a limit of 4, two candidates start two workers; ten start four, which share out the
        // other six as they become free.
        const qsizetype count = std::min<qsizetype>(m_options.concurrencyLimit, candidates.size());
        for (qsizetype i = 0; i < count; ++i)
            workers.emplace_back(worker);
    }
    if (failure)
        std::rethrow_exception(failure);
    return outcomes;
}

std::optional<SDCard> VolumeScanner::reprobeCard(const SDCard &card, std::stop_token stop) const
{
    // An empty UUID would otherwise match a probe that found none.
    if (card.diskUtilUUID.isEmpty())
        return std::nullopt;
    QList<MountedVolume> volumes;
    try {
        volumes = m_options.volumesProvider();
    } catch (const std::exception &error) {
        qCWarning(lcCore) << "Mounted volumes unreadable for re-probe:" << error.what();
        return std::nullopt;
    }
    // Cleaned on both sides, so a trailing slash does not hide the volume.
    const QString mountPath = QDir::cleanPath(card.mountPath);
    const auto volume = std::find_if(volumes.cbegin(), volumes.cend(), [&](const MountedVolume &v) {
        return QDir::cleanPath(v.mountPath) == mountPath;
    });
    if (volume == volumes.cend())
        return std::nullopt;

    DiskInfo info;
    try {
        info = withTimeout(m_options.probeTimeout, stop, [&](std::stop_token token) {
            return m_options.diskInfoProvider(*volume, std::move(token));
        });
    } catch (const Cancelled &) {
        // Caught ahead of the general handler, which would turn the caller's stop into "no card".
        throw;
    } catch (...) {
        qCDebug(lcCore).noquote() << QStringLiteral("Re-probe of %1 failed: %2")
                                         .arg(card.mountPath,
                                              describeException(std::current_exception()));
        return std::nullopt;
    }
    // Another card may have been mounted at the same path in the meantime.
    if (info.uuid != card.diskUtilUUID)
        return std::nullopt;
    // The kind is carried over from the given card; neither the card detector nor the other-card
    // predicate runs here.
    return SDCard{card.mountPath, volumeNameOf(card.mountPath), info.uuid, card.kind};
}

VolumeScanner::ValidateResult VolumeScanner::validateVolume(const QString &uuid,
                                                            std::stop_token stop) const
{
    if (uuid.isEmpty())
        return {ValidateResult::Kind::notFound, {}};
    QList<MountedVolume> volumes;
    try {
        volumes = m_options.volumesProvider();
    } catch (const std::exception &error) {
        qCCritical(lcCore).noquote()
            << QStringLiteral("Mounted volumes enumeration failed — scanFailed: %1")
                   .arg(QString::fromUtf8(error.what()));
        return {ValidateResult::Kind::scanFailed, {}};
    }

    // These two tell "not mounted" from "could not find out": `probed` is set when a probe is
    // tried, `answered` when one returns a different UUID.
    bool probed = false;
    bool answered = false;
    for (const MountedVolume &volume : volumes) {
        throwIfStopped(stop);
        if (!isDirectory(volume.mountPath))
            continue;
        probed = true;
        DiskInfo info;
        try {
            info = withTimeout(m_options.probeTimeout, stop, [&](std::stop_token token) {
                return m_options.diskInfoProvider(volume, std::move(token));
            });
        } catch (const Cancelled &) {
            throw;
        } catch (...) {
            qCDebug(lcCore).noquote()
                << QStringLiteral("Disk probe failed for %1: %2")
                       .arg(volume.mountPath, describeException(std::current_exception()));
            // The card may still be one of the later volumes, so one failure does not end the
            // search.
            continue;
        }
        if (info.uuid == uuid) {
            qCDebug(lcCore).noquote()
                << QStringLiteral("UUID %1 still mounted at %2").arg(uuid, volume.mountPath);
            return {
                ValidateResult::Kind::found,
                SDCard{volume.mountPath, volumeNameOf(volume.mountPath), uuid, SDCard::Kind::m8}};
        }
        answered = true;
    }
    // If two of three probes fail and the third gives another UUID, the answer is notFound; if all
    // three fail, it is scanFailed. With no directory to probe, `probed` stays false and the
    // answer is notFound.
    if (probed && !answered) {
        qCCritical(lcCore).noquote()
            << QStringLiteral("All disk probes of the mounted volumes failed — scanFailed");
        return {ValidateResult::Kind::scanFailed, {}};
    }
    qCDebug(lcCore).noquote()
        << QStringLiteral("UUID %1 not found among the mounted volumes (card pulled/replaced)")
               .arg(uuid);
    return {ValidateResult::Kind::notFound, {}};
}

VolumeScanner::ProbeOutcome VolumeScanner::probeDiskInfo(
    const MountedVolume &volume, double timeout, const DiskInfoProvider &diskInfoProvider,
    const VolumePredicate &cardDetector, const VolumePredicate &accessDenied,
    const OtherCardClassifier &otherCard, std::stop_token stop)
{
    const QString volumeName = volumeNameOf(volume.mountPath);
    DiskInfo info;
    try {
        info = withTimeout(timeout, stop, [&](std::stop_token token) {
            return diskInfoProvider(volume, std::move(token));
        });
    } catch (const Cancelled &) {
        // Has to pass through, because probeAll() ends the whole group on it, whereas a time-out
        // or a failed probe costs only this volume.
        throw;
    } catch (const TimeoutError &) {
        qCWarning(lcCore).noquote() << QStringLiteral("Disk probe of %1 (%2) timed out")
                                           .arg(volume.mountPath, volume.device);
        return ProbeOutcome::ignored(volumeName, QStringLiteral("diskutilTimedOut"));
    } catch (...) {
        qCWarning(lcCore).noquote() << QStringLiteral("Disk probe of %1 (%2) failed: %3")
                                           .arg(volume.mountPath, volume.device,
                                                describeException(std::current_exception()));
        return ProbeOutcome::ignored(volumeName, QStringLiteral("diskutilFailed"));
    }
    // The predicates run after the time limit has ended and get no stop token.
    return classifyDiskInfo(volume.mountPath, volumeName, info, cardDetector, accessDenied,
                            otherCard);
}

VolumeScanner::ProbeOutcome VolumeScanner::classifyDiskInfo(const QString &volumePath,
                                                            const QString &volumeName,
                                                            const DiskInfo &info,
                                                            const VolumePredicate &cardDetector,
                                                            const VolumePredicate &accessDenied,
                                                            const OtherCardClassifier &otherCard)
{
    // Without a UUID, reprobeCard() and validateVolume() could not find the card again.
    if (info.uuid.isEmpty())
        return ProbeOutcome::ignored(volumeName, QStringLiteral("noUUID"));
    // Both flags count: an internal device with a removable medium goes on to the tests below.
    if (info.isInternal && !info.isRemovable)
        return ProbeOutcome::ignored(volumeName, QStringLiteral("internalDevice"));

    // Non-M8 and denied volumes keep the kind m8 as well, so the outcome's kind tells them apart,
    // not the card's.
    SDCard card{volumePath, volumeName, info.uuid, SDCard::Kind::m8};
    if (cardDetector(volumePath))
        return {ProbeOutcome::Kind::card, card, {}, {}};
    // Tested before the other-card predicate, so a removable volume that cannot be listed is
    // reported as denied and not as an other card.
    if (accessDenied(volumePath))
        return {ProbeOutcome::Kind::accessDenied, card, {}, {}};
    if (otherCard && otherCard(volumePath, info)) {
        card.kind = SDCard::Kind::other;
        return {ProbeOutcome::Kind::otherCard, card, {}, {}};
    }
    return {ProbeOutcome::Kind::nonM8, card, {}, {}};
}

bool VolumeScanner::defaultCardDetector(const QString &volumePath)
{
    return looksLikeM8Card(volumePath);
}

bool VolumeScanner::defaultOtherCardClassifier(const QString &, const DiskInfo &info)
{
    // An exfat volume whose device is not reported as removable fails here and ends as nonM8.
    return info.isRemovable && !info.isDiskImage &&
           (info.fileSystem == QLatin1String("msdos") || info.fileSystem == QLatin1String("exfat"));
}

} // namespace quillo
