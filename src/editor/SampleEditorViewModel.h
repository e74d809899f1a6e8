#pragma once

#include "audio/EditorEngineTypes.h"
#include "audio/EffectCatalog.h"
#include "audio/SampleEditorEngine.h"
#include "audio/SampleEditorTransport.h"
#include "core/Clock.h"
#include "core/ModelWorkers.h"
#include "editor/FadeZoneKey.h"
#include "editor/SampleEditorInserts.h"
#include "editor/SampleEditorLoader.h"
#include "editor/SampleEditorLoopGrid.h"
#include "editor/SampleEditorRecipe.h"
#include "editor/SampleEditorSelection.h"
#include "editor/SampleEditorTransports.h"
#include "editor/SampleEditorViewport.h"
#include "editor/SampleExportController.h"
#include "editor/WaveformDetailLoader.h"
#include "editor/WaveformGeometryBuilder.h"
#include "editor/WaveformScrollOffset.h"
#include "editor/ZeroCrossingSnap.h"
#include "edits/EditEntry.h"
#include "platform/AudioFile.h"
#include "samples/LoopDetector.h"
#include "samples/SampleMetadata.h"
#include "samples/SampleWaveform.h"
#include "samples/SavedSampleEdit.h"
#include "samples/dsp/ClickTrack.h"
#include "samples/dsp/SampleProcessing.h"
#include "samples/dsp/TapeLoFi.h"

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <utility>
#include <vector>

namespace quillo {

class AppSettings;
class AudioPlayerService;
class SampleEditStore;
class SampleEditorEffectMeters;
class SampleEditorPlayback;
class WaveformPeakCache;

// What a sample editor's view model is built with besides its file and player.
struct SampleEditorViewModelOptions {
    SampleEditStore *editStore = nullptr;   // none: the shared store
    WaveformPeakCache *peakCache = nullptr; // none: the shared cache
    bool fingerprintsSource = false;        // compute the file's SHA-256 fingerprint
    Clock *clock = nullptr;                 // autosave, snap hint; none: the steady clock
    SampleEditorTransports transports = SampleEditorTransports::defaults();
    // Remembered target peaks of the inserts; none: the shared memory.
    EffectTargetMemory *effectTargets = nullptr;
    // The export's destination chooser (the screens pass the dialog's); none: exports ask
    // nobody and do nothing. `backupBase` is refused as a destination.
    std::function<std::unique_ptr<SampleExportController::Chooser>()> exportChooser;
    std::optional<QString> backupBase;
};

// The model of the one open sample editor, composed of its parts: the recipe with undo, the
// loader (load, saved edit, autosave), the selection, the inserts, the loop grid, the viewport
// and the playback readouts. It owns the transport and the edit path that hands each recipe
// change on to the parts, and keeps the trim, slice, fade, gain and dynamics controls. The
// editor sheet creates it per opened sample; the screens, the MIDI router and the keyboard
// handler call it and its parts. Every recipe change goes through mutateProcessing. GUI thread.
class SampleEditorViewModel : public QObject,
                              public SampleEditorTransportHost,
                              public SampleExportController::Editor,
                              public SampleEditorInserts::Host,
                              public SampleEditorLoader::Host
{
    Q_OBJECT

public:
    using EditState = SampleEditorLoader::EditState;
    using EditorPage = SampleEditorSelection::EditorPage;
    using TouchPoint = SampleEditorSelection::TouchPoint;
    using EditFocus = SampleEditorSelection::EditFocus;
    using ZoomMemoryKey = SampleEditorViewport::ZoomMemoryKey;

    // Where the last zero-crossing snap moved a point; `token` makes each hint distinct.
    struct SnapHint {
        double displaySeconds = 0;
        int token = 0;
        friend bool operator==(const SnapHint &, const SnapHint &) = default;
    };

    // What a context click on the waveform hit: a slice, or nothing (`slice` absent).
    struct ContextTarget {
        std::optional<int> slice;
        friend bool operator==(const ContextTarget &, const ContextTarget &) = default;
    };

    using GridSwitch = SampleEditorLoopGrid::GridSwitch;

    // A control the user can reset to its default; `index` names the slice or effect slot of
    // the first ten kinds.
    struct ResettableControl {
        enum class Kind {
            sliceGain,
            sliceFadeIn,
            sliceFadeOut,
            sliceFadeInCurve,
            sliceFadeOutCurve,
            sliceReverse,
            sliceNormalize,
            slice,
            fxIn,
            fxOut,
            gain,
            inputGain,
            limiterCeiling,
            limiterRelease,
            compressorThreshold,
            compressorRatio,
            compressorAttack,
            compressorRelease,
            compressorKnee,
            compressorMakeup,
            compressorStyle,
            compressorBusRelease,
            compressorHold,
            compressorSidechainHPF,
            compressorMix,
            tapeDrive,
            tapeBias,
            tapeTone,
            tapeMix,
            tapeSpeed,
            tapeMode,
            tapeWowFlutter,
            tapeHiss,
            tapeDropouts,
            limiterStyle,
            trimStart,
            trimEnd,
            fadeIn,
            fadeOut,
            normalize,
            reverse,
            zoom,
            loop,
            limit,
            fadeInCurve,
            fadeOutCurve
        };
        Kind kind = Kind::gain;
        int index = 0;
        friend bool operator==(const ResettableControl &, const ResettableControl &) = default;
    };

    using Options = SampleEditorViewModelOptions;

    static constexpr int kUndoLimit = SampleEditorRecipe::kUndoLimit;
    static constexpr double kSnapHintSeconds = 0.9;
    static constexpr int kDefaultBinLimit = SampleEditorLoader::kDefaultBinLimit;
    static inline const QString kOutputLost = QStringLiteral("AUDIO OUTPUT LOST");

    // Does not load; startLoading does. `settings` (the user's export choices) outlives the
    // model.
    SampleEditorViewModel(QString sourcePath, AudioPlayerService &player,
                          const AppSettings &settings, Options options = {},
                          QObject *parent = nullptr);
    ~SampleEditorViewModel() override;

    const QString &sourcePath() const { return m_sourcePath; }
    AudioPlayerService &player() const { return m_player; }
    SampleEditorPlayback &playback() const { return *m_playback; }
    SampleEditorEffectMeters &effectMeters() const { return *m_effectMeters; }
    SampleEditorTransport *transport() const override { return m_transport.get(); }
    SampleEditorInserts &inserts() const { return *m_inserts; }
    SampleEditorSelection &selection() const { return *m_selection; }
    SampleEditorLoader &loader() const { return *m_loader; }

    double sampleRate() const override;
    SampleEditorRecipe &recipe() const { return *m_recipe; }
    const SampleProcessing &processing() const override { return m_recipe->processing(); }
    bool isExporting() const { return m_isExporting; }
    const std::optional<int> &playingSlice() const { return m_playingSlice; }
    bool loopPlayback() const { return m_loopPlayback; }
    std::size_t undoCount() const { return m_recipe->undoCount(); }
    std::size_t redoCount() const { return m_recipe->redoCount(); }
    const std::optional<CompressorSettings> &lastCompressor() const { return m_lastCompressor; }
    const std::optional<TapeSettings> &lastTape() const { return m_lastTape; }
    bool snapToZero() const { return m_snapToZero; }
    void setSnapToZero(bool on) { m_snapToZero = on; }
    const std::optional<SnapHint> &snapHint() const { return m_snapHint; }
    SampleEditorLoopGrid &loopGrid() const { return *m_loopGrid; }
    int loopBars() const { return m_loopGrid->loopBars(); }
    const TimeSignature &timeSignature() const { return m_loopGrid->timeSignature(); }
    bool metronome() const { return m_loopGrid->metronome(); }
    const std::optional<LoopDetector::Evidence> &loopEvidence() const
    {
        return m_loopGrid->loopEvidence();
    }
    bool fileLoopIsPingPong() const { return m_loopGrid->fileLoopIsPingPong(); }
    const std::optional<int> &barsAtLoad() const { return m_loopGrid->barsAtLoad(); }
    bool nextPlayAllFromTrimStart() const { return m_nextPlayAllFromTrimStart; }
    void setNextPlayAllFromTrimStart(bool on) { m_nextPlayAllFromTrimStart = on; }
    bool hasPendingEngineSource() const { return m_pendingEngineSource.has_value(); }

    // --- Edit path ---
    // Changes the recipe (see SampleEditorRecipe::mutate) and hands a change on.
    void mutateProcessing(const std::function<void(SampleProcessing &)> &change) override;
    bool undo();
    bool redo();
    void beginViewGesture();
    void endViewGesture();
    void beginMIDIGesture();
    void endMIDIGesture();
    void reset(ResettableControl control);
    static SampleProcessing normalized(SampleProcessing recipe);

    // --- Loading and saving ---
    // Begins or restarts the load with an overview of at most `binLimit` bins; `restore` is a
    // recipe to start from instead of a saved edit.
    void startLoading(int binLimit = kDefaultBinLimit,
                      std::optional<SampleProcessing> restore = std::nullopt);
    // Closing the editor or quitting: saves, stops and leaves no engine behind.
    void teardown();
    // The recipe to save, stage or export; none before the load or with an empty trim.
    std::optional<SampleProcessing> outputProcessing() const;

    // --- Playback ---
    bool play(PlaybackTarget target);
    bool playSlice(int index);
    void stop();
    bool seek(double seconds);
    void setLoopPlayback(bool on);
    std::optional<double> playheadSourceSeconds() const;
    void handleTick(const SampleEditorTick &tick);
    void attachTransport(std::unique_ptr<SampleEditorTransport> transport);
    void useLiveEngine(SampleEditorEngine::LoadedSource source);

    // --- Transport host ---
    bool isRendering() const override { return m_isRendering; }
    void setIsRendering(bool rendering) override;
    std::optional<QString> renderError() const override { return m_renderError; }
    void setRenderError(std::optional<QString> message) override;
    std::optional<std::pair<double, double>> sliceSpan(int index) const override;
    std::optional<double> resumePosition() const override;
    void setPlayingSlice(std::optional<int> index) override { m_playingSlice = index; }
    RenderProgressFeed &renderFeed() override;

    // --- Loop grid ---
    void setLoopBars(int bars) { m_loopGrid->setLoopBars(bars); }
    void setTimeSignature(TimeSignature signature) override;
    std::optional<ClickTrack> clickTrack() const { return m_loopGrid->clickTrack(); }
    LoopDetector::Result loopSuggestion() const
    {
        return m_loopGrid->loopSuggestion(m_loader->metadata());
    }

    // --- Slices and onsets ---
    static constexpr int kMaxSlices = 128;
    bool playSelectedSlice();
    // Positions are output seconds from the trim start.
    void addSliceMarker(double position);
    bool addSliceMarkerAtCursor();
    void moveSliceMarker(int index, double position);
    bool deleteSelectedSlice();
    void deleteSlice(int index);
    void clearSlices();
    void toggleSliceReverse(int index);
    void setSliceNormalize(bool on, int index);
    void toggleSliceNormalize(int index);
    void setSliceGain(int index, double db);
    // `regionStart` … `regionEnd`: the slice's region, which bounds the fade.
    void setSliceFadeIn(int index, double seconds, double regionStart, double regionEnd);
    void setSliceFadeOut(int index, double seconds, double regionStart, double regionEnd);
    void setSliceFadeInCurve(int index, double curve);
    void setSliceFadeOutCurve(int index, double curve);
    void sliceEvenly(int count);
    // Slices at the detected onsets whose level after input gain and normalization reaches
    // `thresholdDB`.
    void sliceAtOnsets(double thresholdDB);
    bool hasOnsets() const;
    // Detects the file's onsets on a worker, once per load.
    void startOnsetAnalysis();
    std::optional<int> sliceIndex(double position) const;
    std::optional<int> sliceNear(double position, double tolerance) const;
    // Slice `index` as a sample of its own; none without that region or when it is empty.
    std::optional<SampleProcessing> sliceProcessing(int index) const override;
    static QString maxSlicesMessage();

    // --- Loop, grid and tempo ---
    void setMetronome(bool on) { m_loopGrid->setMetronome(on); }
    float clickVolume() const { return m_loopGrid->clickVolume(); }
    void setClickVolume(float volume) { m_loopGrid->setClickVolume(volume); }
    std::optional<double> loopBPM() const { return m_loopGrid->loopBPM(); }
    std::optional<double> gridBPM(GridSwitch grid) const
    {
        return m_loopGrid->gridBPM(grid, m_loader->metadata());
    }
    // Moves the displayed trim end so that `loopBars` bars last that long at `bpm`.
    bool setLoopLengthFromBPM(double bpm);
    std::optional<LoopDetector::Seam> loopSeamReadout() const
    {
        return m_loopGrid->loopSeamReadout(m_loader->metadata());
    }
    void clearLoopRegion();

    // --- Trim, fades, gain and dynamics ---
    // Display time ↔ source time: mirrored over the file's duration while reversed.
    double sourceSeconds(double displaySeconds) const;
    double displayTrimStart() const;
    double displayTrimEnd() const;
    // With snapping on, the edge moves once the file's frames around it are read on a worker;
    // a later request for the same edge, or any other change of it meanwhile, drops that move.
    void setTrimStart(double sourceSeconds, bool fromCurrent);
    void setTrimEnd(double sourceSeconds, bool fromCurrent);
    void setTrimRange(double lower, double upper);
    void showSnapHint(double displaySeconds);
    bool setTrimStartAtCursor();
    bool setTrimEndAtCursor();
    void setNearestTrimEdge(double displaySeconds);
    double nudgeStep() const;
    std::optional<double> fadeEdgeDisplaySeconds(const FadeZoneKey &key) const;
    std::optional<double> touchedDisplaySeconds() const;

    void setFadeIn(double seconds);
    void setFadeOut(double seconds);
    void setFadeInCurve(double curve);
    void setFadeOutCurve(double curve);
    void setGainDB(double db);
    void setInputGainDB(double db);
    void setNormalize(bool on);
    void setReverse(bool on);
    void setLoopWholeSample(bool on);
    void setLimit(bool on);
    void setLimiterCeilingDB(double db, double lowest, double highest);
    void setLimiterReleaseMS(double ms, double lowest, double highest);
    void setLimiterAutoRelease();
    void setLimiterStyle(LimiterStyle style);
    void editCompressor(const std::function<void(CompressorSettings &)> &change);
    void editTape(const std::function<void(TapeSettings &)> &change);
    void setCompressorThresholdDB(double db);
    void setCompressorRatio(double ratio);
    void setCompressorAttackMS(double ms);
    void setCompressorReleaseMS(double ms);
    void setCompressorKneeDB(double db);
    void setCompressorMakeupDB(std::optional<double> db);
    void setCompressorHoldMS(std::optional<double> ms);
    void setCompressorSidechainHPFHz(std::optional<double> hz);
    void setCompressorMix(double mix);
    void setCompressorBusRelease(CompressorBusRelease release);
    void setCompressorStyle(CompressorStyle style);
    void setTapeDriveDB(double db);
    void setTapeTone(double tone);
    void setTapeMix(double mix);
    void setTapeSpeed(TapeSpeed speed);
    void setTapeBiasDB(double db);
    void setTapeMode(TapeMode mode);
    void setTapeWowFlutter(double amount);
    void setTapeHiss(double amount);
    void setTapeDropouts(double amount);
    void setCompressorEnabled(bool on);
    void setTapeEnabled(bool on);
    TapeLoopStatus tapeLoopStatus() const;

    // --- Export ---
    SampleExportController &exportController() const { return *m_exportController; }
    // Export through the controller with the plug-ins' current states in the recipe.
    void exportSample();
    void exportSlice(int index);
    void setIsExporting(bool exporting) override;

Q_SIGNALS:
    void isExportingChanged();

private:
    void makeExportController(const AppSettings &settings, Options &options);

    SampleExportController *m_exportController = nullptr; // child

public:
    // --- Zoom and scrolling ---
    // Times are display seconds; widths are points.

    using ZoomMemory = SampleEditorViewport::ZoomMemory;
    // A slice's zoom and the display time to centre.
    struct ZoomTarget {
        double zoom = 1;
        double centreSeconds = 0;
        friend bool operator==(const ZoomTarget &, const ZoomTarget &) = default;
    };
    // Where a zoom step keeps its anchor: `seconds` at `fraction` of the view.
    struct ZoomAnchor {
        double seconds = 0;
        double fraction = 0.5;
    };

    SampleEditorViewport &viewport() const { return *m_viewport; }
    WaveformGeometryBuilder &geometry() { return m_geometry; }
    WaveformDetailLoader &detailLoader() const { return *m_detailLoader; }

    // One power-of-two rung in (direction ≥ 1) or out (< 0), keeping the zoom anchor centred.
    void stepZoom(int direction, double width);
    // Zooms to a 0.1 s window around the touched point, playhead or view centre, or back to the
    // zoom before it; false without a file of positive duration or with width ≤ 0.
    bool toggleZoomToFocus(double width);
    // Zooms onto the selected slice (else the trim) or back; the display time the caller then
    // centres, none when nothing changed. `currentCentre` is remembered for the way back.
    std::optional<double> toggleSliceZoom(double currentCentre);
    // Shows the slice page and selects slice `index`; a remembered slice zoom moves onto it.
    void selectSliceKeepingZoom(int index);
    // The selected slice's middle, else the play cursor, else the view centre; fraction 0.5.
    ZoomAnchor zoomAnchor(double width) const;
    // The zoom at which slice `index` fills 90 % of the view, and its middle.
    std::optional<ZoomTarget> sliceZoomTarget(int index) const;
    // What the waveform draws at `width`: bins over the content, whether detail tiles are
    // needed, and the display-to-source frame mapping of the recipe.
    int geometryBins(double width) const;
    bool needsDetailTiles(double width) const;
    EditorViewportMath::FrameMapping frameMapping() const;

Q_SIGNALS:
    void processingChanged();
    void isRenderingChanged();
    void renderErrorChanged();
    void loopPlaybackChanged();
    void snapHintChanged();
    void timeSignatureChanged();
    void loopEvidenceChanged();
    // Something the observers read from the transport changed (play state).
    void transportStateChanged();

private:
    // After the recipe changed from `old`: the transport, the inserts and the autosave follow.
    void recipeStepped(const SampleProcessing &old);
    void processingDidChange(const SampleProcessing &old);

    // What the load reports.
    void recipeLoaded(const SampleProcessing &old) override;
    void waveformLoaded() override;
    void engineSourceLoaded(SampleEditorEngine::LoadedSource source) override;
    void loadFinished() override;
    void aboutToSave(bool autosave) override;

    void scheduleEngineRetry();
    void setPlaybackPlaying(bool playing);
    double displayPositionOf(double outputSeconds) const;

    void setTrimBound(bool start, double seconds, bool fromCurrent);
    // Moves the recipe's lower or upper trim bound.
    void setTrimEdge(bool lower, double seconds);
    // The crossing `best` found around frame `centre` (with its hint), else `seconds`.
    double snapLanded(double seconds, std::int64_t centre, double rate,
                      std::optional<std::int64_t> best);

    QString m_sourcePath;
    AudioPlayerService &m_player;
    Clock &m_clock;
    SampleEditorTransports m_transports;
    SampleEditorRecipe *m_recipe = nullptr;             // child
    SampleEditorPlayback *m_playback = nullptr;         // child
    SampleEditorEffectMeters *m_effectMeters = nullptr; // child
    SampleEditorLoopGrid *m_loopGrid = nullptr;         // child
    SampleEditorInserts *m_inserts = nullptr;           // child
    std::unique_ptr<SampleEditorTransport> m_transport;

    bool m_isRendering = false;
    bool m_isExporting = false;
    std::optional<QString> m_renderError;
    std::optional<int> m_playingSlice;
    bool m_loopPlayback = false;
    std::optional<SampleEditorEngine::LoadedSource> m_pendingEngineSource;
    std::optional<CompressorSettings> m_lastCompressor;
    bool m_recordsLimiterTrail = false;
    std::optional<TapeSettings> m_lastTape;
    bool m_snapToZero = false;
    std::optional<SnapHint> m_snapHint;
    // The file snapping reads, opened once; shared with the workers that read it.
    std::shared_ptr<ZeroCrossingSnap::Reader> m_snapReader;
    const std::shared_ptr<ZeroCrossingSnap::Reader> &snapReader();
    // Per lane (the recipe's lower and upper bound, the moved slice marker, the slice set): the
    // newest snapped change asked for.
    static constexpr std::size_t kSliceMoveLane = 2;
    static constexpr std::size_t kSliceSetLane = 3;
    std::array<std::uint64_t, ZeroCrossingSnap::kLanes> m_snapGeneration{};
    std::optional<QString> m_liveStatus;
    bool m_nextPlayAllFromTrimStart = false;

    // --- Slices and onsets ---
    double trimLength() const;
    // With snapping on, reads the frames around `positions` (output seconds) on a worker and
    // hands them to `landed`, snapped, on the GUI thread; dropped when the trim or direction
    // changed meanwhile, `current` says no, or a newer request of the same `lane` came. True
    // when `landed` ran before the return.
    bool snapSlicePositions(std::vector<double> positions, std::optional<std::size_t> lane,
                            std::function<bool()> current,
                            std::function<void(std::vector<double>)> landed);
    // A whole set of markers: snapped, sorted, at least 1 ms apart and inside the trim.
    void snapSliceSet(std::vector<double> positions,
                      std::function<void(std::vector<double>)> landed);
    // True when the marker was added or waits for its snap.
    bool requestSliceMarker(double position);
    bool placeSliceMarker(double position);
    void replaceSlices(const std::vector<double> &positions);
    void editSlice(int index, bool clearsError, const std::function<void(SampleSlice &)> &change);
    std::optional<SampleLeadIn> sliceLeadIn(int index) const;
    void cancelOnsetAnalysis();
    void onsetsArrived(std::uint64_t generation, std::vector<OnsetDetector::Onset> onsets);
    bool m_onsetStarted = false;         // the analysis ran or runs for this load
    std::uint64_t m_onsetGeneration = 0; // a result of an older generation is dropped
    std::stop_source m_onsetStop;

    // --- Zoom and scrolling ---
    SampleEditorViewport *m_viewport = new SampleEditorViewport(this); // child
    SampleEditorSelection *m_selection =
        new SampleEditorSelection(*m_recipe, *m_viewport, this); // child
    WaveformGeometryBuilder m_geometry;
    WaveformDetailLoader *m_detailLoader = new WaveformDetailLoader(this); // child

    SampleEditorLoader *m_loader = nullptr; // child
    QMetaObject::Connection m_terminationObserver;
    ModelWorkers m_workers{this};
};

} // namespace quillo
