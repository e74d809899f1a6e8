#pragma once

#include "core/ModelWorkers.h"
#include "editor/SampleEditorResettableControl.h"
#include "samples/dsp/OnsetDetector.h"
#include "samples/dsp/SampleProcessing.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

namespace quillo {

class SampleEditorEditPath;
class SampleEditorLoader;
class SampleEditorLoopGrid;
class SampleEditorRecipe;
class SampleEditorSelection;
class SampleEditorSnap;
class SampleEditorTrim;

// The sample editor's slices: markers placed by hand (snapped when the snap is on), evenly or at
// the file's onsets, each slice's gain, fades and switches, and a slice as a sample of its own.
// Detects the onsets on a worker once per load and hands them to the loop grid. Edits go through
// the editor's edit path. Owned by the editor's view model. GUI thread.
class SampleEditorSlices : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxSlices = 128;

    SampleEditorSlices(SampleEditorEditPath &edits, const SampleEditorRecipe &recipe,
                       const SampleEditorLoader &loader, SampleEditorLoopGrid &loopGrid,
                       SampleEditorTrim &trim, SampleEditorSnap &snap,
                       SampleEditorSelection &selection, QString sourcePath,
                       QObject *parent = nullptr);
    ~SampleEditorSlices() override;

    static QString maxSlicesMessage();

    // Positions are output seconds from the trim start.
    void addSliceMarker(double position);
    // True when the marker was added or waits for its snap.
    bool requestSliceMarker(double position);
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
    // A set of markers (sliceEvenly(), sliceAtOnsets()) waits for its snap.
    bool sliceSetPending() const { return m_sliceSetPending; }
    // Detects the file's onsets on a worker, once per load.
    void startOnsetAnalysis();
    // Drops a running analysis; the next start runs it again.
    void cancelOnsetAnalysis();

    std::optional<int> sliceIndex(double position) const;
    std::optional<int> sliceNear(double position, double tolerance) const;
    // Slice `index`'s start and length in output seconds; none without that region or when it
    // is empty.
    std::optional<std::pair<double, double>> sliceSpan(int index) const;
    // Slice `index` as a sample of its own, with the recipe's inserts as they are; none without
    // that region or when it is empty.
    std::optional<SampleProcessing> sliceProcessing(int index) const;

    // Resets `control` when it is a slice's; whether it was.
    bool reset(SampleEditorResettableControl control);

Q_SIGNALS:
    // A set of markers landed in the recipe, or was the one there.
    void sliceSetLanded();

private:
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
    bool placeSliceMarker(double position);
    void replaceSlices(const std::vector<double> &positions);
    void editSlice(int index, bool clearsError, const std::function<void(SampleSlice &)> &change);
    std::optional<SampleLeadIn> sliceLeadIn(int index) const;
    void onsetsArrived(std::uint64_t generation, std::vector<OnsetDetector::Onset> onsets);

    SampleEditorEditPath &m_edits;
    const SampleEditorRecipe &m_recipe;
    const SampleEditorLoader &m_loader;
    SampleEditorLoopGrid &m_loopGrid;
    SampleEditorTrim &m_trim;
    SampleEditorSnap &m_snap;
    SampleEditorSelection &m_selection;
    const QString m_sourcePath;
    bool m_sliceSetPending = false;
    bool m_onsetStarted = false;         // the analysis ran or runs for this load
    std::uint64_t m_onsetGeneration = 0; // a result of an older generation is dropped
    std::stop_source m_onsetStop;
    ModelWorkers m_workers{this};
};

} // namespace quillo
