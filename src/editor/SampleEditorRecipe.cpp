/*
 * Keeps the current recipe between an undo and a redo stack of whole-recipe snapshots. An edit
 * goes through mutate, which normalises a copy, records the old recipe and publishes; undo and
 * redo share step, which publishes a snapshot as it was stored. While a gesture runs, only its
 * first change is recorded, and overlapping gestures share that one record.
 */
#include "editor/SampleEditorRecipe.h"

#include <algorithm>

namespace quillo {
namespace {

// The indexes into `slices` of the markers inside 0 … length, in region order.
std::vector<std::size_t> regionSlices(const std::vector<SampleSlice> &slices, double length)
{
    std::vector<std::size_t> inside;
    for (std::size_t i = 0; i < slices.size(); ++i) {
        if (slices[i].position >= 0 && slices[i].position < length)
            inside.push_back(i);
    }
    // Stable, so markers at the same position keep their order in `slices`.
    std::stable_sort(inside.begin(), inside.end(), [&slices](std::size_t a, std::size_t b) {
        return slices[a].position < slices[b].position;
    });
    return inside;
}

} // namespace

SampleEditorRecipe::SampleEditorRecipe(QObject *parent) : QObject(parent)
{}

SampleProcessing SampleEditorRecipe::normalized(SampleProcessing recipe)
{
    const double length = std::max(recipe.trim.upper - recipe.trim.lower, 0.0);
    recipe.fadeIn = std::min(length, std::max(recipe.fadeIn, 0.0));
    // The fade-in has first claim on the length: with 2 seconds, a fade-in of 1.5 cuts a fade-out
    // of 1 to 0.5.
    recipe.fadeOut = std::min(std::max(length - recipe.fadeIn, 0.0), std::max(recipe.fadeOut, 0.0));

    const auto regions = recipe.sliceRegions(length);
    const auto owners = regionSlices(recipe.slices, length);
    // Pairs the regions with the markers by rank and writes the fitted fades back; markers outside
    // the trim keep theirs.
    for (std::size_t i = 0; i < regions.size() && i < owners.size(); ++i) {
        recipe.slices[owners[i]].fadeIn = regions[i].fadeIn;
        recipe.slices[owners[i]].fadeOut = regions[i].fadeOut;
    }

    if (recipe.loopRegion) {
        SampleLoopRegion &region = *recipe.loopRegion;
        region.end = std::min(region.end, length);
        // Tested with the start already clamped, so the length that counts is the usable one. A
        // region from -0.2 to 5 in 3 seconds becomes 0 to 3.
        if (recipe.loopWholeSample || region.end - std::max(region.start, 0.0) < 0.001)
            recipe.loopRegion.reset();
        else
            region.start = std::max(region.start, 0.0);
    }
    return recipe;
}

std::optional<SampleProcessing>
SampleEditorRecipe::mutate(const std::function<void(SampleProcessing &)> &change)
{
    SampleProcessing old = m_processing;
    SampleProcessing copy = old;
    change(copy);
    copy = normalized(std::move(copy));
    // Compared after normalising, so a change that normalising cancels leaves no undo step and
    // sends no signal.
    if (copy == old)
        return std::nullopt;
    // Recorded before publishing, so slots called directly by processingChanged already see the
    // new undo and redo counts.
    pushUndo(old);
    publish(std::move(copy));
    return old;
}

void SampleEditorRecipe::publish(SampleProcessing recipe)
{
    m_processing = std::move(recipe);
    Q_EMIT processingChanged();
}

void SampleEditorRecipe::clearHistory()
{
    m_undoStack.clear();
    m_redoStack.clear();
}

void SampleEditorRecipe::pushUndo(const SampleProcessing &old)
{
    if (m_viewGesture || m_midiGesture) {
        // The snapshot from the gesture's first change already holds the state to return to.
        if (m_gestureRecorded)
            return;
        m_gestureRecorded = true;
    }
    if (m_undoStack.size() >= kUndoLimit)
        m_undoStack.erase(m_undoStack.begin());
    m_undoStack.push_back(old);
    m_redoStack.clear();
}

std::optional<SampleProcessing> SampleEditorRecipe::step(std::vector<SampleProcessing> &from,
                                                         std::vector<SampleProcessing> &to)
{
    if (from.empty())
        return std::nullopt;
    SampleProcessing recipe = std::move(from.back());
    from.pop_back();
    // The current recipe goes to the other stack before publish overwrites it, which lets the
    // opposite step bring it back.
    to.push_back(m_processing);
    SampleProcessing old = m_processing;
    publish(std::move(recipe));
    return old;
}

std::optional<SampleProcessing> SampleEditorRecipe::undo()
{
    return step(m_undoStack, m_redoStack);
}

std::optional<SampleProcessing> SampleEditorRecipe::redo()
{
    return step(m_redoStack, m_undoStack);
}

bool SampleEditorRecipe::beginGesture(Gesture gesture)
{
    bool &running = flag(gesture);
    if (running)
        return false;
    running = true;
    // A second gesture joins the running one; clearing m_gestureRecorded here would split them
    // into two undo steps.
    if (m_viewGesture && m_midiGesture)
        return false;
    m_gestureRecorded = false;
    return true;
}

bool SampleEditorRecipe::endGesture(Gesture gesture)
{
    bool &running = flag(gesture);
    if (!running)
        return false;
    running = false;
    if (m_viewGesture || m_midiGesture)
        return false;
    m_gestureRecorded = false;
    return true;
}

} // namespace quillo
