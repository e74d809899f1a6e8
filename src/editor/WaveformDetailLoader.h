#pragma once

#include "core/ModelWorkers.h"
#include "editor/EditorViewportMath.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quillo {

class AudioFile;

// One loaded detail tile: the minimum and maximum of each drawing slot (or of each frame when a
// frame is wider than a slot) over 1024 points of the content at a power-of-two zoom rung.
struct WaveformTileDetail {
    double rungWidth = 0;        // content width in points at the rung
    double slot = 0;             // points per slot
    std::int64_t frameCount = 0; // frames of the file
    bool points = false;         // one entry per frame (one frame is wider than a slot)
    std::int64_t first = 0;  // the first entry's slot (or frame) counted from the content's start
    std::vector<float> lows; // per entry; 0 and 0 where nothing was read
    std::vector<float> highs;

    friend bool operator==(const WaveformTileDetail &, const WaveformTileDetail &) = default;
};

// Reads detail tiles of the waveform from the audio file when the overview is too coarse: at
// most 4 reads at once on model workers, the 12 newest requests waiting (newest served first),
// the 64 most recently used tiles kept. Results of an earlier file (before a reset) are dropped.
// Owned by the sample editor's model for its whole life; GUI thread.
class WaveformDetailLoader : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int version READ version NOTIFY versionChanged)

public:
    // A tile: tile `tile` covers the points [1024·tile, 1024·(tile + 1)) of a content
    // `rungWidth` points wide, in slots of `slot` points, through `mapping`. Edits that keep the
    // frame order keep their mapping and so their tiles.
    struct Key {
        std::int64_t tile = 0;
        double rungWidth = 0;
        double slot = 0;
        EditorViewportMath::FrameMapping mapping;

        friend bool operator==(const Key &, const Key &) = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key &key) const noexcept;
    };

    static constexpr double kTileWidth = 1024;
    static constexpr int kMaxRunning = 4;
    static constexpr std::size_t kMaxQueued = 12;
    static constexpr std::size_t kMaxCached = 64;

    explicit WaveformDetailLoader(QObject *parent = nullptr);
    ~WaveformDetailLoader() override;

    // Grows on every reset and every stored tile; the waveform redraws when it moves.
    int version() const { return m_version; }
    // The file tiles are read from; empty when none.
    const QString &path() const { return m_path; }

    // A new file (empty: none): forgets every tile, request and failure; reads under way are
    // stopped and their results dropped.
    void reset(const QString &path);

    // The tile of `key` when loaded; otherwise none, and the tile is requested (unless it is
    // reading, failed before, or no file is set).
    std::shared_ptr<const WaveformTileDetail> detail(const Key &key);

    // Requests waiting for a reader, oldest first.
    const std::vector<Key> &queued() const { return m_queued; }
    bool isRunning(const Key &key) const { return m_running.contains(key); }
    int runningCount() const { return static_cast<int>(m_running.size()); }
    bool hasFailed(const Key &key) const { return m_failed.contains(key); }
    int cachedCount() const { return static_cast<int>(m_cache.size()); }

    // Reads one tile of `tileWidth` points from `file` (any thread). Slot mode reduces the
    // display frames of each slot; frame mode gives one entry per frame and one frame beyond each
    // edge. Frames past the file read 0. Throws AudioFileError and Cancelled.
    static WaveformTileDetail readTile(AudioFile &file, const Key &key, double tileWidth,
                                       std::stop_token stop = {});

Q_SIGNALS:
    void versionChanged();

private:
    void pump();
    void complete(const Key &key, std::shared_ptr<const WaveformTileDetail> tile, int generation);
    void bumpVersion();

    int m_version = 0;
    QString m_path;
    int m_generation = 0;
    std::unordered_map<Key, std::shared_ptr<const WaveformTileDetail>, KeyHash> m_cache;
    std::vector<Key> m_order; // cached keys, least recently used first
    std::vector<Key> m_queued;
    std::unordered_set<Key, KeyHash> m_running;
    std::unordered_set<Key, KeyHash> m_failed;
    std::stop_source m_generationStop;
    ModelWorkers m_workers{this};
};

} // namespace quillo
