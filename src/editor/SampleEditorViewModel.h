#pragma once

#include "audio/EditorEngineTypes.h"
#include "audio/EffectCatalog.h"
#include "audio/SampleEditorEngine.h"
#include "audio/SampleEditorTransport.h"
#include "core/Clock.h"
#include "core/ModelWorkers.h"
#include "editor/FadeZoneKey.h"
#include "editor/SampleEditorLoopGrid.h"
#include "editor/SampleEditorRecipe.h"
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
class EffectTargetMemory;
class Lv2Plugin;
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

// The model of the one open sample editor: one source file's edit recipe with undo, its load
// and autosave, its playback through a transport, and the trim, fade, gain and dynamics
// controls. The editor sheet creates it per opened sample; the screens, the MIDI router and the
// keyboard handler call it. Every recipe change goes through mutateProcessing. GUI thread.
class SampleEditorViewModel : public QObject,
                              public SampleEditorTransportHost,
                              public SampleExportController::Editor
{
    Q_OBJECT

public:
    // The recipe and the grid as the edit store keeps them.
    struct EditState {
        SampleProcessing processing;
        TimeSignature timeSignature;
        friend bool operator==(const EditState &, const EditState &) = default;
    };

    // The editor's pages; raw values 1 … 5 in this order.
    enum class EditorPage { trim = 1, slice, loop, fx, output };
    static std::optional<EditorPage> pageFromRaw(int raw);
    static const std::array<EditorPage, 5> &allPages();

    // The edit point touched last.
    struct TouchPoint {
        enum class Kind { marker, fade, trimStart, trimEnd };
        Kind kind = Kind::trimStart;
        double displaySeconds = 0; // marker
        FadeZoneKey fade;          // fade
        static TouchPoint marker(double displaySeconds)
        {
            return {Kind::marker, displaySeconds, {}};
        }
        static TouchPoint fadeZone(FadeZoneKey key) { return {Kind::fade, 0, key}; }
        static TouchPoint trimStart() { return {Kind::trimStart, 0, {}}; }
        static TouchPoint trimEnd() { return {Kind::trimEnd, 0, {}}; }
        friend bool operator==(const TouchPoint &, const TouchPoint &) = default;
    };

    using ZoomMemoryKey = SampleEditorViewport::ZoomMemoryKey;

    // Where the last zero-crossing snap moved a point; `token` makes each hint distinct.
    struct SnapHint {
        double displaySeconds = 0;
        int token = 0;
        friend bool operator==(const SnapHint &, const SnapHint &) = default;
    };

    // The marker or fade that keyboard and MIDI edits act on.
    struct EditFocus {
        enum class Kind { fade, trim };
        Kind kind = Kind::trim;
        FadeZoneKey fade;
        static EditFocus trim() { return {Kind::trim, {}}; }
        static EditFocus fadeZone(FadeZoneKey key) { return {Kind::fade, key}; }
        friend bool operator==(const EditFocus &, const EditFocus &) = default;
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
    static constexpr double kAutosaveDelaySeconds = 0.4;
    static constexpr double kSnapHintSeconds = 0.9;
    static constexpr int kDefaultBinLimit = 131072;
    static inline const QString kFileChangedNote =
        QStringLiteral("THE FILE CHANGED SINCE THESE SETTINGS");
    static inline const QString kOutputLost = QStringLiteral("AUDIO OUTPUT LOST");
    static inline const QString kEditNotSaved = QStringLiteral("EDIT NOT SAVED: ");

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
    SampleEditorTransport *transport() const { return m_transport.get(); }

    const std::optional<SampleMetadata> &metadata() const { return m_metadata; }
    const std::optional<SampleWaveform> &waveform() const { return m_waveform; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &loadError() const { return m_loadError; }
    SampleEditorRecipe &recipe() const { return *m_recipe; }
    const SampleProcessing &processing() const override { return m_recipe->processing(); }
    bool restoredFromSavedEdit() const { return m_restoredFromSavedEdit; }
    const std::optional<QString> &fileChangedNote() const { return m_fileChangedNote; }
    const std::optional<FileFingerprint> &sourceFingerprint() const { return m_sourceFingerprint; }
    const std::optional<SampleProcessing> &fileDefaults() const { return m_fileDefaults; }
    const TimeSignature &fileDefaultSignature() const { return m_fileDefaultSignature; }
    const std::optional<EditState> &lastSaved() const { return m_lastSaved; }
    bool isExporting() const { return m_isExporting; }
    const std::optional<int> &selectedSlice() const { return m_selectedSlice; }
    const std::optional<EditFocus> &editFocus() const { return m_editFocus; }
    const std::optional<int> &playingSlice() const { return m_playingSlice; }
    const std::optional<FadeZoneKey> &hotFade() const { return m_hotFade; }
    bool loopPlayback() const { return m_loopPlayback; }
    std::int64_t frameCount() const { return m_frameCount; }
    std::size_t undoCount() const { return m_recipe->undoCount(); }
    std::size_t redoCount() const { return m_recipe->redoCount(); }
    const std::optional<TouchPoint> &lastTouched() const { return m_lastTouched; }
    void setLastTouched(std::optional<TouchPoint> point) { m_lastTouched = point; }
    const std::optional<CompressorSettings> &lastCompressor() const { return m_lastCompressor; }
    const std::optional<TapeSettings> &lastTape() const { return m_lastTape; }
    bool snapToZero() const { return m_snapToZero; }
    void setSnapToZero(bool on) { m_snapToZero = on; }
    const std::optional<SnapHint> &snapHint() const { return m_snapHint; }
    EditorPage page() const { return m_page; }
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
    void mutateProcessing(const std::function<void(SampleProcessing &)> &change);
    bool undo();
    bool redo();
    void beginViewGesture();
    void endViewGesture();
    void beginMIDIGesture();
    void endMIDIGesture();
    void setPage(EditorPage page);
    void reset(ResettableControl control);
    void clampSelectedSlice();
    static SampleProcessing normalized(SampleProcessing recipe);

    // --- Loading and saving ---
    // Begins or restarts the load with an overview of at most `binLimit` bins; `restore` is a
    // recipe to start from instead of a saved edit.
    void startLoading(int binLimit = kDefaultBinLimit,
                      std::optional<SampleProcessing> restore = std::nullopt);
    // Saves now (false) or as the autosave (true); false only when a save now failed.
    bool persistEdit(bool autosave);
    void scheduleAutosave();
    void revertToFileDefaults();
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

    // --- Slices (selection) ---
    void setSelectedSlice(std::optional<int> index);

    // --- Loop grid ---
    void setLoopBars(int bars) { m_loopGrid->setLoopBars(bars); }
    void setTimeSignature(TimeSignature signature);
    std::optional<ClickTrack> clickTrack() const { return m_loopGrid->clickTrack(); }
    LoopDetector::Result loopSuggestion() const { return m_loopGrid->loopSuggestion(m_metadata); }

    // --- Slices and onsets ---
    static constexpr int kMaxSlices = 128;
    // Selects `index` when it names a slice, else nothing; publishes only a change.
    void selectSlice(std::optional<int> index);
    std::optional<int> selectPreviousSlice();
    std::optional<int> selectNextSlice();
    // Selects the first or last slice; true when the selection moved.
    bool jumpToEdge(bool toEnd);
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
        return m_loopGrid->gridBPM(grid, m_metadata);
    }
    // Moves the displayed trim end so that `loopBars` bars last that long at `bpm`.
    bool setLoopLengthFromBPM(double bpm);
    std::optional<LoopDetector::Seam> loopSeamReadout() const
    {
        return m_loopGrid->loopSeamReadout(m_metadata);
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
    void setEditFocus(std::optional<EditFocus> focus);
    void setHotFade(std::optional<FadeZoneKey> key);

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

    // --- Inserts ---
    using EffectState = std::optional<std::vector<std::uint8_t>>;
    // The recipe's inserts with the plug-ins' current states where a plug-in was edited, and
    // the states the chain reported (absent without a live chain of the same length).
    struct CapturedEffects {
        std::vector<SampleEffect> effects;
        std::optional<std::vector<EffectState>> states;
    };
    static constexpr int kMaxEffects = 4;
    static constexpr double kEffectGainLimitDB = 24;

    const std::shared_ptr<EffectChain> &effectChain() const { return m_effectChain; }
    const std::vector<std::string> &effectChainIdentities() const
    {
        return m_effectChainIdentities;
    }
    const std::vector<std::string> &installedEffectIdentities() const
    {
        return m_installedEffectIdentities;
    }
    const std::set<int> &missingEffects() const { return m_missingEffects; }
    bool effectsLoading() const { return m_effectsLoading; }
    const std::optional<int> &matchingEffectSlot() const { return m_matchingEffectSlot; }
    const std::optional<int> &targetingEffectSlot() const { return m_targetingEffectSlot; }
    const std::optional<int> &noSignalEffectSlot() const { return m_noSignalEffectSlot; }

    // Slot numbers out of range are ignored by every operation below.
    // Puts a new insert of `entry` into `slot` 0 … 3 (replacing) or, past the last, at the end.
    void insertEffect(const EffectCatalog::Entry &entry, int slot);
    void removeEffect(int slot);
    // `to` beyond the last insert moves to the end.
    void moveEffect(int from, int to);
    void setEffectBypass(bool bypass, int slot);
    // dB clamped to ±24.
    void setEffectInputGain(int slot, double dB);
    void setEffectOutputGain(int slot, double dB);
    // Also remembered for the plug-in.
    void setEffectTargetPeak(int slot, double dB);
    void setEffectTail(bool on);
    // The running plug-in of a slot of the live chain, for its window; nullptr otherwise.
    Lv2Plugin *effectUnit(int slot) const;
    // A MIDI message (status, data 1, data 2 in the low three bytes) to a slot's plug-in; a
    // stopped live engine runs the chain for a moment to deliver it.
    void sendMIDI(std::uint32_t message, int slot);
    // Sets the slot's output gain so its output level matches its input level; while a
    // measurement runs, either call cancels it instead.
    void matchEffectOutput(int slot);
    // Sets the slot's input gain so the loudest peak it receives meets its target peak.
    void targetEffectInput(int slot);
    void cancelEffectMatch();
    // Copies edited plug-in states into the recipe (only after a reported edit when asked).
    void captureEffectStates(bool onlyWhenEdited);
    CapturedEffects effectsWithCapturedStates() const;
    // The installed chain while it was built for the recipe's inserts; nullptr otherwise.
    EffectChain *liveEffectChain() const;
    void rebuildEffectChain();
    void installEffectChain(std::shared_ptr<EffectChain> chain, std::vector<std::string> identities,
                            std::set<int> missing, std::vector<EffectState> appliedStates);
    // Pushes bypass, gains and changed states into the live chain; rebuilds when the recipe's
    // inserts are other plug-ins than the chain's.
    void syncEffectChain();

Q_SIGNALS:
    void missingEffectsChanged();
    void effectsLoadingChanged();
    void matchingEffectSlotChanged();
    void targetingEffectSlotChanged();
    void noSignalEffectSlotChanged();

private:
    void editEffect(int slot, const std::function<void(SampleEffect &)> &change);
    void setEffectList(std::vector<SampleEffect> effects);
    void startEffectMeasurement(int slot, bool matching);
    void finishEffectMeasurement(std::uint64_t generation, bool matching, int slot,
                                 std::vector<std::string> keys, double value, double other,
                                 double target, std::optional<QString> error);
    void setMissingEffects(std::set<int> missing);
    void setEffectsLoading(bool loading);
    void setMatchingEffectSlot(std::optional<int> slot);
    void setTargetingEffectSlot(std::optional<int> slot);
    void setNoSignalEffectSlot(std::optional<int> slot);
    // Closing: no build, no measurement, the chain's plug-ins released.
    void shutDownEffects();

    EffectTargetMemory *m_effectTargets = nullptr;
    std::vector<std::string> m_effectChainIdentities;
    std::vector<std::string> m_installedEffectIdentities;
    std::vector<EffectState> m_effectAppliedStates;
    std::vector<EffectState> m_effectBaselines;
    std::set<int> m_missingEffects;
    bool m_effectsLoading = false;
    std::stop_source m_effectBuildStop;
    std::optional<int> m_matchingEffectSlot;
    std::optional<int> m_targetingEffectSlot;
    std::optional<int> m_noSignalEffectSlot;
    std::stop_source m_effectMatchStop;
    std::uint64_t m_effectMatchGeneration = 0; // of the running measurement

public:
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
    void metadataChanged();
    void waveformChanged();
    void isLoadingChanged();
    void loadErrorChanged();
    void processingChanged();
    void restoredFromSavedEditChanged();
    void fileChangedNoteChanged();
    void isRenderingChanged();
    void renderErrorChanged();
    void selectedSliceChanged();
    void editFocusChanged();
    void hotFadeChanged();
    void loopPlaybackChanged();
    void snapHintChanged();
    void pageChanged();
    void timeSignatureChanged();
    void loopEvidenceChanged();
    // Something the observers read from the transport changed (play state).
    void transportStateChanged();

private:
    struct LoadRun;
    struct FingerprintWait;

    // After the recipe changed from `old`: the transport, the inserts and the autosave follow.
    void recipeStepped(const SampleProcessing &old);
    void processingDidChange(const SampleProcessing &old);

    void cancelLoad();
    void loadMetadataArrived(const std::shared_ptr<LoadRun> &run, SampleMetadata metadata,
                             WavCueChunk::Markers markers,
                             std::optional<WavCueChunk::FileLoop> loop);
    void buildFileDefaults(const SampleMetadata &metadata, const WavCueChunk::Markers &markers,
                           const std::optional<WavCueChunk::FileLoop> &loop);
    void chooseRecipe(const std::shared_ptr<LoadRun> &run, std::optional<SavedSampleEdit> saved);
    void startFingerprintCheck(const std::shared_ptr<LoadRun> &run,
                               std::optional<FileFingerprint> saved);
    void continueLoad(const std::shared_ptr<LoadRun> &run);
    void loadFailed(const std::shared_ptr<LoadRun> &run, const QString &message);
    void setIsLoading(bool loading);
    void setLoadError(std::optional<QString> error);
    void setRestoredFromSavedEdit(bool restored);
    EditState currentState() const { return {m_recipe->processing(), timeSignature()}; }

    void scheduleEngineRetry();
    void setPlaybackPlaying(bool playing);
    double displayPositionOf(double outputSeconds) const;

    void setTrimBound(bool start, double seconds, bool fromCurrent);
    // Moves the recipe's lower or upper trim bound.
    void setTrimEdge(bool lower, double seconds);
    // The crossing `best` found around frame `centre` (with its hint), else `seconds`.
    double snapLanded(double seconds, std::int64_t centre, double rate,
                      std::optional<std::int64_t> best);
    void focusTrim();

    QString m_sourcePath;
    AudioPlayerService &m_player;
    SampleEditStore &m_editStore;
    WaveformPeakCache &m_peakCache;
    bool m_fingerprintsSource = false;
    Clock &m_clock;
    SampleEditorTransports m_transports;
    SampleEditorRecipe *m_recipe = nullptr;             // child
    SampleEditorPlayback *m_playback = nullptr;         // child
    SampleEditorEffectMeters *m_effectMeters = nullptr; // child
    SampleEditorLoopGrid *m_loopGrid = nullptr;         // child
    std::unique_ptr<SampleEditorTransport> m_transport;

    std::optional<SampleMetadata> m_metadata;
    std::optional<SampleWaveform> m_waveform;
    bool m_isLoading = false;
    std::optional<QString> m_loadError;
    bool m_restoredFromSavedEdit = false;
    std::optional<QString> m_fileChangedNote;
    std::optional<FileFingerprint> m_sourceFingerprint;
    std::optional<SampleProcessing> m_fileDefaults;
    TimeSignature m_fileDefaultSignature;
    std::optional<EditState> m_lastSaved;
    Clock::CallId m_autosave = 0;
    bool m_tornDown = false;
    bool m_isRendering = false;
    bool m_isExporting = false;
    std::optional<QString> m_renderError;
    std::optional<int> m_selectedSlice;
    std::optional<EditFocus> m_editFocus;
    std::optional<int> m_playingSlice;
    std::optional<FadeZoneKey> m_hotFade;
    bool m_loopPlayback = false;
    std::int64_t m_frameCount = 0;
    std::optional<SampleProcessing> m_pendingRestore;
    std::optional<SampleEditorEngine::LoadedSource> m_pendingEngineSource;
    std::optional<TouchPoint> m_lastTouched;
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
    EditorPage m_page = EditorPage::trim;
    std::optional<QString> m_liveStatus;
    bool m_nextPlayAllFromTrimStart = false;
    std::shared_ptr<EffectChain> m_effectChain;
    bool m_capturingEffectStates = false;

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
    WaveformGeometryBuilder m_geometry;
    WaveformDetailLoader *m_detailLoader = new WaveformDetailLoader(this); // child

    std::shared_ptr<LoadRun> m_load;
    std::stop_source m_hashStop;
    std::shared_ptr<FingerprintWait> m_hash;
    std::uint64_t m_fingerprintCheck = 0; // generation of the running file-changed check
    QMetaObject::Connection m_terminationObserver;
    ModelWorkers m_workers{this};
};

} // namespace quillo
