// Targets, backup sets with their notes, and version sizes.
#include "backup/BackupRepository.h"
#include "core/AppSettings.h"
#include "core/Cancellation.h"
#include "core/DiskProbe.h"
#include "core/ErrorText.h"
#include "core/PathRules.h"
#include "restore/Log.h"
#include "restore/RestoreViewModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/statvfs.h>

#include <algorithm>
#include <limits>
#include <mutex>

namespace quillo {

namespace {

QString notePath(const QString &versionFolder)
{
    return versionFolder + u'/' + BackupRepository::kNoteName;
}

// Writes the note of a version folder, or deletes it for an empty text; the error text for
// the screen when that fails. Blocking.
std::optional<QString> writeNote(const QString &versionFolder, const QString &text)
{
    // An empty text means no note, so the file goes. A note that was never there counts as
    // success, because a failed remove() matters just for a file that exists.
    const QString path = notePath(versionFolder);
    if (text.isEmpty()) {
        QFile file(path);
        if (file.exists() && !file.remove())
            return QStringLiteral("Could not delete note: ") + file.errorString();
        return std::nullopt;
    }
    // QSaveFile writes to a temporary file and puts it in place of the note in commit(). When
    // open, write or commit fails, the previous note is still there unchanged.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        return QStringLiteral("Could not save note: ") + file.errorString();
    return std::nullopt;
}

// Adds up the sizes and stops at the largest qint64 instead of overflowing, which would be
// undefined for a signed type. An empty hash gives 0.
qint64 saturatingSum(const QHash<QString, qint64> &sizes)
{
    qint64 total = 0;
    for (const qint64 size : sizes) {
        // The comparison is made before the addition, since a sum that overflowed could not be
        // tested afterwards. With total at max - 5 and size 10, max - 10 is below total, so max is
        // returned. The size > 0 test comes first because max - size would itself overflow for a
        // negative size.
        if (size > 0 && total > std::numeric_limits<qint64>::max() - size)
            return std::numeric_limits<qint64>::max();
        total += size;
    }
    return total;
}

// The probe's answer for the volume mounted at `mountPath`; nothing when it is not a mounted
// volume or the probe fails. Throws Cancelled.
std::optional<DiskInfo> probeMountedVolume(const VolumeScanner::Options &options,
                                           const QString &mountPath, std::stop_token stop)
{
    // Both sides of the comparison below are cleaned, so that "/Volumes/CARD/" and "/Volumes/CARD"
    // name the same volume.
    const QString wanted = QDir::cleanPath(mountPath);
    QList<MountedVolume> volumes;
    try {
        volumes =
            options.volumesProvider ? options.volumesProvider() : VolumeScanner::listVolumes();
    } catch (const std::exception &error) {
        // A failed listing is logged and answered like an unmounted path; callers treat both as
        // "not known".
        qCWarning(lcRestore) << "Cannot list volumes:" << error.what();
        return std::nullopt;
    }
    const auto volume = std::find_if(volumes.begin(), volumes.end(), [&](const auto &v) {
        return QDir::cleanPath(v.mountPath) == wanted;
    });
    if (volume == volumes.end())
        return std::nullopt;
    const MountedVolume target = *volume;
    try {
        // The probe gets the token handed to it by withTimeout, not the caller's stop, so that it
        // answers to the token of the timed call.
        const DiskInfo info =
            VolumeScanner::withTimeout(options.probeTimeout, stop, [&](std::stop_token token) {
                return options.diskInfoProvider ? options.diskInfoProvider(target, token)
                                                : DiskProbe::runDiskProbe(target.device, token);
            });
        return info;
    } catch (const Cancelled &) {
        // A cancel has to reach the caller as such. This handler stands before the general one so
        // that a cancel can't end up as "no answer", which callers would take for a volume of
        // unknown type.
        throw;
    } catch (const std::exception &error) {
        qCWarning(lcRestore) << "Cannot probe" << mountPath << ":" << error.what();
        return std::nullopt;
    }
}

} // namespace

RestoreViewModel::FileSystemTypeProvider
RestoreViewModel::fileSystemTypeFromProbe(const VolumeScanner::Options &options)
{
    // The returned function holds its own copy of the options, since it is called after the
    // reference passed in may have ended. Cancelled passes through it to the caller.
    return [options](const QString &mountPath, std::stop_token stop) -> std::optional<QString> {
        const std::optional<DiskInfo> info = probeMountedVolume(options, mountPath, stop);
        // A probe that names no file system counts as no answer, so callers never receive an empty
        // type.
        if (!info || info->fileSystem.isEmpty())
            return std::nullopt;
        return info->fileSystem;
    };
}

RestoreViewModel::TargetFiguresReader
RestoreViewModel::targetFiguresFromSystem(const VolumeScanner::Options &options)
{
    // Size and free space come from statvfs and the file system name from the probe, so a failed
    // probe still leaves usable figures. Cancelled from the probe passes through.
    return [options](const QString &mountPath, std::stop_token stop) {
        TargetFigures figures;
        struct statvfs stats {
        };
        if (::statvfs(QFile::encodeName(mountPath).constData(), &stats) == 0) {
            // statvfs counts blocks in units of f_frsize. Both factors are widened before
            // multiplying to keep the product in 64 bits: 31,250,000 blocks of 4096 bytes give
            // 128,000,000,000 bytes. The free figure uses f_bavail, the blocks open to
            // unprivileged processes, not f_bfree.
            figures.total = qint64(stats.f_blocks) * qint64(stats.f_frsize);
            figures.free = qint64(stats.f_bavail) * qint64(stats.f_frsize);
        } else {
            // Without statvfs figures the defaults go back at once and the volume is not probed.
            return figures;
        }
        if (const std::optional<DiskInfo> info = probeMountedVolume(options, mountPath, stop)) {
            const QString name = DiskProbe::plainFileSystemName(*info);
            if (!name.isEmpty())
                figures.fileSystem = name;
        }
        return figures;
    };
}

RestoreViewModel::TargetFiguresReader RestoreViewModel::targetFiguresReader() const
{
    return targetFiguresFromSystem(m_services.scanner);
}

// ---- targets ------------------------------------------------------------------------------------

void RestoreViewModel::loadTargets()
{
    m_isLoadingTargets = true;
    Q_EMIT isLoadingTargetsChanged();
    const QUuid generation = QUuid::createUuid();
    // Each load takes a new generation, and the result handler compares it with the member. When
    // two loads overlap, the earlier one finds another value there and is dropped, whichever
    // finishes first.
    m_targetGeneration = generation;
    // The worker gets copies of what it needs instead of reading the model's members from its own
    // thread.
    const QString base = standardizedBackupRoot();
    const std::shared_ptr<const VolumeScanner> scanner = m_scanner;
    const FileSystemTypeProvider fileSystemType = m_services.fileSystemType;
    struct Targets {
        QList<SDCard> cards;
        // The diskUtilUUID of each target that was taken from otherVolumes, so that these can be
        // told from the cards found by the scan.
        QSet<QString> blank;
    };
    m_workers.run(
        [base, scanner, fileSystemType](std::stop_token stop) -> std::optional<Targets> {
            Targets targets;
            try {
                const VolumeScanResult result = scanner->scan(stop);
                targets.cards = result.cards + result.otherCards;
                for (const SDCard &volume : result.otherVolumes) {
                    const std::optional<QString> type = fileSystemType(volume.mountPath, stop);
                    // Volumes that are not recognised as cards are offered just when their type is
                    // known to be msdos or exfat. An unknown type leaves the volume out.
                    if (!type || (*type != u"msdos" && *type != u"exfat"))
                        continue;
                    const QString path = QDir::cleanPath(volume.mountPath);
                    // The arguments ask whether the backup folder lies at or below the volume.
                    // With base "/Volumes/DISK/Backups" and path "/Volumes/DISK" it does, and the
                    // volume is skipped.
                    if (PathRules::isAtOrBelow(base, path))
                        continue; // the backup folder lives on this volume
                    targets.cards.append(volume);
                    targets.blank.insert(volume.diskUtilUUID);
                }
            } catch (const Cancelled &) {
                return std::nullopt;
            } catch (...) {
                qCWarning(lcRestore)
                    << "Target scan failed:" << describeException(std::current_exception());
                // Drops whatever was gathered before the failure, so that no partial list is
                // shown. The empty result is still delivered, which ends the loading state.
                targets = {};
            }
            return targets;
        },
        [this, generation](const std::optional<Targets> &targets) {
            // No value means the scan was cancelled. An outdated result must not touch the loading
            // flag either, because that flag now belongs to the newer load.
            if (!targets || generation != m_targetGeneration)
                return;
            m_availableTargets = targets->cards;
            Q_EMIT availableTargetsChanged();
            m_blankTargetIDs = targets->blank;
            Q_EMIT blankTargetIDsChanged();
            m_isLoadingTargets = false;
            Q_EMIT isLoadingTargetsChanged();
        });
}

// ---- sets and notes -----------------------------------------------------------------------------

void RestoreViewModel::loadSets()
{
    const QString root = standardizedBackupRoot();
    const QUuid generation = QUuid::createUuid();
    // Marks this listing as the current one; both the result and the error handler check it before
    // they change the model.
    m_repositoryGeneration = generation;
    m_repositoryRoot = root;
    m_isLoadingSets = true;
    Q_EMIT isLoadingSetsChanged();

    struct Listing {
        QList<BackupSet> sets;
        QHash<QString, QString> notes;
    };
    m_workers.run(
        [root](std::stop_token) {
            Listing listing;
            BackupRepository repository(root);
            listing.sets = repository.listBackupSets();
            // Notes are read along with the listing, off the GUI thread, and keyed by version
            // folder. A version without a note gets no entry, the same state saveNote leaves after
            // deleting one.
            for (const BackupSet &set : listing.sets)
                for (const BackupVersion &version : set.versions)
                    if (const std::optional<QString> note = BackupRepository::readNote(version.url))
                        listing.notes.insert(version.url, *note);
            return listing;
        },
        [this, generation, root](const Listing &listing) {
            applySets(generation, root, listing.sets, listing.notes);
        },
        [this, generation](std::exception_ptr error) {
            // Logged ahead of the generation check, so the failure of an outdated listing still
            // shows in the log although it changes nothing on screen.
            qCWarning(lcRestore) << "Listing backup sets failed:" << describeException(error);
            if (generation != m_repositoryGeneration)
                return;
            setStepValue(Step::failed(error));
            m_isLoadingSets = false;
            Q_EMIT isLoadingSetsChanged();
        });
}

void RestoreViewModel::applySets(const QUuid &generation, const QString &root,
                                 const QList<BackupSet> &sets, const QHash<QString, QString> &notes)
{
    // A newer listing is under way and will end the loading state itself, so finish() is not
    // called here.
    if (generation != m_repositoryGeneration)
        return;
    const auto finish = [this] {
        m_isLoadingSets = false;
        Q_EMIT isLoadingSetsChanged();
    };
    // The backup folder was changed while the listing ran, so its sets belong to another root.
    // They are discarded, but as this is still the current listing, the loading state has to end.
    if (standardizedBackupRoot() != root) {
        finish();
        return;
    }
    m_availableSets = sets;
    Q_EMIT availableSetsChanged();
    m_versionNotes = notes;
    Q_EMIT versionNotesChanged();

    // Keep the chosen set and version in step with the new listing.
    const bool reconcile = m_step.kind != Step::Kind::done && m_step.kind != Step::Kind::running &&
                           m_selection.selectedSet().has_value();
    // sets.end() stands for "nothing to bring in step": the restore is running or done, no set is
    // chosen, or the chosen set is not listed any more. In these cases the selection stays as it
    // is. The search dereferences selectedSet(), so reconcile must be tested first.
    const auto listed =
        !reconcile ? sets.end() : std::find_if(sets.begin(), sets.end(), [this](const auto &s) {
            return s.id == m_selection.selectedSet()->id;
        });
    if (listed != sets.end()) {
        m_selection.updateSet(*listed);
        QSet<QString> urls;
        for (const BackupVersion &version : listed->versions)
            urls.insert(version.url);
        const qsizetype before = m_versionSizes.size();
        // Sizes of versions that left the set are forgotten. With sizes for A, B and C and a
        // listing of A and C, B goes, the count falls from 3 to 2 and the signal is sent; with no
        // removal there is no signal.
        m_versionSizes.removeIf([&urls](const auto &entry) { return !urls.contains(entry.key()); });
        if (m_versionSizes.size() != before)
            Q_EMIT versionSizesChanged();
        if (const std::optional<BackupVersion> &version = m_selection.selectedVersion()) {
            const QString chosen = version->id();
            const auto stillThere =
                std::find_if(listed->versions.begin(), listed->versions.end(),
                             [&chosen](const BackupVersion &v) { return v.id() == chosen; });
            if (stillThere != listed->versions.end()) {
                // As listed now: it may no longer be the latest.
                if (*stillThere != *version)
                    m_selection.updateVersion(*stillThere);
            } else {
                // The chosen version is gone. The selection is cleared before the step changes, so
                // whoever reacts to the step finds no stale version.
                m_selection.dropVersion();
                const Step::Kind kind = m_step.kind;
                // These steps work on a chosen version, so the user is sent back to choose one.
                // Other steps stay where they are.
                if (kind == Step::Kind::selectFolders || kind == Step::Kind::confirm ||
                    kind == Step::Kind::previewDiff)
                    setStepValue(Step::at(Step::Kind::selectVersion));
            }
        }
    }
    finish();
}

// The note saves of one model: a save runs only while it is the latest of its version, so
// the file ends with the text saved last.
struct RestoreViewModel::NoteSaves {
    // Guards both fields below, and is held during the write itself, so the saves of one model
    // reach the disk one at a time.
    std::mutex mutex;
    QHash<QString, quint64> latest; // version folder → sequence of its latest save
    quint64 next = 0;
};

void RestoreViewModel::clearNoteSaveError()
{
    // Signals just when there was an error to clear.
    if (!m_noteSaveError)
        return;
    m_noteSaveError.reset();
    Q_EMIT noteSaveErrorChanged();
}

void RestoreViewModel::saveNote(const BackupVersion &version, const QString &text)
{
    const QString trimmed = text.trimmed();
    const QString url = version.url;
    if (!m_noteSaves)
        m_noteSaves = std::make_shared<NoteSaves>();
    // The worker shares ownership, so the mutex and the sequences outlive the model if a save is
    // still running.
    const std::shared_ptr<NoteSaves> saves = m_noteSaves;
    quint64 sequence = 0;
    {
        const std::lock_guard lock(saves->mutex);
        // The number is drawn here, in the order of the calls, because workers may start in
        // another order. It is incremented first, so numbers begin at 1 and never equal the 0 that
        // value() gives for an unknown folder.
        sequence = ++saves->next;
        saves->latest.insert(url, sequence);
    }
    // Outer: the save ran (a later save of the note may follow instead); inner: its error.
    m_workers.run(
        [saves, url, trimmed, sequence](std::stop_token) -> std::optional<std::optional<QString>> {
            const std::lock_guard lock(saves->mutex);
            // Say saves 1 and 2 are made for one version and 2 runs first: it writes its text,
            // then 1 finds 2 as the latest and leaves the file alone. Saves of other versions
            // don't interfere, as the latest number is kept per folder.
            if (saves->latest.value(url) != sequence)
                return std::nullopt; // a later save of this note follows
            return writeNote(url, trimmed);
        },
        [this, url, trimmed](const std::optional<std::optional<QString>> &saved) {
            if (!saved)
                return;
            // On failure the shown note keeps its previous text, and just the error is published.
            if (const std::optional<QString> &error = *saved) {
                m_noteSaveError = error;
                Q_EMIT noteSaveErrorChanged();
                return;
            }
            // Follows what writeNote did: an empty text deleted the file, so the entry goes too.
            if (trimmed.isEmpty())
                m_versionNotes.remove(url);
            else
                m_versionNotes.insert(url, trimmed);
            Q_EMIT versionNotesChanged();
            m_noteSaveError.reset();
            Q_EMIT noteSaveErrorChanged();
        });
}

// ---- sizes --------------------------------------------------------------------------------------

void RestoreViewModel::loadVersionSizes(const BackupSet &set)
{
    m_isLoadingVersionSizes = true;
    Q_EMIT isLoadingVersionSizesChanged();
    m_versionSizes.clear();
    Q_EMIT versionSizesChanged();
    cancel(m_versionSizeTask);

    const QList<BackupVersion> versions = set.versions;
    std::stop_source source;
    // Each size is shown as it is known.
    const std::function<void(const QString &, qint64)> showSize =
        [this, stop = source.get_token()](const QString &url, qint64 size) {
            // Sizes of a cancelled run may still arrive after m_versionSizes was cleared for
            // another set. This check keeps them out.
            if (stop.stop_requested())
                return;
            m_versionSizes.insert(url, size);
            Q_EMIT versionSizesChanged();
        };
    m_workers.run(
        source,
        [reportSize = m_workers.reporter(showSize), versions](std::stop_token stop) {
            for (const BackupVersion &version : versions) {
                if (stop.stop_requested())
                    return;
                // The sizes cache spares a walk over the version's files; totalFileSize is the
                // slower way for versions without one. An empty cache still counts as a cache and
                // gives 0.
                const std::optional<QHash<QString, qint64>> cache =
                    BackupRepository::readSizesCache(version.url);
                const qint64 size = cache ? saturatingSum(*cache)
                                          : BackupRepository::totalFileSize(version.url, stop);
                reportSize(version.url, size);
            }
        },
        [this] {
            m_isLoadingVersionSizes = false;
            Q_EMIT isLoadingVersionSizesChanged();
            m_versionSizeTask.reset();
        });
    // Copies of a stop_source share one stop state, so cancelling through this handle reaches the
    // token in the worker and the one in showSize.
    m_versionSizeTask = source;
}

} // namespace quillo
