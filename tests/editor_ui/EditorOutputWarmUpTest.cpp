// The editor warms the audio output as its first load starts, once for the process: models made
// on the editor sheet's own options, their warm-up opening its stream on the test's sound server.
// The warm-up is once per process, so this suite holds this one case.
#include "audio/SampleEditorTransport.h"
#include "core/ModelWorkers.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/SampleEditorSheet.h"
#include "support/PulseServer.h"
#include "support/Wait.h"

#include "EditorUiFixture.h"
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace quillo::test {
namespace {

class EditorOutputWarmUpTest : public PulseServerFirst, public EditorUiFixture
{
protected:
    // A model as the editor sheet makes it, on the sheet's options; without their warm-up when
    // `warm` is false.
    std::unique_ptr<SampleEditorViewModel> makeModel(const QString &path, bool warm = true)
    {
        SampleEditorViewModelOptions options = SampleEditorSheet::modelOptions(presentation(path));
        if (!warm)
            options.transports.prewarm = {};
        return std::make_unique<SampleEditorViewModel>(path, player, settings, std::move(options));
    }

    static void idle()
    {
        ASSERT_TRUE(ModelWorkers::waitForProcessIdle(std::chrono::milliseconds(kEventWaitMs)));
    }

    // Loads, and waits until the live engine took over from the previews.
    static void load(SampleEditorViewModel &model)
    {
        model.startLoading(SampleEditorViewModel::kDefaultBinLimit);
        ASSERT_TRUE(waitUntil([&] {
            return !model.loader().isLoading() && model.transport() && model.transport()->isLive();
        }));
        idle();
    }

    // The streams opened on the server since the last call.
    std::optional<int> newStreams()
    {
        const std::optional<int> all = server.streamsOpened();
        if (!all)
            return std::nullopt;
        return *all - std::exchange(m_counted, *all);
    }

private:
    int m_counted = 0;
};

TEST_F(EditorOutputWarmUpTest, TheFirstLoadWarmsTheOutputAndNoLaterLoadDoes)
{
    if (!server.whyNot().isEmpty())
        GTEST_SKIP() << "no sound output for the test: " << server.whyNot().toStdString();
    ASSERT_TRUE(server.countStreams());
    const QString path = writeTone(QStringLiteral("warm.wav"));
    // What a load opens besides the warm-up (the editor's own output).
    auto unwarmed = makeModel(path, false);
    idle();
    EXPECT_EQ(newStreams(), 0) << "a model that loads nothing warms nothing";
    load(*unwarmed);
    const std::optional<int> loadOpens = newStreams();
    ASSERT_TRUE(loadOpens);
    load(*unwarmed);
    const std::optional<int> reloadOpens = newStreams();
    ASSERT_TRUE(reloadOpens);
    unwarmed.reset();
    idle();
    ASSERT_EQ(newStreams(), 0);

    auto first = makeModel(path);
    idle();
    EXPECT_EQ(newStreams(), 0) << "a model that loads nothing warms nothing";
    load(*first);
    EXPECT_EQ(newStreams(), *loadOpens + 1) << "the first load warms";
    load(*first);
    EXPECT_EQ(newStreams(), *reloadOpens) << "a second load of the same editor";
    first.reset();
    auto second = makeModel(path);
    load(*second);
    EXPECT_EQ(newStreams(), *loadOpens) << "the next editor's load";
}

} // namespace
} // namespace quillo::test
