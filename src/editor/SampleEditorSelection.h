#pragma once

#include "editor/FadeZoneKey.h"

#include <QObject>

#include <array>
#include <optional>

namespace quillo {

class SampleEditorRecipe;
class SampleEditorViewport;

// What the sample editor has selected: the page shown, the selected slice, the marker or fade
// that keyboard and MIDI edits act on, the fade under the pointer and the edit point touched
// last. A selected slice always names one of the recipe's slices. Owned by the editor's view
// model; screens read it. GUI thread.
class SampleEditorSelection : public QObject
{
    Q_OBJECT

public:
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

    // The marker or fade that keyboard and MIDI edits act on.
    struct EditFocus {
        enum class Kind { fade, trim };
        Kind kind = Kind::trim;
        FadeZoneKey fade;
        static EditFocus trim() { return {Kind::trim, {}}; }
        static EditFocus fadeZone(FadeZoneKey key) { return {Kind::fade, key}; }
        friend bool operator==(const EditFocus &, const EditFocus &) = default;
    };

    // `viewport` forgets its zoom memory when the selected slice changes.
    SampleEditorSelection(const SampleEditorRecipe &recipe, SampleEditorViewport &viewport,
                          QObject *parent = nullptr);

    EditorPage page() const { return m_page; }
    const std::optional<int> &selectedSlice() const { return m_selectedSlice; }
    const std::optional<EditFocus> &editFocus() const { return m_editFocus; }
    const std::optional<FadeZoneKey> &hotFade() const { return m_hotFade; }
    const std::optional<TouchPoint> &lastTouched() const { return m_lastTouched; }
    void setLastTouched(std::optional<TouchPoint> point) { m_lastTouched = point; }

    // Leaving the slice page drops the selected slice.
    void setPage(EditorPage page);
    // Publishes every time; a change forgets the viewport's zoom memory and the edit focus.
    void setSelectedSlice(std::optional<int> index);
    // Selects `index` when it names a slice, else nothing; publishes only a change.
    void selectSlice(std::optional<int> index);
    // Steps the selection (from none: the last or first slice) and shows the slice page unless
    // `showSlicePage` is off; none without slices.
    std::optional<int> selectPreviousSlice(bool showSlicePage = true);
    std::optional<int> selectNextSlice(bool showSlicePage = true);
    // Selects the first or last slice and scrolls to that end of the file; true when the
    // selection moved or the view scrolled.
    bool jumpToEdge(bool toEnd);
    // After the recipe changed: a selection past the last slice moves onto it.
    void clampSelectedSlice();
    // A focus shows its page: a slice's fade the slice page, else the trim page.
    void setEditFocus(std::optional<EditFocus> focus);
    // Focuses the trim on the trim page.
    void focusTrim();
    void setHotFade(std::optional<FadeZoneKey> key);
    // Nothing selected, focused or touched.
    void clear();

Q_SIGNALS:
    void pageChanged();
    void selectedSliceChanged();
    void editFocusChanged();
    void hotFadeChanged();

private:
    int sliceCount() const;

    const SampleEditorRecipe &m_recipe;
    SampleEditorViewport &m_viewport;
    EditorPage m_page = EditorPage::trim;
    std::optional<int> m_selectedSlice;
    std::optional<EditFocus> m_editFocus;
    std::optional<FadeZoneKey> m_hotFade;
    std::optional<TouchPoint> m_lastTouched;
};

} // namespace quillo
