#pragma once

#include "audio/SampleEditorEngine.h"
#include "core/Clock.h"
#include "core/ModelWorkers.h"
#include "samples/SampleMetadata.h"
#include "samples/SampleWaveform.h"
#include "samples/SavedSampleEdit.h"
#include "samples/WavCueChunk.h"
#include "samples/dsp/SampleProcessing.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace quillo {

class SampleEditStore;
class SampleEditorLoopGrid;
class SampleEditorRecipe;
class SampleEditorTransport;
class SampleEditorViewport;
class WaveformPeakCache;

// The sample editor's file: its load on workers (facts, cue markers and loop, the waveform
// overview, the engine's decoded source, the seam), the recipe the load starts from (a saved
// edit, the file's own defaults or a given recipe), the file's identity against its saved
// edit, and the saves and the autosave of the edit. Owned by the editor's view model. GUI
// thread.
class SampleEditorLoader : public QObject
{
    Q_OBJECT

public:
    // What the load and the saves use of the editor they serve.
    class Host
    {
    public:
        virtual ~Host() = default;
        virtual SampleEditorTransport *transport() const = 0;
        virtual void setRenderError(std::optional<QString> message) = 0;
        // The recipe's one edit path.
        virtual void mutateProcessing(const std::function<void(SampleProcessing &)> &change) = 0;
        virtual void setTimeSignature(TimeSignature signature) = 0;
        // The load published a recipe in place of `old`, recording no undo.
        virtual void recipeLoaded(const SampleProcessing &old) = 0;
        // The waveform overview was published.
        virtual void waveformLoaded() = 0;
        // The file decoded for the live engine.
        virtual void engineSourceLoaded(SampleEditorEngine::LoadedSource source) = 0;
        // The load has published everything it reads at once.
        virtual void loadFinished() = 0;
        // Before a save: edited plug-in states go into the recipe (for the autosave only after
        // a reported edit).
        virtual void aboutToSave(bool autosave) = 0;
    };

    // The recipe and the grid as the edit store keeps them.
    struct EditState {
        SampleProcessing processing;
        TimeSignature timeSignature;
        friend bool operator==(const EditState &, const EditState &) = default;
    };

    // Where the loader reads and keeps what it needs besides the editor's parts.
    struct Services {
        SampleEditStore &editStore;
        WaveformPeakCache &peakCache;
        Clock &clock;                    // the autosave's
        bool fingerprintsSource = false; // compute the file's SHA-256 fingerprint
    };

    static constexpr double kAutosaveDelaySeconds = 0.4;
    static constexpr int kDefaultBinLimit = 131072;
    static inline const QString kFileChangedNote =
        QStringLiteral("THE FILE CHANGED SINCE THESE SETTINGS");
    static inline const QString kEditNotSaved = QStringLiteral("EDIT NOT SAVED: ");

    // Publishes into `recipe`, `loopGrid` and `viewport`, which outlive it.
    SampleEditorLoader(Host &host, QString sourcePath, Services services,
                       SampleEditorRecipe &recipe, SampleEditorLoopGrid &loopGrid,
                       SampleEditorViewport &viewport, QObject *parent = nullptr);
    ~SampleEditorLoader() override;

    const std::optional<SampleMetadata> &metadata() const { return m_metadata; }
    const std::optional<SampleWaveform> &waveform() const { return m_waveform; }
    // The file's length in frames and seconds and its rate; 0 before the load.
    std::int64_t frameCount() const { return m_frameCount; }
    double durationSeconds() const { return m_metadata ? m_metadata->durationSeconds : 0; }
    double sampleRate() const { return m_metadata ? m_metadata->sampleRate : 0; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &loadError() const { return m_loadError; }
    bool restoredFromSavedEdit() const { return m_restoredFromSavedEdit; }
    const std::optional<QString> &fileChangedNote() const { return m_fileChangedNote; }
    const std::optional<FileFingerprint> &sourceFingerprint() const { return m_sourceFingerprint; }
    const std::optional<SampleProcessing> &fileDefaults() const { return m_fileDefaults; }
    const TimeSignature &fileDefaultSignature() const { return m_fileDefaultSignature; }
    const std::optional<EditState> &lastSaved() const { return m_lastSaved; }

    // Begins or restarts the load with an overview of at most `binLimit` bins; `restore` is a
    // recipe to start from instead of a saved edit.
    void startLoading(int binLimit, std::optional<SampleProcessing> restore);
    // Stops the running load and the file-changed check.
    void cancel();
    // Saves now (false) or as the autosave (true); false only when a save now failed.
    bool persistEdit(bool autosave);
    void scheduleAutosave();
    void revertToFileDefaults();

Q_SIGNALS:
    void metadataChanged();
    void waveformChanged();
    void isLoadingChanged();
    void loadErrorChanged();
    void restoredFromSavedEditChanged();
    void fileChangedNoteChanged();

private:
    struct LoadRun;
    struct FingerprintWait;

    void loadMetadataArrived(const std::shared_ptr<LoadRun> &run, SampleMetadata metadata,
                             WavCueChunk::Markers markers,
                             std::optional<WavCueChunk::FileLoop> loop);
    void buildFileDefaults(const SampleMetadata &metadata, const WavCueChunk::Markers &markers,
                           const std::optional<WavCueChunk::FileLoop> &loop);
    void chooseRecipe(const std::shared_ptr<LoadRun> &run, std::optional<SavedSampleEdit> saved);
    void startFingerprintCheck(std::optional<FileFingerprint> saved);
    void continueLoad(const std::shared_ptr<LoadRun> &run);
    void loadFailed(const std::shared_ptr<LoadRun> &run, const QString &message);
    void setIsLoading(bool loading);
    void setLoadError(std::optional<QString> error);
    void setRestoredFromSavedEdit(bool restored);
    EditState currentState() const;

    Host &m_host;
    QString m_sourcePath;
    SampleEditStore &m_editStore;
    WaveformPeakCache &m_peakCache;
    Clock &m_clock;
    bool m_fingerprintsSource = false;
    SampleEditorRecipe &m_recipe;
    SampleEditorLoopGrid &m_loopGrid;
    SampleEditorViewport &m_viewport;

    std::optional<SampleMetadata> m_metadata;
    std::optional<SampleWaveform> m_waveform;
    std::int64_t m_frameCount = 0;
    bool m_isLoading = false;
    std::optional<QString> m_loadError;
    bool m_restoredFromSavedEdit = false;
    std::optional<QString> m_fileChangedNote;
    std::optional<FileFingerprint> m_sourceFingerprint;
    std::optional<SampleProcessing> m_fileDefaults;
    TimeSignature m_fileDefaultSignature;
    std::optional<EditState> m_lastSaved;
    Clock::CallId m_autosave = 0;
    std::optional<SampleProcessing> m_pendingRestore;
    std::shared_ptr<LoadRun> m_load;
    std::stop_source m_hashStop;
    std::shared_ptr<FingerprintWait> m_hash;
    std::uint64_t m_fingerprintCheck = 0; // generation of the running file-changed check
    ModelWorkers m_workers{this};
};

} // namespace quillo
