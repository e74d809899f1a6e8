#pragma once

#include "samples/dsp/SampleProcessing.h"

#include <QObject>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace quillo {

// One sample's edit recipe with its undo and redo: every change is normalised, recorded once
// per gesture and published. The sample editor's view model owns it and reacts to the changes;
// screens read it. GUI thread.
class SampleEditorRecipe : public QObject
{
    Q_OBJECT

public:
    // A drag on the screen or a run of MIDI values: each records one undo step in all.
    enum class Gesture { view, midi };

    static constexpr int kUndoLimit = 100;

    explicit SampleEditorRecipe(QObject *parent = nullptr);

    const SampleProcessing &processing() const { return m_processing; }
    std::size_t undoCount() const { return m_undoStack.size(); }
    std::size_t redoCount() const { return m_redoStack.size(); }

    // The recipe with fades, slice fades and the loop region made to fit its trim.
    static SampleProcessing normalized(SampleProcessing recipe);

    // Applies `change` to a copy, normalises it and, when it differs, records the old recipe
    // for undo (dropping the oldest past the limit, clearing redo) and publishes the copy.
    // The old recipe when something changed.
    std::optional<SampleProcessing> mutate(const std::function<void(SampleProcessing &)> &change);
    // Steps back or forward; the recipe before the step, none with nothing to step to.
    std::optional<SampleProcessing> undo();
    std::optional<SampleProcessing> redo();
    // Publishes `recipe` as it is, recording no undo.
    void publish(SampleProcessing recipe);
    void clearHistory();

    // True when this begins the first running gesture, or ends the last one.
    bool beginGesture(Gesture gesture);
    bool endGesture(Gesture gesture);

Q_SIGNALS:
    void processingChanged();

private:
    std::optional<SampleProcessing> step(std::vector<SampleProcessing> &from,
                                         std::vector<SampleProcessing> &to);
    void pushUndo(const SampleProcessing &old);
    bool &flag(Gesture gesture) { return gesture == Gesture::view ? m_viewGesture : m_midiGesture; }

    SampleProcessing m_processing;
    std::vector<SampleProcessing> m_undoStack;
    std::vector<SampleProcessing> m_redoStack;
    bool m_viewGesture = false;
    bool m_midiGesture = false;
    bool m_gestureRecorded = false; // the running gestures recorded their undo step
};

} // namespace quillo
