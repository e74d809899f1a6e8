#pragma once

#include "audio/EditorEngineTypes.h"
#include "samples/dsp/SampleEditorMeter.h"

#include <QObject>

#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace quillo {

// A gain-reduction trail kept addressable by bucket, so a tick updates or appends points in
// place and only a bucket that arrives out of order rebuilds the trail. A plain value.
struct GRTrailBuilder {
    static constexpr std::int64_t kMaxBucket = 16384;

    std::vector<float> reductions; // dB per bucket; NaN where the bucket has no value
    std::vector<double> positions; // display seconds per bucket
    std::vector<int> pointIndex;   // index into points per bucket; -1 without a point
    std::vector<std::int64_t> buckets;
    std::vector<GRTrailPoint> points;
    int rebuildCount = 0;

    // Folds engine points of buckets `bucketSeconds` wide (output seconds) into the trail;
    // `displayPosition` maps an output time to its display time. True when points changed.
    bool ingest(const std::vector<EngineTrailPoint> &incoming, double bucketSeconds,
                const std::function<double(double)> &displayPosition);
    void rebuild(double bucketSeconds);
    // Whether point `index` joins the previous one: neighbouring buckets about one bucket
    // apart on the display.
    bool continues(std::size_t index, double bucketSeconds) const;
    void clear() { *this = GRTrailBuilder(); }
};

// The playback readouts of the sample editor: transport state, levels, loudness, dynamics,
// trails, processing load and cursor. Owned by the editor's view model, which alone writes it;
// the screens observe it apart. Every readout is written (and signalled) only when it changes.
// GUI thread.
class SampleEditorPlayback : public QObject
{
    Q_OBJECT

public:
    using DisplayPosition = std::function<double(double outputSeconds)>;

    explicit SampleEditorPlayback(QObject *parent = nullptr);

    bool isPlaying() const { return m_isPlaying; }
    double playbackTime() const { return m_playbackTime; }
    float peakDB() const { return m_peakDB; }
    float averageDB() const { return m_averageDB; }
    std::optional<float> gainReductionDB() const { return m_gainReductionDB; }
    std::optional<float> compressorGainReductionDB() const { return m_compressorGainReductionDB; }
    std::int64_t clipCount() const { return m_clipCount; }
    std::optional<float> compressorMakeupDB() const { return m_compressorMakeupDB; }
    const SampleEditorMeter &meter() const { return m_meter; }
    const std::vector<GRTrailPoint> &compressorGRTrail() const { return m_compressorGRTrail; }
    const std::vector<GRTrailPoint> &limiterGRTrail() const { return m_limiterGRTrail; }
    InsertFault insertFault() const { return m_insertFault; }
    std::optional<float> dspLoad() const { return m_dspLoad; }
    std::optional<float> dspLoadPeak() const { return m_dspLoadPeak; }
    RenderProgressFeed &renderFeed() { return m_renderFeed; }
    std::optional<double> heardSourceSeconds() const { return m_heardSourceSeconds; }
    std::optional<double> cursorSourceSeconds() const { return m_cursorSourceSeconds; }
    const GRTrailBuilder &compressorTrail() const { return m_compressorTrail; }
    const GRTrailBuilder &limiterTrail() const { return m_limiterTrail; }

    void setPlaying(bool playing);
    void setPeakDB(float db);
    void setAverageDB(float db);
    void setMeter(const SampleEditorMeter &meter);
    // The screens set it back to 0.
    void setClipCount(std::int64_t count);
    void setInsertFault(InsertFault fault);
    void setCursorSourceSeconds(std::optional<double> seconds);

    // Takes one engine snapshot.
    void apply(const EngineLevels &levels, double sourceSeconds,
               const DisplayPosition &displayPosition);
    // Folds one reading into the load averaged over windows of three; the peak covers the
    // last ten windows. Nothing clears both.
    void updateDSPLoad(std::optional<DspLoad> load);
    void updateTrails(const EngineLevels &levels, const DisplayPosition &displayPosition);
    void updateTime(double seconds, double sourceSeconds);
    // Clears the dynamics readouts for a newly attached transport: reductions 0 when live,
    // hidden otherwise.
    void resetDynamicsReadouts(bool live);

Q_SIGNALS:
    void isPlayingChanged();
    void playbackTimeChanged();
    void levelsChanged();   // peakDB, averageDB
    void dynamicsChanged(); // gainReductionDB, compressorGainReductionDB, compressorMakeupDB
    void clipCountChanged();
    void meterChanged();
    void trailsChanged();
    void insertFaultChanged();
    void dspLoadChanged(); // dspLoad, dspLoadPeak
    void cursorSourceSecondsChanged();

private:
    void setDynamics(std::optional<float> limiter, std::optional<float> compressor,
                     std::optional<float> makeup);
    void setTrails(const std::vector<GRTrailPoint> &compressor,
                   const std::vector<GRTrailPoint> &limiter);

    bool m_isPlaying = false;
    double m_playbackTime = 0;
    float m_peakDB = -160;
    float m_averageDB = -160;
    std::optional<float> m_gainReductionDB;
    std::optional<float> m_compressorGainReductionDB;
    std::int64_t m_clipCount = 0;
    std::optional<float> m_compressorMakeupDB;
    SampleEditorMeter m_meter;
    std::vector<GRTrailPoint> m_compressorGRTrail;
    std::vector<GRTrailPoint> m_limiterGRTrail;
    InsertFault m_insertFault;
    std::optional<float> m_dspLoad;
    std::optional<float> m_dspLoadPeak;
    RenderProgressFeed m_renderFeed;
    float m_loadSum = 0;
    int m_loadTicks = 0;
    std::vector<float> m_loadPeaks;
    std::int64_t m_trailEpoch = std::numeric_limits<std::int64_t>::min();
    double m_trailBucketSeconds = 0;
    GRTrailBuilder m_compressorTrail;
    GRTrailBuilder m_limiterTrail;
    std::optional<double> m_heardSourceSeconds;
    std::optional<double> m_cursorSourceSeconds;
};

} // namespace quillo
