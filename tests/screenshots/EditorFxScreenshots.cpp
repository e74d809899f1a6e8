/*
 * Opens the sample editor on its effects page once for each look and builds up a chain of inserts,
 * saving a picture at each stage, then does the same with the plug-in browser. The base fixture
 * owns the shell, the window and the opening of the editor; the class here adds the test plug-ins
 * and the wait for their catalog. Effects are chosen by looking up a URI in that catalog, and the
 * chain must finish loading before its picture. Every look uses the same sample, so the edits are
 * reverted at the end of each round.
 */
#include "editor/SampleEditorInserts.h"
#include "editor/ui/PluginBrowser.h"
#include "editor/ui/SampleEditorFxPage.h"
#include "editor/ui/SampleEditorPlugins.h"
#include "support/Lv2TestPlugins.h"
#include "support/Wait.h"

#include "EditorShots.h"
#include <gtest/gtest.h>

// The editor's FX page with no insert, two, and four of which one is not installed, and the
// plug-in browser open on a filled slot, dark and light, at the MD and XL text sizes, into
// $QUILLO_SHOTS_DIR as editor-fx-*.png.
namespace quillo {
namespace {

using test::waitUntil;

class EditorFxScreenshots : public test::EditorShotFixture
{
protected:
    EditorFxScreenshots() : EditorShotFixture({QStringLiteral("pad.wav")}) {}

    // Runs once before the first fixture is constructed, so the test plug-ins are set up before a
    // window or editor exists.
    static void SetUpTestSuite() { test::useTestPlugins(); }

    // Polled by open() in the base class. Without it, entry() could search a catalog that has not
    // loaded yet.
    bool ready(const SampleEditorSheet &sheet) const override
    {
        return sheet.plugins().effectCatalogLoaded();
    }

    SampleEditorSheet *openFxPage()
    {
        SampleEditorSheet *sheet = open();
        sheet->model().selection().setPage(SampleEditorSelection::EditorPage::fx);
        drain();
        return sheet;
    }

    // Returns a copy. An unknown URI marks the test as failed and gives an empty entry.
    static EffectCatalog::Entry entry(const SampleEditorSheet &sheet, const std::string &uri)
    {
        for (const EffectCatalog::Entry &e : sheet.plugins().effectCatalog())
            if (e.uri == uri)
                return e;
        ADD_FAILURE() << uri;
        return {};
    }

    static void waitForChain(SampleEditorSheet &sheet)
    {
        EXPECT_TRUE(waitUntil([&] { return !sheet.model().inserts().effectsLoading(); }));
        drain();
    }
};

TEST_F(EditorFxScreenshots, FxPage)
{
    for (const test::EditorShotLook &look : test::kEditorShotLooks) {
        look.install();
        const QString suffix = look.suffix();
        SampleEditorSheet *sheet = openFxPage();
        QWidget *editor = editorWindow();
        test::saveShot(editor, "editor-fx-empty-" + suffix);

        SampleEditorViewModel &vm = sheet->model();
        SampleEditorFxPage *page = sheet->fxPage();
        page->chooseEffect(entry(*sheet, "urn:quillo:test:gain"), 0);
        page->chooseEffect(entry(*sheet, "urn:quillo:test:echo"), 1);
        vm.inserts().setEffectInputGain(0, -3.5);
        vm.inserts().setEffectOutputGain(1, 2);
        // Here the slot comes second, after the flag, whereas the gain setters above take the slot
        // first.
        vm.inserts().setEffectBypass(true, 1);
        waitForChain(*sheet);
        test::saveShot(editor, "editor-fx-two-" + suffix);

        // A third insert whose plug-in is not installed, and a fourth.
        vm.mutateProcessing([](SampleProcessing &p) {
            // Added to the processing directly, since the catalog has no entry to choose. It lands
            // at index 2, after the two inserts, so the next effect goes into slot 3.
            SampleEffect gone;
            gone.name = "Vintage Plate";
            gone.manufacturerName = "Elsewhere";
            gone.uri = "urn:quillo:not-installed";
            p.effects.push_back(gone);
        });
        page->chooseEffect(entry(*sheet, "urn:quillo:test:latency"), 3);
        waitForChain(*sheet);
        test::saveShot(editor, "editor-fx-four-" + suffix);

        page->browseEffectSlot(0);
        PluginBrowser *browser = page->pluginBrowser();
        ASSERT_TRUE(browser);
        // This toggles, so the same call after the search picture takes the favourite off again
        // for the next look.
        browser->toggleFavorite(entry(*sheet, "urn:quillo:test:gain"));
        browser->toggleMaker(
            QString::fromStdString(sheet->plugins().effectCatalog().front().manufacturerName));
        test::saveShot(browser->parentWidget(), "editor-fx-browser-" + suffix);
        browser->setQuery(QStringLiteral("test e"));
        test::saveShot(browser->parentWidget(), "editor-fx-browser-search-" + suffix);
        browser->toggleFavorite(entry(*sheet, "urn:quillo:test:gain"));
        page->setBrowsingSlotPresented(false, 0);

        // Reverted before closing, so that the next look's first picture finds the page without
        // inserts.
        vm.loader().revertToFileDefaults();
        closeEditor();
    }
}

} // namespace
} // namespace quillo
