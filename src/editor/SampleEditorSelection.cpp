/*
 * Holds what is selected in the editor and keeps the parts consistent: page, slice, edit focus,
 * hot fade and last touched point. Changes to the selected slice converge on setSelectedSlice,
 * which on a new index also drops the edit focus and the viewport's zoom memory; leaving the slice
 * page goes through it too. The recipe is only read, for its slice count, so clampSelectedSlice
 * has to be called after slices were removed.
 */
#include "editor/SampleEditorSelection.h"

#include "editor/SampleEditorRecipe.h"
#include "editor/SampleEditorViewport.h"

#include <algorithm>

namespace quillo {

std::optional<SampleEditorSelection::EditorPage> SampleEditorSelection::pageFromRaw(int raw)
{
    // Checked before the cast, since a value outside 1 to 5 would name no enumerator.
    if (raw < 1 || raw > 5)
        return std::nullopt;
    return static_cast<EditorPage>(raw);
}

const std::array<SampleEditorSelection::EditorPage, 5> &SampleEditorSelection::allPages()
{
    static const std::array<EditorPage, 5> pages{
        EditorPage::trim, EditorPage::slice, EditorPage::loop, EditorPage::fx, EditorPage::output};
    return pages;
}

SampleEditorSelection::SampleEditorSelection(const SampleEditorRecipe &recipe,
                                             SampleEditorViewport &viewport, QObject *parent)
    : QObject(parent), m_recipe(recipe), m_viewport(viewport)
{}

int SampleEditorSelection::sliceCount() const
{
    return static_cast<int>(m_recipe.processing().slices.size());
}

void SampleEditorSelection::setPage(EditorPage page)
{
    if (page == m_page)
        return;
    if (m_page == EditorPage::slice && m_selectedSlice)
        setSelectedSlice(std::nullopt);
    m_page = page;
    Q_EMIT pageChanged();
}

void SampleEditorSelection::setSelectedSlice(std::optional<int> index)
{
    // Compared before the assignment. An equal index is still published, because after deleting
    // slice 0 of 3, index 0 names a different slice.
    const bool changed = index != m_selectedSlice;
    m_selectedSlice = index;
    Q_EMIT selectedSliceChanged();
    if (changed)
        m_viewport.forgetZoomMemory();
    if (changed && m_editFocus) {
        m_editFocus.reset();
        Q_EMIT editFocusChanged();
    }
}

void SampleEditorSelection::selectSlice(std::optional<int> index)
{
    const int count = sliceCount();
    const std::optional<int> target = index && *index >= 0 && *index < count ? index : std::nullopt;
    if (target == m_selectedSlice)
        return;
    setSelectedSlice(target);
}

std::optional<int> SampleEditorSelection::selectPreviousSlice(bool showSlicePage)
{
    const int count = sliceCount();
    if (count == 0)
        return std::nullopt;
    // From slice 0 the target stays 0, and selectSlice then sends no signal.
    const int target = m_selectedSlice ? std::max(*m_selectedSlice - 1, 0) : count - 1;
    if (showSlicePage)
        setPage(EditorPage::slice);
    selectSlice(target);
    return target;
}

std::optional<int> SampleEditorSelection::selectNextSlice(bool showSlicePage)
{
    const int count = sliceCount();
    if (count == 0)
        return std::nullopt;
    const int target = m_selectedSlice ? std::min(*m_selectedSlice + 1, count - 1) : 0;
    if (showSlicePage)
        setPage(EditorPage::slice);
    selectSlice(target);
    return target;
}

bool SampleEditorSelection::jumpToEdge(bool toEnd)
{
    const int count = sliceCount();
    const std::optional<int> target =
        count == 0 ? std::nullopt : std::optional<int>(toEnd ? count - 1 : 0);
    // Taken before selectSlice, after which both would be equal.
    const bool changed = target != m_selectedSlice;
    selectSlice(target);
    m_lastTouched.reset();
    // The scroll call stands first so that `||` can't skip it when the selection moved.
    return m_viewport.scrollToEdge(toEnd, changed) || changed;
}

void SampleEditorSelection::clampSelectedSlice()
{
    if (!m_selectedSlice)
        return;
    const int count = sliceCount();
    const int n = *m_selectedSlice;
    if (n >= 0 && n < count)
        return;
    // With slice 5 selected and 3 slices left, min(2, 5) selects slice 2.
    setSelectedSlice(count > 0 ? std::optional<int>(std::min(count - 1, n)) : std::nullopt);
}

void SampleEditorSelection::setEditFocus(std::optional<EditFocus> focus)
{
    if (focus == m_editFocus)
        return;
    if (focus) {
        // The page goes first: leaving the slice page drops the selected slice and with it the
        // focus, which would wipe a focus stored earlier.
        const bool slicePage = focus->kind == EditFocus::Kind::fade && focus->fade.slice;
        setPage(slicePage ? EditorPage::slice : EditorPage::trim);
    }
    m_editFocus = focus;
    Q_EMIT editFocusChanged();
}

void SampleEditorSelection::focusTrim()
{
    if (m_editFocus == EditFocus::trim())
        return;
    setPage(EditorPage::trim);
    m_editFocus = EditFocus::trim();
    Q_EMIT editFocusChanged();
}

void SampleEditorSelection::setHotFade(std::optional<FadeZoneKey> key)
{
    if (key == m_hotFade)
        return;
    m_hotFade = key;
    Q_EMIT hotFadeChanged();
}

void SampleEditorSelection::clear()
{
    m_lastTouched.reset();
    if (m_selectedSlice)
        setSelectedSlice(std::nullopt);
    // Dropping a selected slice has already reset the focus, so this signals only for a focus held
    // without one.
    if (m_editFocus) {
        m_editFocus.reset();
        Q_EMIT editFocusChanged();
    }
}

} // namespace quillo
