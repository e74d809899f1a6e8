#include "app/MainWindow.h"
#include "design/Theme.h"
#include "editor/SampleEditorInserts.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/PluginBrowser.h"
#include "editor/ui/SampleEditorFxPage.h"
#include "editor/ui/SampleEditorSheet.h"
#include "editor/ui/SampleEditorWindowController.h"
#include "support/Lv2TestPlugins.h"
#include "support/SoundFiles.h"
#include "support/Wait.h"

#include <QFileInfo>

#include "Shots.h"
#include <gtest/gtest.h>

// The editor's FX page with no insert, two, and four of which one is not installed, and the
// plug-in browser open on a filled slot, dark and light, at the MD and XL text sizes, into
// $QUILLO_SHOTS_DIR as editor-fx-*.png.
namespace quillo {
namespace {

using test::waitUntil;
using Scheme = M8Theme::ColorScheme;

struct FxLook {
    const char *name;
    Scheme scheme;
    M8Theme::TypeScale scale;
};

const FxLook kFxLooks[] = {
    {"dark-md", Scheme::dark, M8Theme::TypeScale::md},
    {"light-md", Scheme::light, M8Theme::TypeScale::md},
    {"dark-xl", Scheme::dark, M8Theme::TypeScale::xl},
    {"light-xl", Scheme::light, M8Theme::TypeScale::xl},
};

class EditorFxScreenshots : public ::testing::Test
{
protected:
    EditorFxScreenshots()
    {
        test::useTestPlugins();
        const QString path = shell.tree.path(QStringLiteral("pad.wav"));
        test::writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                             test::toneFrames(2, 44100, 44100 * 3));
        window = std::make_unique<MainWindow>(*shell.services);
        window->show();
    }
    ~EditorFxScreenshots() override
    {
        SampleEditorWindowController::shared().closeEditorWindow();
        drain();
        window.reset();
        Theme::current().install(std::nullopt, M8Theme::Accent::amber, M8Theme::TypeMode::mono,
                                 M8Theme::TypeScale::md);
    }

    static void drain()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    SampleEditorSheet *open()
    {
        const QString path = shell.tree.path(QStringLiteral("pad.wav"));
        SampleEditorPresentation p;
        p.identity = {path, QFileInfo(path).fileName(), std::nullopt, std::nullopt};
        p.player = &shell.browse->player();
        p.settings = &shell.settings;
        p.keys = shell.keyMap.get();
        SampleEditorWindowController::shared().present(p);
        SampleEditorSheet *sheet = SampleEditorWindowController::shared().sheet();
        EXPECT_TRUE(waitUntil([&] {
            return sheet->hasAppeared() && !sheet->model().loader().isLoading() &&
                   sheet->model().loader().waveform().has_value() && sheet->effectCatalogLoaded();
        }));
        SampleEditorWindowController::shared().window()->resize(1100, 760);
        sheet->model().selection().setPage(SampleEditorSelection::EditorPage::fx);
        drain();
        return sheet;
    }

    static EffectCatalog::Entry entry(const SampleEditorSheet &sheet, const std::string &uri)
    {
        for (const EffectCatalog::Entry &e : sheet.effectCatalog())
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

    test::ShotShell shell;
    std::unique_ptr<MainWindow> window;
};

TEST_F(EditorFxScreenshots, FxPage)
{
    for (const FxLook &look : kFxLooks) {
        Theme::current().install(look.scheme, M8Theme::Accent::amber, M8Theme::TypeMode::mono,
                                 look.scale);
        const QString suffix = QString::fromLatin1(look.name);
        SampleEditorSheet *sheet = open();
        QWidget *editor = SampleEditorWindowController::shared().window();
        test::saveShot(editor, "editor-fx-empty-" + suffix);

        SampleEditorViewModel &vm = sheet->model();
        SampleEditorFxPage *page = sheet->fxPage();
        page->chooseEffect(entry(*sheet, "urn:quillo:test:gain"), 0);
        page->chooseEffect(entry(*sheet, "urn:quillo:test:echo"), 1);
        vm.inserts().setEffectInputGain(0, -3.5);
        vm.inserts().setEffectOutputGain(1, 2);
        vm.inserts().setEffectBypass(true, 1);
        waitForChain(*sheet);
        test::saveShot(editor, "editor-fx-two-" + suffix);

        // A third insert whose plug-in is not installed, and a fourth.
        vm.mutateProcessing([](SampleProcessing &p) {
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
        browser->toggleFavorite(entry(*sheet, "urn:quillo:test:gain"));
        browser->toggleMaker(
            QString::fromStdString(sheet->effectCatalog().front().manufacturerName));
        test::saveShot(browser->parentWidget(), "editor-fx-browser-" + suffix);
        browser->setQuery(QStringLiteral("test e"));
        test::saveShot(browser->parentWidget(), "editor-fx-browser-search-" + suffix);
        browser->toggleFavorite(entry(*sheet, "urn:quillo:test:gain"));
        page->setBrowsingSlotPresented(false, 0);

        vm.loader().revertToFileDefaults();
        SampleEditorWindowController::shared().closeEditorWindow();
        drain();
    }
}

} // namespace
} // namespace quillo
