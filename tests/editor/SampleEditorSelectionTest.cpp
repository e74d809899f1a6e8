/*
 * Covers how the selected slice, the edit focus, the open page and the remembered slice zoom
 * affect each other. Choosing a different slice, or none, clears the focus and the zoom memory;
 * setting a focus opens the page it belongs to; leaving the slice page clears the slice. The
 * selection works on a recipe and a viewport that each test builds first, and the slice index is
 * brought back into range by an explicit clamp after the recipe has shrunk.
 */
#include "editor/SampleEditorSelection.h"

#include "editor/SampleEditorRecipe.h"
#include "editor/SampleEditorViewport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>

namespace quillo::test {
namespace {

using SelectionUnderTest = SampleEditorSelection;
using SelectionPage = SampleEditorSelection::EditorPage;

// Publishes a one-second recipe with `count` slices 0.1 s apart.
void publishSelectionSlices(SampleEditorRecipe &recipe, int count)
{
    // A count of 3 gives slices at 0, 0.1 and 0.2 s. A count of 0 publishes a recipe without
    // slices, which the clamp cases use.
    SampleProcessing processing = SampleProcessing::defaultRecipe({0, 1.0});
    for (int i = 0; i < count; ++i) {
        SampleSlice slice;
        slice.position = 0.1 * i;
        processing.slices.push_back(slice);
    }
    recipe.publish(processing);
}

TEST(SampleEditorSelectionTest, AnotherSelectedSliceDropsTheFocusAndTheSliceZoom)
{
    struct Case {
        const char *name;
        std::optional<int> from;
        std::optional<int> to;
        bool drops;
    };
    const Case cases[] = {
        {"another slice", 0, 1, true},
        {"the same slice", 1, 1, false},
        {"no slice", 1, std::nullopt, true},
        {"a slice from none", std::nullopt, 2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SampleEditorRecipe recipe;
        SampleEditorViewport viewport;
        publishSelectionSlices(recipe, 3);
        SelectionUnderTest selection(recipe, viewport);
        selection.setSelectedSlice(c.from);
        // Set after the starting slice, because selecting a slice may drop both the focus and the
        // zoom memory. The focus is on slice 1 in each case, whatever was selected before.
        selection.setEditFocus(SelectionUnderTest::EditFocus::fadeZone({1, FadeZone::fadeIn}));
        viewport.remember({4, 0.5, SampleEditorViewport::ZoomMemoryKey::slice});
        // Attached after the set-up, so it counts the one call under test. Choosing the same slice
        // again must still publish.
        QSignalSpy published(&selection, &SelectionUnderTest::selectedSliceChanged);
        selection.setSelectedSlice(c.to);
        EXPECT_EQ(published.count(), 1) << "published every time";
        EXPECT_EQ(selection.selectedSlice(), c.to);
        EXPECT_EQ(selection.editFocus().has_value(), !c.drops);
        EXPECT_EQ(viewport.zoomMemory().has_value(), !c.drops);
    }
}

TEST(SampleEditorSelectionTest, ASelectionPastTheLastSliceMovesOntoIt)
{
    struct Case {
        const char *name;
        std::optional<int> selected;
        int slicesLeft;
        std::optional<int> after;
    };
    const Case cases[] = {
        {"still a slice", 1, 2, 1},
        {"one past the end", 2, 2, 1},
        {"far past the end", 4, 2, 1},
        {"no slice left", 0, 0, std::nullopt},
        {"nothing selected", std::nullopt, 0, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SampleEditorRecipe recipe;
        SampleEditorViewport viewport;
        publishSelectionSlices(recipe, 5);
        SelectionUnderTest selection(recipe, viewport);
        selection.setSelectedSlice(c.selected);
        // Replaces the five slices while the old index stays selected. With index 4 and two slices
        // left, the clamp gives 1, the last valid index; with none left there is no index to move
        // to.
        publishSelectionSlices(recipe, c.slicesLeft);
        selection.clampSelectedSlice();
        EXPECT_EQ(selection.selectedSlice(), c.after);
    }
}

TEST(SampleEditorSelectionTest, TheFocusShowsItsPageAndLeavingTheSlicePageDropsTheSlice)
{
    SampleEditorRecipe recipe;
    SampleEditorViewport viewport;
    publishSelectionSlices(recipe, 3);
    SelectionUnderTest selection(recipe, viewport);
    struct Focus {
        const char *name;
        SelectionUnderTest::EditFocus focus;
        SelectionPage page;
    };
    const Focus focuses[] = {
        {"a slice's fade", SelectionUnderTest::EditFocus::fadeZone({2, FadeZone::fadeOut}),
         SelectionPage::slice},
        {"the sample's fade", SelectionUnderTest::EditFocus::fadeZone({{}, FadeZone::fadeIn}),
         SelectionPage::trim},
        {"the trim", SelectionUnderTest::EditFocus::trim(), SelectionPage::trim},
    };
    for (const Focus &f : focuses) {
        SCOPED_TRACE(f.name);
        // Starts each case from a page that none of them expects. Without this, the trim case
        // would pass merely because the case before it had already opened that page.
        selection.setPage(SelectionPage::fx);
        selection.setEditFocus(f.focus);
        EXPECT_EQ(selection.page(), f.page);
        EXPECT_EQ(selection.editFocus(), f.focus);
    }

    // Slice 1 is chosen on the loop page and outlives the move to fx. It goes only on the later
    // step from slice to output.
    selection.setPage(SelectionPage::loop);
    selection.setSelectedSlice(1);
    selection.setPage(SelectionPage::fx);
    EXPECT_EQ(selection.selectedSlice(), 1) << "only the slice page drops it";
    selection.setPage(SelectionPage::slice);
    selection.setPage(SelectionPage::output);
    EXPECT_EQ(selection.selectedSlice(), std::nullopt);
}

} // namespace
} // namespace quillo::test
