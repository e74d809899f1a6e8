#pragma once

#include "core/FileDiff.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <stop_token>

class QSettings;

namespace quillo {

// Walks a mounted card once for the backup screens: a short summary of what is on it (songs,
// instruments, samples and themes of an M8 card; file count and bytes of any other card), a
// manifest of every file, and the quick differences between two manifests. Keeps each card's
// last summary in the settings.
//
// Holds no state: make one per scan; scans of several cards run side by side on their own
// workers. The walk reads each directory once and takes one statx per entry; it opens no file
// and prunes hidden folders.
class M8ContentScanner
{
public:
    struct ManifestEntry {
        qint64 size = 0;
        QDateTime modified; // UTC; distantPast() when unknown

        friend bool operator==(const ManifestEntry &, const ManifestEntry &) = default;
    };

    // Card-relative path (no leading "/", "/" between components, precomposed Unicode) to entry.
    using Manifest = QHash<QString, ManifestEntry>;

    struct ContentSummary {
        struct Count {
            QString label;
            qint64 count = 0;

            friend bool operator==(const Count &, const Count &) = default;
        };

        QList<Count> counts;
        std::optional<qint64> totalBytes;

        // One line: with a total "1,234 files · 5.2 MB"; without one "3 Songs, 12 Wavs";
        // no counts and no total give the empty text.
        QString formatted() const;

        friend bool operator==(const ContentSummary &, const ContentSummary &) = default;
    };

    struct ScanResult {
        ContentSummary summary;
        Manifest manifest;
    };

    using ProgressCallback = std::function<void(const ContentSummary &)>;

    // The date recorded for a file whose modification time cannot be read.
    static QDateTime distantPast();

    // Walks `root`. With `otherCard` the summary is [("files", count)] with the byte total,
    // otherwise it counts the card's categories. `progress` gets the summary so far after
    // every 50th counted file, on the calling thread. A stop request, or a root that cannot
    // be listed, gives the empty result.
    ScanResult scanCard(const QString &root, bool otherCard, const ProgressCallback &progress = {},
                        std::stop_token stop = {}) const;

    // The manifest of `root` (e.g. a backup version folder); empty when the root cannot be
    // listed, absent when `stop` was requested during the walk.
    static std::optional<Manifest> manifest(const QString &root, std::stop_token stop = {});

    // What changed from `baseline` to `card`, sorted by path. Equal sizes with dates within
    // 2 seconds, or within 2 seconds of one hour apart (FAT and time-zone shifts), count as
    // unchanged.
    static QList<FileDiff> quickDiff(const Manifest &card, const Manifest &baseline);

    // The summary cached for `cardKey` under "contentSummaryCache"; absent when there is none
    // or the stored value is malformed.
    static std::optional<ContentSummary> cachedSummary(const QString &cardKey,
                                                       const QSettings &settings);
    // Replaces the cached summary of `cardKey`; other cards' entries stay.
    static void storeSummary(const ContentSummary &summary, const QString &cardKey,
                             QSettings &settings);
};

} // namespace quillo
