#pragma once

#include "core/ModelWorkers.h"
#include "editor/SampleEditorResettableControl.h"

#include <QObject>

#include <cstdint>
#include <optional>

namespace quillo {

class SampleEditorEditPath;
class SampleEditorLoader;
class SampleEditorRecipe;
class SampleEditorSelection;
class SampleEditorSnap;

// The sample editor's trim: its edges in display and source time, moving them (snapped to a
// zero crossing when the snap is on), the fades and the direction. Edits go through the
// editor's edit path. Owned by the editor's view model. GUI thread.
class SampleEditorTrim : public QObject
{
    Q_OBJECT

public:
    SampleEditorTrim(SampleEditorEditPath &edits, const SampleEditorRecipe &recipe,
                     const SampleEditorLoader &loader, SampleEditorSnap &snap,
                     SampleEditorSelection &selection, QObject *parent = nullptr);

    // Display time ↔ source time: mirrored over the file's duration while reversed.
    double sourceSeconds(double displaySeconds) const;
    double displayTrimStart() const;
    double displayTrimEnd() const;
    // The trim's length in output seconds.
    double trimLength() const;
    // With snapping on, the edge moves once the file's frames around it are read on a worker;
    // a later request for the same edge, or any other change of it meanwhile, drops that move.
    void setTrimStart(double sourceSeconds, bool fromCurrent);
    void setTrimEnd(double sourceSeconds, bool fromCurrent);
    // Slices left outside the new range are removed with the same edit: undo brings them back,
    // moving the edge back does not.
    void setTrimRange(double lower, double upper);
    void setNearestTrimEdge(double displaySeconds);
    // The crossing `best` found around frame `centre` (with its hint), else `seconds`.
    double snapLanded(double seconds, std::int64_t centre, double rate,
                      std::optional<std::int64_t> best);

    void setFadeIn(double seconds);
    void setFadeOut(double seconds);
    void setFadeInCurve(double curve);
    void setFadeOutCurve(double curve);
    void setReverse(bool on);

    // Resets `control` when it is the trim's (its edges, fades and direction); whether it was.
    bool reset(SampleEditorResettableControl control);

Q_SIGNALS:
    // A trim edit removed `dropped` slices, leaving `left`.
    void slicesDropped(int dropped, int left);

private:
    void setTrimBound(bool start, double seconds, bool fromCurrent);
    // Moves the recipe's lower or upper trim bound.
    void setTrimEdge(bool lower, double seconds);

    SampleEditorEditPath &m_edits;
    const SampleEditorRecipe &m_recipe;
    const SampleEditorLoader &m_loader;
    SampleEditorSnap &m_snap;
    SampleEditorSelection &m_selection;
    ModelWorkers m_workers{this};
};

} // namespace quillo
