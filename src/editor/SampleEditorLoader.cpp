/*
 * Loads one sample file on worker tasks, picks the recipe its editing starts from, and keeps the
 * edit saved. The file's facts are read first; the waveform, the optional engine decode and the
 * optional fingerprint then run side by side, and continueLoad joins recipe, waveform and decode
 * in whatever order they arrive. A LoadRun holds what one load's tasks have delivered, and results
 * of a run that is no longer m_load are not published, so a restart needn't wait for old tasks.
 * Saves compare the recipe and time signature with m_lastSaved, which is empty until a first
 * recipe has been chosen.
 */
#include "editor/SampleEditorLoader.h"

#include "audio/SampleEditorTransport.h"
#include "core/AppNotifications.h"
#include "core/ErrorText.h"
#include "core/PathRules.h"
#include "editor/Log.h"
#include "editor/SampleEditorLoopGrid.h"
#include "editor/SampleEditorRecipe.h"
#include "editor/SampleEditorViewport.h"
#include "samples/SampleAnalyzer.h"
#include "samples/SampleEditStore.h"
#include "samples/WaveformPeakCache.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace quillo {
namespace {

QString errorText(const std::exception &error)
{
    // The analyzer's errors carry their text as a QString; what() of other exceptions is bytes,
    // read in the local encoding.
    if (const auto *analyzer = dynamic_cast<const SampleAnalyzer::Error *>(&error))
        return analyzer->text();
    return QString::fromLocal8Bit(error.what());
}

// The text of what left a load's work.
QString errorText(const std::exception_ptr &failure)
{
    // What an exception_ptr holds shows only by rethrowing it. Something other than a
    // std::exception has no what(), so describeException words it.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return errorText(error);
    } catch (...) {
        return describeException(failure);
    }
}

// What the load reads before the waveform: the file's facts, cue markers and loop.
struct LoadedFacts {
    SampleMetadata metadata;
    WavCueChunk::Markers markers;
    // Stays empty for a file without the .wav suffix and when reading the loop threw.
    std::optional<WavCueChunk::FileLoop> loop;
};

// Keeps a meter read from a file out of the editor unless it is one of TimeSignature::choices().
bool isSupportedSignature(const TimeSignature &signature)
{
    const auto &choices = TimeSignature::choices();
    return std::find(choices.begin(), choices.end(), signature) != choices.end();
}

} // namespace

// One run of the load: what its tasks delivered so far. GUI thread.
struct SampleEditorLoader::LoadRun {
    // Shared by the run's worker tasks. Once requested it also turns away their later results,
    // even while m_load still points here.
    std::stop_source stop;
    int binLimit = kDefaultBinLimit;
    // Together with waveformDone this opens continueLoad; until both are true nothing of the
    // waveform or the engine source is published.
    bool recipeChosen = false;
    bool waveformDone = false;
    std::optional<SampleWaveform> waveform;
    std::optional<QString> waveformError;
    // continueLoad can get past its first check more than once, so this keeps the waveform from
    // being published twice.
    bool published = false;
    // False when no decode was started, in which case continueLoad doesn't wait for engineDone.
    bool engineTask = false;
    bool engineDone = false;
    bool engineHandled = false;
    std::optional<SampleEditorEngine::LoadedSource> engineSource;
};

// The file's fingerprint as the store computes it, for whoever waits for it. GUI thread.
struct SampleEditorLoader::FingerprintWait {
    // Separate from `fingerprint`, since a computation that ended without a result is done too and
    // its waiters must still be called.
    bool done = false;
    std::optional<FileFingerprint> fingerprint;
    std::vector<std::function<void(const std::optional<FileFingerprint> &)>> waiters;

    // Calls the waiter at once, inside this call, when the result is in; otherwise keeps it until
    // the store answers. Callers therefore needn't know how far the hashing is.
    void whenDone(std::function<void(const std::optional<FileFingerprint> &)> waiter)
    {
        if (done)
            waiter(fingerprint);
        else
            waiters.push_back(std::move(waiter));
    }
};

SampleEditorLoader::SampleEditorLoader(Host &host, QString sourcePath, Services services,
                                       SampleEditorRecipe &recipe, SampleEditorLoopGrid &loopGrid,
                                       SampleEditorViewport &viewport, QObject *parent)
    : QObject(parent), m_host(host), m_sourcePath(std::move(sourcePath)),
      m_editStore(services.editStore), m_peakCache(services.peakCache), m_clock(services.clock),
      m_fingerprintsSource(services.fingerprintsSource), m_recipe(recipe), m_loopGrid(loopGrid),
      m_viewport(viewport)
{}

SampleEditorLoader::~SampleEditorLoader()
{
    // Results still under way find their run replaced, and the timer's callback captures `this`,
    // so both are ended here. An autosave still pending is dropped, not carried out.
    cancel();
    m_clock.cancel(m_autosave);
}

SampleEditorLoader::EditState SampleEditorLoader::currentState() const
{
    return {m_recipe.processing(), m_loopGrid.timeSignature()};
}

void SampleEditorLoader::setIsLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void SampleEditorLoader::setLoadError(std::optional<QString> error)
{
    if (m_loadError == error)
        return;
    m_loadError = std::move(error);
    Q_EMIT loadErrorChanged();
}

void SampleEditorLoader::setRestoredFromSavedEdit(bool restored)
{
    if (m_restoredFromSavedEdit == restored)
        return;
    m_restoredFromSavedEdit = restored;
    Q_EMIT restoredFromSavedEditChanged();
}

void SampleEditorLoader::cancel()
{
    // Callbacks hold their own reference to the run, so it lives on after the reset; they notice
    // the cancel by comparing it with m_load.
    if (m_load) {
        m_load->stop.request_stop();
        m_load.reset();
    }
    m_hashStop.request_stop();
    m_hash.reset();
    // The wait can outlive m_hash inside the store's callback, so a new number is what silences a
    // file-changed check already queued there.
    ++m_fingerprintCheck;
}

void SampleEditorLoader::startLoading(int binLimit, std::optional<SampleProcessing> restore)
{
    m_pendingRestore = std::move(restore);
    // Ends a previous run before the new one is set, so late results of the old load can't mix
    // with this one's.
    cancel();
    setIsLoading(true);
    setLoadError(std::nullopt);

    auto run = std::make_shared<LoadRun>();
    run->binLimit = binLimit;
    m_load = run;
    // This read goes first and alone, because the bin count and the decision to decode for the
    // engine depend on its metadata. The work captures a copy of the path and leaves the loader's
    // members to the GUI thread.
    m_workers.run(
        run->stop,
        [path = m_sourcePath](std::stop_token stop) {
            PathRules::checkUtf8Names(path);
            LoadedFacts facts{SampleAnalyzer::loadMetadata(path, stop), {}, std::nullopt};
            // Cue points and loops are counted in frames and become seconds by dividing by the
            // rate, so without a rate they are of no use.
            if (QFileInfo(path).suffix().toLower() == QLatin1String("wav") &&
                facts.metadata.sampleRate > 0) {
                // Neither failure ends the load. A loop that can't be read leaves the markers in
                // place, while markers that can't be read also skip the loop.
                try {
                    facts.markers = WavCueChunk::readMarkers(path);
                    try {
                        facts.loop = WavCueChunk::readLoop(path);
                    } catch (const std::exception &error) {
                        qCDebug(lcEditor) << "no loop read:" << error.what();
                    }
                } catch (const std::exception &error) {
                    qCDebug(lcEditor) << "no markers read:" << error.what();
                    facts.markers = {};
                }
            }
            return facts;
        },
        [this, run](LoadedFacts facts) {
            loadMetadataArrived(run, std::move(facts.metadata), std::move(facts.markers),
                                facts.loop);
        },
        [this, run](std::exception_ptr error) { loadFailed(run, errorText(error)); });
}

void SampleEditorLoader::loadFailed(const std::shared_ptr<LoadRun> &run, const QString &message)
{
    // m_load keeps pointing at the failed run, so it is the stop request below, not this
    // comparison, that turns away the run's later results.
    if (run != m_load || run->stop.stop_requested())
        return;
    run->stop.request_stop(); // the engine decode too
    setIsLoading(false);
    setLoadError(message);
}

// Starts the remaining tasks, publishes the metadata, then builds the file's defaults and chooses
// the recipe. The choice is put off when it depends on the fingerprint.
void SampleEditorLoader::loadMetadataArrived(const std::shared_ptr<LoadRun> &run,
                                             SampleMetadata metadata, WavCueChunk::Markers markers,
                                             std::optional<WavCueChunk::FileLoop> loop)
{
    if (run != m_load || run->stop.stop_requested())
        return;
    const double rate = metadata.sampleRate;
    const double exactFrames = metadata.durationSeconds * rate;
    // Converting a double outside the integer's range is undefined, hence the bound; a NaN or
    // infinite length counts as 0 frames.
    const qint64 frames =
        std::isfinite(exactFrames) && exactFrames < 9.0e18 ? static_cast<qint64>(exactFrames) : 0;
    const int channels = std::max(metadata.channelCount, 1);

    const QString path = m_sourcePath;

    if (m_fingerprintsSource) {
        // A stop request can't be taken back, and cancel() has made one on the old source, so each
        // load needs a fresh one.
        m_hashStop = std::stop_source();
        auto wait = std::make_shared<FingerprintWait>();
        m_hash = wait;
        // The callback holds only the wait, not the loader, so it can still run after the loader
        // is gone.
        m_editStore.fingerprint(
            path,
            [wait](std::optional<FileFingerprint> fingerprint, std::exception_ptr) {
                // Must be set before the waiters run: the one waiting for an orphaned edit leads
                // to startFingerprintCheck, which calls whenDone on this same wait. It has to be
                // answered at once, as the list has already been taken.
                wait->done = true;
                wait->fingerprint = std::move(fingerprint);
                auto waiters = std::move(wait->waiters);
                for (auto &waiter : waiters)
                    waiter(wait->fingerprint);
            },
            m_hashStop.get_token());
    }

    // At most one bin per frame and never fewer than one: with a limit of 131072, 1000 frames give
    // 1000 bins, 500000 frames give 131072, and 0 frames give 1.
    const int bins = static_cast<int>(std::max<qint64>(std::min<qint64>(frames, run->binLimit), 1));
    m_workers.run(
        run->stop,
        [path, bins, cache = &m_peakCache](std::stop_token stop) {
            return SampleAnalyzer::loadWaveform(path, bins, cache, false, std::nullopt, stop);
        },
        [this, run](SampleWaveform waveform) {
            run->waveformDone = true;
            run->waveform = std::move(waveform);
            continueLoad(run);
        },
        [this, run](std::exception_ptr error) {
            // Only noted here; continueLoad reports it once the recipe is chosen, so a waveform
            // failure doesn't cut the recipe's choice short.
            run->waveformDone = true;
            run->waveformError = errorText(error);
            continueLoad(run);
        });

    const bool live = m_host.transport() && m_host.transport()->isLive();
    // No decode is started while the transport is already live or when the audio would be too
    // large. The size is reckoned at four bytes per frame and channel, so 88200 stereo frames come
    // to 705600 bytes.
    if (!live && frames >= 1 && metadata.channelCount >= 1 &&
        frames * channels * 4 <= SampleEditorEngine::kMaxSourceBytes) {
        run->engineTask = true;
        m_workers.run(
            run->stop,
            [path](std::stop_token) {
                return SampleEditorEngine::loadSource(path, SampleEditorEngine::kMaxSourceBytes);
            },
            [this, run](std::optional<SampleEditorEngine::LoadedSource> source) {
                run->engineDone = true;
                run->engineSource = std::move(source);
                continueLoad(run);
            });
    }

    // Metadata and viewport are set ahead of the signal, so its observers read the new duration.
    m_metadata = metadata;
    m_viewport.setDuration(metadata.durationSeconds);
    Q_EMIT metadataChanged();
    if (run != m_load)
        return; // an observer closed the editor
    // Rounded, where the count for the bins above is cut off: a product of 88199.9999 gives 88200
    // here and 88199 there. buildFileDefaults compares the loop's end with this value, so it has
    // to be set first.
    m_frameCount = std::isfinite(exactFrames) ? std::llround(exactFrames) : 0;
    m_viewport.setFileLength(m_frameCount);
    buildFileDefaults(metadata, markers, loop);

    std::optional<SavedSampleEdit> saved;
    // A recipe handed to startLoading wins over a saved edit, so the store isn't asked then.
    if (!m_pendingRestore) {
        saved = m_editStore.loadSavedEdit(SampleEditStore::standardized(path));
        // Nothing is saved under this path, but the store has an orphaned edit for this file size.
        // Only the fingerprint can tell whether it belongs to this file, so the choice waits for
        // it. Until then recipeChosen stays false and holds the waveform back; if no fingerprint
        // comes, the file's defaults are used.
        if (!saved && m_hash && m_editStore.hasOrphanedEdit(metadata.fileSize)) {
            QPointer<SampleEditorLoader> weak(this);
            m_hash->whenDone([weak, run, path](const std::optional<FileFingerprint> &fingerprint) {
                if (!weak || run != weak->m_load || run->stop.stop_requested())
                    return;
                std::optional<SavedSampleEdit> adopted;
                if (fingerprint)
                    adopted = weak->m_editStore.savedEdit(SampleEditStore::standardized(path),
                                                          *fingerprint);
                weak->chooseRecipe(run, std::move(adopted));
            });
            return;
        }
    }
    chooseRecipe(run, std::move(saved));
}

// Turns the file's own markers and loop into the recipe used when there is neither a given recipe
// nor a usable saved edit. persistEdit also measures against it to see whether an edit is worth
// keeping.
void SampleEditorLoader::buildFileDefaults(const SampleMetadata &metadata,
                                           const WavCueChunk::Markers &markers,
                                           const std::optional<WavCueChunk::FileLoop> &loop)
{
    const double duration = metadata.durationSeconds;
    const double rate = metadata.sampleRate;
    SampleProcessing defaults = SampleProcessing::defaultRecipe({0, duration});
    bool pingPong = false;
    if (rate > 0) {
        for (const std::uint64_t frame : markers.cuePoints) {
            SampleSlice slice;
            // Frame 22050 at 44100 Hz becomes 0.5 s. A cue at or past the end of the file is left
            // out.
            slice.position = static_cast<double>(frame) / rate;
            if (slice.position < duration)
                defaults.slices.push_back(slice);
        }
        // Cue points may come in any order; those at the same position keep the file's order.
        std::stable_sort(
            defaults.slices.begin(), defaults.slices.end(),
            [](const SampleSlice &a, const SampleSlice &b) { return a.position < b.position; });
        if (loop) {
            // The loop's end is its last frame, inclusive, hence the + 1. In a file of 88200
            // frames, 0 to 88199 is the whole sample; 22050 to 44099 at 44100 Hz is the region
            // from 0.5 s to 1.0 s.
            if (loop->start == 0 && loop->end + 1 >= m_frameCount) {
                defaults.loopWholeSample = true;
            } else {
                const double start = static_cast<double>(loop->start) / rate;
                const double end = std::min(static_cast<double>(loop->end + 1) / rate, duration);
                // A region shorter than a millisecond is dropped, and its ping-pong flag with it.
                if (end - start >= 0.001) {
                    defaults.loopRegion = SampleLoopRegion{start, end};
                    pingPong = loop->isPingPong;
                }
            }
        }
    }
    // Set even when false, so that a reload doesn't keep the flag of the load before.
    m_loopGrid.setFileLoopIsPingPong(pingPong);

    LoopDetector::Evidence evidence;
    evidence.acid = markers.acid;
    evidence.name = LoopDetector::nameHint(QFileInfo(m_sourcePath).fileName());
    m_loopGrid.setLoopEvidence(std::move(evidence));

    // Starts from the default on each load; the file's meter replaces it only if the file isn't
    // marked as a one-shot and the meter is supported.
    m_fileDefaultSignature = TimeSignature{};
    if (markers.acid && !markers.acid->oneShot) {
        const TimeSignature meter{markers.acid->meterNumerator, markers.acid->meterDenominator};
        if (isSupportedSignature(meter))
            m_fileDefaultSignature = meter;
    }
    m_fileDefaults = std::move(defaults);
}

// Publishes the starting recipe: the one given to startLoading, else the saved edit fitted to the
// file, else the file's defaults. Needs m_metadata and m_fileDefaults to be set.
void SampleEditorLoader::chooseRecipe(const std::shared_ptr<LoadRun> &run,
                                      std::optional<SavedSampleEdit> saved)
{
    const double duration = durationSeconds();
    std::optional<SampleProcessing> fitted;
    if (saved) {
        SampleProcessing recipe = saved->processing;
        // The file may be shorter than when the edit was saved. With 2 s left, a saved trim of 0.5
        // to 3 becomes 0.5 to 2, while 3 to 4 collapses to nothing and the saved edit is passed
        // over.
        const double start = std::min(duration, std::max(recipe.trim.lower, 0.0));
        const double end = std::min(duration, std::max(start, recipe.trim.upper));
        if (start < end) {
            recipe.trim = {start, end};
            const double length = end - start;
            std::erase_if(recipe.slices, [length](const SampleSlice &slice) {
                // Slice positions are measured against the trimmed length, 1.5 s in the example of
                // 0.5 to 2. The negated form also removes a position that is NaN.
                return !(slice.position >= 0 && slice.position < length);
            });
            fitted = SampleEditorRecipe::normalized(std::move(recipe));
        }
    }

    const SampleProcessing old = m_recipe.processing();
    if (m_pendingRestore)
        m_recipe.publish(*m_pendingRestore);
    else if (fitted)
        m_recipe.publish(*fitted);
    else
        m_recipe.publish(*m_fileDefaults);
    m_host.recipeLoaded(old);
    const bool restored = !m_pendingRestore && fitted;
    setRestoredFromSavedEdit(restored);
    m_host.setTimeSignature(restored ? saved->timeSignature : m_fileDefaultSignature);

    if (const auto suggestion = m_loopGrid.loopSuggestion(m_metadata); suggestion.fits)
        m_loopGrid.setLoopBars(suggestion.fits->bars);
    m_loopGrid.rememberBarsAtLoad();

    // Taken after recipe and signature are in place, so the state just loaded doesn't count as an
    // unsaved edit.
    m_lastSaved = currentState();
    // Cleared only now, because the choice of recipe and `restored` above still read it.
    m_pendingRestore.reset();
    m_recipe.clearHistory();

    std::optional<FileFingerprint> savedFingerprint =
        saved ? saved->fingerprint : std::optional<FileFingerprint>();
    // Stands in until the file has been hashed, so a save made before then keeps the fingerprint
    // the edit had.
    m_sourceFingerprint = savedFingerprint;
    if (m_hash)
        startFingerprintCheck(saved ? savedFingerprint : std::nullopt);

    // The waveform may have arrived already and be waiting for just this, so the load has to be
    // pushed on from here.
    run->recipeChosen = true;
    continueLoad(run);
}

void SampleEditorLoader::startFingerprintCheck(std::optional<FileFingerprint> saved)
{
    // A later check or a cancel() raises the number, and the waiter of this one then does nothing.
    const std::uint64_t check = ++m_fingerprintCheck;
    QPointer<SampleEditorLoader> weak(this);
    m_hash->whenDone([weak, check, saved](const std::optional<FileFingerprint> &fresh) {
        if (!weak || weak->m_fingerprintCheck != check || !fresh)
            return;
        // Saves from now on carry the file's present fingerprint.
        weak->m_sourceFingerprint = fresh;
        // The saved settings stay in use, with a note that the file differs. The store gets the
        // new fingerprint, so the same file raises no note on its next load.
        if (saved && (saved->size != fresh->size || saved->sha256 != fresh->sha256)) {
            if (weak->m_fileChangedNote != kFileChangedNote) {
                weak->m_fileChangedNote = kFileChangedNote;
                Q_EMIT weak->fileChangedNoteChanged();
            }
            weak->m_editStore.updateFingerprint(SampleEditStore::standardized(weak->m_sourcePath),
                                                *fresh);
        }
    });
}

// Called whenever the recipe, the waveform or the engine source comes in. If the decode is the
// slowest, the call for the recipe or waveform publishes the overview and a later one hands over
// the source; if it is faster, one call does both.
void SampleEditorLoader::continueLoad(const std::shared_ptr<LoadRun> &run)
{
    if (run != m_load || run->stop.stop_requested() || !run->recipeChosen || !run->waveformDone)
        return;
    if (!run->published) {
        if (run->waveformError) {
            loadFailed(run, *run->waveformError);
            return;
        }
        m_waveform = std::move(run->waveform);
        run->waveform.reset();
        Q_EMIT waveformChanged();
        m_host.waveformLoaded();
        run->published = true;
        setIsLoading(false);
    }
    // The waveform is already showing and isLoading is false; only the hand-over and loadFinished
    // wait for the decode.
    if (run->engineTask && !run->engineDone)
        return;
    if (run->engineHandled)
        return;
    run->engineHandled = true;
    // A decode that gave no source doesn't fail the load, which finishes without one.
    if (run->engineSource) {
        auto source = std::move(*run->engineSource);
        run->engineSource.reset();
        m_host.engineSourceLoaded(std::move(source));
    }

    // The seam at the file's ends, for the loop readout.
    m_workers.run(
        run->stop,
        [path = m_sourcePath](std::stop_token) {
            std::optional<SampleAnalyzer::Edges> edges;
            // The seam serves only a readout, so failing to read it is logged and the load stands.
            try {
                edges = SampleAnalyzer::loadEdges(path, 64);
            } catch (const std::exception &error) {
                qCDebug(lcEditor) << "no seam read:" << error.what();
            }
            return edges;
        },
        [this, run](const std::optional<SampleAnalyzer::Edges> &edges) {
            // The result comes after loadFinished may have been reported, so the run, the evidence
            // and the waveform are checked anew.
            if (!edges || run != m_load || !m_loopGrid.loopEvidence() || !m_waveform)
                return;
            const auto silence =
                LoopDetector::silenceEdges(m_waveform->peaks, m_waveform->durationSeconds);
            m_loopGrid.setSeam(LoopDetector::Seam{
                LoopDetector::seamClicks(edges->head, edges->tail), silence.first, silence.second});
        });
    m_host.loadFinished();
}

void SampleEditorLoader::scheduleAutosave()
{
    if (!m_lastSaved)
        return;
    // Each call starts the delay over, so a burst of edits is saved once: with 0.4 s, edits at 0,
    // 0.3 and 0.6 s lead to one save at 1.0 s.
    m_clock.cancel(m_autosave);
    m_autosave = m_clock.callAfter(std::chrono::duration_cast<Clock::Duration>(
                                       std::chrono::duration<double>(kAutosaveDelaySeconds)),
                                   this, [this] {
                                       m_autosave = 0;
                                       persistEdit(true);
                                   });
}

bool SampleEditorLoader::persistEdit(bool autosave)
{
    // Comes before the state is read, since the host may still put plug-in states into the recipe.
    // The timer is cancelled after it, so an autosave scheduled by that change goes too.
    m_host.aboutToSave(autosave);
    m_clock.cancel(m_autosave);
    m_autosave = 0;
    // Having nothing to save counts as success, here and in the check below.
    if (!m_lastSaved || !m_fileDefaults)
        return true;
    const EditState state = currentState();
    if (state == *m_lastSaved)
        return true;
    const QString path = SampleEditStore::standardized(m_sourcePath);
    // An edit equal to the file's defaults is removed from the store instead of saved, so the next
    // load takes the defaults from the file again.
    if (m_recipe.processing() == *m_fileDefaults &&
        m_loopGrid.timeSignature() == m_fileDefaultSignature) {
        m_editStore.removeEdit(path);
        setRestoredFromSavedEdit(false);
        m_lastSaved = state;
        return true;
    }
    if (!autosave) {
        SavedSampleEdit edit{path, QDateTime::currentDateTimeUtc(), state.processing,
                             state.timeSignature, m_sourceFingerprint};
        try {
            m_editStore.save(edit);
        } catch (const std::exception &error) {
            // m_lastSaved is left alone, so the state still counts as unsaved and the next call
            // tries again.
            m_host.setRenderError(kEditNotSaved + errorText(error));
            return false;
        }
        AppNotifications::postSavedEditsDidChange(&m_editStore);
        m_lastSaved = state;
        return true;
    }
    // The queued save returns true before its outcome is known. On success m_lastSaved becomes the
    // state captured here, not the current one, so edits made meanwhile still count as unsaved;
    // the callback may also find the loader gone.
    QPointer<SampleEditorLoader> weak(this);
    m_editStore.saveQueued(state.processing, state.timeSignature, m_sourceFingerprint,
                           QDateTime::currentDateTimeUtc(), path,
                           [weak, state](std::optional<QString> error) {
                               if (!weak)
                                   return;
                               if (error)
                                   weak->m_host.setRenderError(kEditNotSaved + *error);
                               else
                                   weak->m_lastSaved = state;
                           });
    return true;
}

void SampleEditorLoader::revertToFileDefaults()
{
    if (!m_fileDefaults)
        return;
    const SampleProcessing defaults = *m_fileDefaults;
    // Goes through the host's edit path instead of publishing directly, so this is treated like
    // any other edit of the recipe.
    m_host.mutateProcessing([&defaults](SampleProcessing &recipe) { recipe = defaults; });
    m_host.setTimeSignature(m_fileDefaultSignature);
    // Follows the two changes above, as either may have scheduled an autosave that is pointless
    // once the stored edit is removed.
    m_clock.cancel(m_autosave);
    m_autosave = 0;
    m_editStore.removeEdit(SampleEditStore::standardized(m_sourcePath));
    m_lastSaved = EditState{defaults, m_fileDefaultSignature};
    setRestoredFromSavedEdit(false);
}

} // namespace quillo
