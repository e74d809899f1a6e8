#pragma once

#include "audio/EditorEngineTypes.h"
#include "audio/EffectCatalog.h"
#include "audio/SampleEditorEngine.h"
#include "audio/SampleEditorTransport.h"
#include "core/Clock.h"
#include "core/ModelWorkers.h"
#include "editor/FadeZoneKey.h"
#include "editor/SampleEditorDynamics.h"
#include "editor/SampleEditorInserts.h"
#include "editor/SampleEditorLoader.h"
#include "editor/SampleEditorLoopGrid.h"
#include "editor/SampleEditorRecipe.h"
#include "editor/SampleEditorResettableControl.h"
#include "editor/SampleEditorSelection.h"
#include "editor/SampleEditorSlices.h"
#include "editor/SampleEditorSnap.h"
#include "editor/SampleEditorTransports.h"
#include "editor/SampleEditorTrim.h"
#include "editor/SampleEditorViewport.h"
#include "editor/SampleEditorZoom.h"
#include "editor/SampleExportController.h"
#include "editor/WaveformDetailLoader.h"
#include "editor/WaveformGeometryBuilder.h"
#include "editor/WaveformScrollOffset.h"
#include "edits/EditEntry.h"
#include "platform/AudioFile.h"
#include "platform/AudioStream.h"
#include "samples/LoopDetector.h"
#include "samples/SampleMetadata.h"
#include "samples/SampleWaveform.h"
#include "samples/SavedSampleEdit.h"
#include "samples/dsp/ClickTrack.h"
#include "samples/dsp/SampleProcessing.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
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
// loader (load, saved edit, autosave), the selection, the trim, the slices, the levels and
// dynamics, the snap, the inserts, the loop grid, the viewport and the playback readouts. It
// owns the transport and the edit path that hands each recipe change on to the parts, and keeps
// what spans them (playing, resets, edits at the play cursor). The editor sheet creates it per
// opened sample; the screens, the MIDI router and the keyboard handler call it and its parts.
// Every recipe change goes through mutateProcessing. GUI thread.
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

    // What a context click on the waveform hit: a slice, or nothing (`slice` absent).
    struct ContextTarget {
        std::optional<int> slice;
        friend bool operator==(const ContextTarget &, const ContextTarget &) = default;
    };

    using GridSwitch = SampleEditorLoopGrid::GridSwitch;
    using ResettableControl = SampleEditorResettableControl;
    using Options = SampleEditorViewModelOptions;

    static constexpr int kUndoLimit = SampleEditorRecipe::kUndoLimit;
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
    SampleEditorSnap &snap() const { return *m_snap; }
    SampleEditorTrim &trim() const { return *m_trim; }
    SampleEditorSlices &slices() const { return *m_slices; }
    SampleEditorDynamics &dynamics() const { return *m_dynamics; }

    double sampleRate() const override;
    SampleEditorRecipe &recipe() const { return *m_recipe; }
    const SampleProcessing &processing() const override { return m_recipe->processing(); }
    bool isExporting() const { return m_isExporting; }
    const std::optional<int> &playingSlice() const { return m_playingSlice; }
    bool loopPlayback() const { return m_loopPlayback; }
    std::size_t undoCount() const { return m_recipe->undoCount(); }
    std::size_t redoCount() const { return m_recipe->redoCount(); }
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
    // recipe to start from instead of a saved edit. Runs the transports' prewarm first.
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

    // --- Slices ---
    static constexpr int kMaxSlices = SampleEditorSlices::kMaxSlices;
    // Plays the selected slice, else the first one.
    bool playSelectedSlice();
    bool addSliceMarkerAtCursor();
    // Slice `index` as a sample of its own with the plug-ins' current states; none without
    // that region or when it is empty.
    std::optional<SampleProcessing> sliceProcessing(int index) const override;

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

    // --- Trim at the play cursor, the touched point ---
    bool setTrimStartAtCursor();
    bool setTrimEndAtCursor();
    // One nudge of a point: 1/256 of the view, at least one frame.
    double nudgeStep() const;
    // Display seconds of a fade's inner edge (of the sample or a slice); none for a slice gone.
    std::optional<double> fadeEdgeDisplaySeconds(const FadeZoneKey &key) const;
    // Display seconds of the point the selection last touched; none when it is gone.
    std::optional<double> touchedDisplaySeconds() const;
    void setLoopWholeSample(bool on);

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
    using ZoomMemory = SampleEditorViewport::ZoomMemory;
    using ZoomAnchor = SampleEditorZoom::ZoomAnchor;

    SampleEditorViewport &viewport() const { return *m_viewport; }
    SampleEditorZoom &zoom() const { return *m_zoom; }
    WaveformGeometryBuilder &geometry() { return m_geometry; }
    WaveformDetailLoader &detailLoader() const { return *m_detailLoader; }
    // Zooms to a 0.1 s window around the touched point, playhead or view centre, or back to the
    // zoom before it; false without a file of positive duration or with width ≤ 0.
    bool toggleZoomToFocus(double width);

Q_SIGNALS:
    void processingChanged();
    void isRenderingChanged();
    void renderErrorChanged();
    void loopPlaybackChanged();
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
    double displayPositionOf(double outputSeconds) const;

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
    AudioAction m_loadAction; // the action that started the load
    bool m_recordsLimiterTrail = false;
    std::optional<QString> m_liveStatus;
    bool m_nextPlayAllFromTrimStart = false;

    // --- Zoom and scrolling ---
    SampleEditorViewport *m_viewport = new SampleEditorViewport(this); // child
    SampleEditorSelection *m_selection =
        new SampleEditorSelection(*m_recipe, *m_viewport, this); // child
    WaveformGeometryBuilder m_geometry;
    WaveformDetailLoader *m_detailLoader = new WaveformDetailLoader(this); // child

    SampleEditorLoader *m_loader = nullptr;     // child
    SampleEditorSnap *m_snap = nullptr;         // child
    SampleEditorTrim *m_trim = nullptr;         // child
    SampleEditorSlices *m_slices = nullptr;     // child
    SampleEditorDynamics *m_dynamics = nullptr; // child
    SampleEditorZoom *m_zoom = nullptr;         // child
    QMetaObject::Connection m_terminationObserver;
};

} // namespace quillo
