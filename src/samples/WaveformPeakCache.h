#pragma once

#include "samples/SampleWaveform.h"

#include <QByteArray>
#include <QString>

#include <mutex>
#include <optional>
#include <vector>

namespace quillo {

// Peak overviews kept on disk as ".peaks" files, so that a sample opened again is not decoded
// again. Names derive from the source's device, inode, size, modification time and sampled
// bytes, so a changed source never meets a stale entry; old entries leave through pruning to
// the size budget, least recently used first. Never reports an error: whatever fails is a
// miss or a store that did not happen. Loads and stores from any thread; pruning passes are
// serialised.
//
// ".peaks" layout, little-endian, n bins, nothing after the last field:
//   0  "M8PK"             4  version, u32 = 1     8  n, u32 ≥ 1
//   12 flag, u32: 1 when lows and highs follow     16 duration in seconds, f64, finite, ≥ 0
//   24 n × f32 peaks 0 … 1, then with flag 1 n × f32 lows and n × f32 highs, each -1 … 1
class WaveformPeakCache
{
public:
    static constexpr qint64 kCapacityBytes = 268435456;

    explicit WaveformPeakCache(QString directory, qint64 capacityBytes = kCapacityBytes);

    // The one instance of the run, in defaultDirectory(); a test run's folder is removed when
    // the application object ends.
    static WaveformPeakCache &shared();
    // "$XDG_CACHE_HOME/Quillo/waveforms"; under a test run (QUILLO_TEST_RUN set, even empty)
    // "QuilloTests-waveforms-<pid>" in the private temporary folder.
    static QString defaultDirectory();

    const QString &directory() const { return m_directory; }
    qint64 capacityBytes() const { return m_capacityBytes; }

    // "dev-ino-size-sec.nsec-digest-B" + "s" (normalised) or "r" + ".peaks", all numbers in
    // decimal; nothing when the source cannot be stat'ed or its digest computed. Blocking.
    static std::optional<QString> cacheKey(const QString &sourcePath, int binCount,
                                           bool normalized);
    // 16 hex digits of the SHA-256 of the file's first 65,536 bytes and, past that size, its last
    // 65,536 (from max(size, 131,072) − 65,536); nothing when it cannot be read. Blocking.
    static std::optional<QString> contentDigest(const QString &path, qint64 size);

    // The overview stored under `name`; an invalid file is deleted. A hit marks the file as
    // recently used. Blocking.
    std::optional<SampleWaveform> load(const QString &name) const;
    // Stores the overview atomically under `name` and prunes; nothing for no peaks. Blocking.
    void store(const std::vector<float> &peaks, const std::vector<float> &lows,
               const std::vector<float> &highs, const QString &name, double durationSeconds);
    // Deletes the least recently used ".peaks" files until the folder's ".peaks" files fit the
    // budget. Hidden files and other names are left alone. Blocking.
    void prune();

    // The file's bytes; empty when n is 0 or does not fit 32 bits. With min/max only when lows
    // and highs are as long as the peaks.
    static QByteArray encode(const SampleWaveform &waveform);
    static std::optional<SampleWaveform> decode(const QByteArray &bytes);

private:
    std::optional<QString> filePath(const QString &name) const;

    QString m_directory;
    qint64 m_capacityBytes;
    std::mutex m_pruning;
};

} // namespace quillo
