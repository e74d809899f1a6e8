/*
 * Runs a loader against a host that logs each callback as a string, so the order and number of
 * reports can be compared as one list. Loading publishes a recipe, then a waveform, then the
 * engine source, and then says it is finished. Saving goes the other way: an edit to the recipe
 * schedules an autosave, and the host is asked to capture its state before either kind of save.
 */
#include "editor/SampleEditorLoader.h"

#include "editor/SampleEditorLoopGrid.h"
#include "editor/SampleEditorRecipe.h"
#include "editor/SampleEditorViewport.h"
#include "support/Wait.h"

#include <QCoreApplication>

#include "EditorFixture.h"
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillo::test {
namespace {

// The loader's host for its own tests: the recipe and grid it publishes into, and a log of
// what the loader reported, in order.
class LoaderTestHost final : public SampleEditorLoader::Host
{
public:
    SampleEditorRecipe recipe;
    // Built from the recipe, so it has to stay declared after it: members are initialised in
    // declaration order.
    SampleEditorLoopGrid loopGrid{recipe};
    SampleEditorViewport viewport;
    SampleEditorLoader *loader = nullptr;
    std::vector<std::string> reports;

    SampleEditorTransport *transport() const override { return nullptr; }
    void setRenderError(std::optional<QString> message) override
    {
        reports.push_back("error " + message.value_or(QString()).toStdString());
    }
    void mutateProcessing(const std::function<void(SampleProcessing &)> &change) override
    {
        // Only a change the recipe accepts schedules a save. The loader pointer must be set by
        // then, which makeLoader does.
        if (recipe.mutate(change))
            loader->scheduleAutosave();
    }
    void setTimeSignature(TimeSignature signature) override
    {
        loopGrid.setTimeSignature(signature);
    }
    void recipeLoaded(const SampleProcessing &) override { reports.push_back("recipe"); }
    void waveformLoaded() override { reports.push_back("waveform"); }
    void engineSourceLoaded(SampleEditorEngine::LoadedSource) override
    {
        reports.push_back("engine");
    }
    void loadFinished() override { reports.push_back("finished"); }
    void aboutToSave(bool autosave) override
    {
        reports.push_back(autosave ? "capture for the autosave" : "capture");
    }
};

class SampleEditorLoaderTest : public EditorFixture
{
protected:
    std::unique_ptr<SampleEditorLoader> makeLoader(const QString &path)
    {
        auto made = std::make_unique<SampleEditorLoader>(
            host, path, SampleEditorLoader::Services{*store, *cache, clock, false}, host.recipe,
            host.loopGrid, host.viewport);
        // The host keeps a bare pointer while the caller owns the loader, so the loader has to
        // outlive every edit made through the host.
        host.loader = made.get();
        return made;
    }

    LoaderTestHost host;
};

TEST_F(SampleEditorLoaderTest, ARestartedLoadReportsEachStageOnceInOrder)
{
    const QString path = writeTone(QStringLiteral("loader.wav"), 1.0);
    auto loader = makeLoader(path);
    loader->startLoading(SampleEditorLoader::kDefaultBinLimit, std::nullopt);
    // Started again at once, while the first load may still be under way. The exact list below
    // fails if the first load also reports a stage.
    loader->startLoading(SampleEditorLoader::kDefaultBinLimit, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !loader->isLoading(); }));
    settle();
    EXPECT_EQ(host.reports, (std::vector<std::string>{"recipe", "waveform", "engine", "finished"}));
    EXPECT_EQ(loader->frameCount(), 8000);
    EXPECT_EQ(host.recipe.processing(), loader->fileDefaults());
    EXPECT_EQ(host.recipe.undoCount(), 0u) << "the load records no undo step";
    EXPECT_EQ(loader->lastSaved(),
              (SampleEditorLoader::EditState{host.recipe.processing(), TimeSignature{}}));
}

TEST_F(SampleEditorLoaderTest, EverySaveFirstAsksTheHostToCaptureItsState)
{
    const QString path = writeTone(QStringLiteral("loader.wav"), 1.0);
    auto loader = makeLoader(path);
    loader->startLoading(SampleEditorLoader::kDefaultBinLimit, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !loader->isLoading(); }));
    settle();
    // Drops the four load reports, so that the final comparison sees captures only.
    host.reports.clear();

    host.mutateProcessing([](SampleProcessing &p) { p.gainDB = 3; });
    // Time passes only when the test moves this clock; 401 ms is enough for the autosave to fall
    // due.
    clock.advance(std::chrono::milliseconds(401));
    ASSERT_TRUE(waitUntil([&] { return loader->lastSaved()->processing.gainDB == 3; }));
    EXPECT_TRUE(store->hasSavedEdit(path));
    host.mutateProcessing([](SampleProcessing &p) { p.gainDB = 6; });
    // The clock has not moved since the second edit, so this direct save stores the 6 dB and logs
    // the plain capture.
    ASSERT_TRUE(loader->persistEdit(false));
    EXPECT_EQ(loader->lastSaved()->processing.gainDB, 6);
    EXPECT_EQ(host.reports, (std::vector<std::string>{"capture for the autosave", "capture"}));
}

} // namespace
} // namespace quillo::test
