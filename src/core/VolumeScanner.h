#pragma once

#include "core/Cancellation.h"
#include "core/DiskProbe.h"
#include "core/MountTable.h"
#include "core/SDCard.h"

#include <QList>
#include <QSet>
#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <thread>

class QSettings;

namespace quillo {

// The answer of one scan of the mounted volumes. A plain value.
struct VolumeScanResult {
    QList<SDCard> cards;        // M8 cards, by volume name
    int examinedCount = 0;      // volumes that ended as card, other card, other or denied volume
    int excludedCount = 0;      // of those, the other and the denied volumes
    QList<SDCard> otherVolumes; // readable non-M8 volumes and denied volumes, by volume name
    QList<SDCard> accessDenied; // volumes whose root cannot be listed, in probe completion order
    QList<SDCard> otherCards;   // other cards (kind other), by volume name

    friend bool operator==(const VolumeScanResult &, const VolumeScanResult &) = default;
};

// Finds M8 cards among the mounted volumes: lists the mount table, leaves out excluded names,
// probes each remaining volume's block device (at most `concurrencyLimit` probes at once, each
// cut off after `probeTimeout`) and sorts the answers. Also re-probes one known card and looks
// a card up by its file system UUID.
//
// Made by its owner (the application, the restore workflow, one identity check) and safe to
// use from any thread; every operation reads the mount table and the settings afresh. The
// blocking operations take a stop token and throw Cancelled when it fires.
class VolumeScanner
{
public:
    using DiskInfo = quillo::DiskInfo;

    // Raised when a probe's time limit expires.
    class TimeoutError : public std::runtime_error
    {
    public:
        TimeoutError() : std::runtime_error("The disk probe timed out.") {}
    };

    // How the probe of one volume ended.
    struct ProbeOutcome {
        enum class Kind {
            card,         // an M8 card
            otherCard,    // a card accepted by the other-card predicate (card.kind is other)
            nonM8,        // a readable volume that is neither
            accessDenied, // a volume whose root cannot be listed
            ignored,      // left out, with one of the reason texts below
        };

        Kind kind = Kind::ignored;
        SDCard card;        // every kind but ignored
        QString volumeName; // ignored only
        QString reason;     // ignored only: "noUUID", "internalDevice", "diskutilTimedOut",
                            // "diskutilFailed"

        static ProbeOutcome ignored(const QString &volumeName, const QString &reason)
        {
            return {Kind::ignored, {}, volumeName, reason};
        }

        friend bool operator==(const ProbeOutcome &, const ProbeOutcome &) = default;
    };

    // The answer of a UUID lookup.
    struct ValidateResult {
        enum class Kind {
            found,      // `card` carries the UUID now
            notFound,   // no mounted volume carries it
            scanFailed, // the mount table could not be read, or no probe answered
        };

        Kind kind = Kind::notFound;
        SDCard card; // found only

        friend bool operator==(const ValidateResult &, const ValidateResult &) = default;
    };

    // The mounted volumes to consider; throws when they cannot be read.
    using VolumesProvider = std::function<QList<MountedVolume>()>;
    // The disk facts of one volume; may throw; must honour the stop token. Any thread.
    using DiskInfoProvider = std::function<DiskInfo(const MountedVolume &, std::stop_token)>;
    // A test on a volume's mount path. Any thread.
    using VolumePredicate = std::function<bool(const QString &volumePath)>;
    // Whether a volume is an other (non-M8) card. Any thread. Empty means none.
    using OtherCardClassifier = std::function<bool(const QString &volumePath, const DiskInfo &)>;

    // Construction values. An empty provider or predicate means the default noted beside it.
    struct Options {
        double probeTimeout = 5.0; // seconds
        int concurrencyLimit = 4;
        QSet<QString> defaultExcludedNames;      // none: the internal-device rule filters
        VolumesProvider volumesProvider;         // listVolumes()
        DiskInfoProvider diskInfoProvider;       // DiskProbe::runDiskProbe of the device
        VolumePredicate cardDetector;            // defaultCardDetector
        VolumePredicate accessDenied;            // folderAccessDenied
        OtherCardClassifier otherCardClassifier; // defaultOtherCardClassifier
    };

    // Reads "backupBaseDirPath", "recognizeOtherCards" and "excludedVolumes" from the store
    // behind `settings` (the same file and format), with the settings store's defaults.
    explicit VolumeScanner(const QSettings &settings);
    VolumeScanner(const QSettings &settings, Options options);
    ~VolumeScanner();

    VolumeScanner(const VolumeScanner &) = delete;
    VolumeScanner &operator=(const VolumeScanner &) = delete;

    // Lists, filters, probes and sorts the mounted volumes. Throws the volume provider's error,
    // or Cancelled; never returns a partial result.
    VolumeScanResult scan(std::stop_token stop = {}) const;

    // The other-card predicate a scan uses now: empty when "recognizeOtherCards" is off, else
    // otherCardClassifier for every volume but the one that holds the backup folder.
    OtherCardClassifier effectiveOtherCardClassifier() const;

    // The card as it answers now at its mount path: nothing when it has no UUID, is no longer
    // mounted there, its probe fails or times out, or another UUID answers. Throws Cancelled.
    std::optional<SDCard> reprobeCard(const SDCard &card, std::stop_token stop = {}) const;

    // Looks up the volume that carries `uuid`, probing one volume at a time. Throws Cancelled.
    ValidateResult validateVolume(const QString &uuid, std::stop_token stop = {}) const;

    // The names in "excludedVolumes": its first 1024 characters split at commas, each piece
    // trimmed of spaces and tabs, empty pieces dropped.
    QSet<QString> userExcludedNames() const;

    // Probes every candidate, at most `concurrencyLimit` at once; the outcomes come in the
    // order in which the probes finished. Throws only Cancelled, after every probe has ended.
    QList<ProbeOutcome> probeAll(const QList<MountedVolume> &candidates,
                                 const OtherCardClassifier &otherCard,
                                 std::stop_token stop = {}) const;

    // The volumes of the mount table at `mountInfoPath` (MountTable::volumes of the real
    // devices). Throws MountTableError when the table cannot be read.
    static QList<MountedVolume>
    listVolumes(const QString &mountInfoPath = MountTable::kMountInfoPath);

    // Whether the volume mounted at `volumePath` holds `backupBaseFolder` (or, while that does
    // not exist yet, its nearest existing parent). `mountPoints` are the known mount points.
    static bool volumeHoldsBackupFolder(const QString &volumePath, const QString &backupBaseFolder,
                                        const QStringList &mountPoints);

    // Runs `operation(token)` and answers its value, unless `seconds` pass first: then the
    // token fires, the operation is waited for, and TimeoutError is thrown. Throws Cancelled
    // when `stop` fires, and the operation's own error otherwise. The operation runs on the
    // calling thread and must honour its token.
    template <typename Operation>
    static auto withTimeout(double seconds, std::stop_token stop, Operation &&operation);

    // Probes one volume under the time-out and classifies the answer. A time-out or any probe
    // failure gives `ignored`; throws only Cancelled.
    static ProbeOutcome probeDiskInfo(const MountedVolume &volume, double timeout,
                                      const DiskInfoProvider &diskInfoProvider,
                                      const VolumePredicate &cardDetector,
                                      const VolumePredicate &accessDenied,
                                      const OtherCardClassifier &otherCard,
                                      std::stop_token stop = {});

    // Turns a probe's answer into an outcome: no UUID, then an internal fixed disk, are left
    // out; then the card marker, the access test and the other-card predicate decide.
    static ProbeOutcome classifyDiskInfo(const QString &volumePath, const QString &volumeName,
                                         const DiskInfo &info, const VolumePredicate &cardDetector,
                                         const VolumePredicate &accessDenied,
                                         const OtherCardClassifier &otherCard);

    // "System/STARTUP.m8s" exists below the volume root, or the root is an M8 root.
    static bool defaultCardDetector(const QString &volumePath);

    // A removable medium that is no disk image, with file system "msdos" or "exfat".
    static bool defaultOtherCardClassifier(const QString &volumePath, const DiskInfo &info);

private:
    // A time limit with its own stop source; the source also fires when the outer token does.
    class Deadline
    {
    public:
        Deadline(double seconds, std::stop_token outer);
        ~Deadline();
        std::stop_token token() const { return m_source.get_token(); }
        bool expired() const;

    private:
        std::stop_source m_source;
        std::stop_callback<std::function<void()>> m_forward;
        mutable std::mutex m_mutex;
        std::condition_variable_any m_changed;
        bool m_expired = false;
        std::jthread m_watchdog;
    };

    OtherCardClassifier otherCardClassifierFor(const QList<MountedVolume> &volumes) const;
    std::optional<bool> storedBool(QAnyStringView key) const;
    QString storedString(QAnyStringView key) const;

    Options m_options;
    mutable std::mutex m_settingsMutex; // guards m_settings
    std::unique_ptr<QSettings> m_settings;
};

template <typename Operation>
auto VolumeScanner::withTimeout(double seconds, std::stop_token stop, Operation &&operation)
{
    throwIfStopped(stop);
    Deadline deadline(seconds, stop);
    auto value = [&] {
        try {
            return std::forward<Operation>(operation)(deadline.token());
        } catch (...) {
            throwIfStopped(stop);
            if (deadline.expired())
                throw TimeoutError();
            throw;
        }
    }();
    // An operation that ignored its token and ended late still counts as timed out.
    if (deadline.expired())
        throw TimeoutError();
    return value;
}

} // namespace quillo
