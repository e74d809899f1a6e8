// The editor warms the audio output as its first load starts, once for the process: models made
// on the editor sheet's own options, their warm-up opening its stream on the test's sound server.
// The editor's own output plays into a stream of the test's, so each stream the server is asked
// for is a warm-up's: a busy server that drops the editor's output, which the engine then opens
// again, changes no count. The warm-up is once per process, so this suite holds this one case.
#include "audio/SampleEditorTransport.h"
#include "core/ModelWorkers.h"
#include "editor/SampleEditorTransports.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/SampleEditorSheet.h"
#include "platform/AudioStream.h"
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
    // A model as the editor sheet makes it, on the sheet's options, with the editor's own output
    // on a stream of the test's.
    std::unique_ptr<SampleEditorViewModel> makeModel(const QString &path)
    {
        SampleEditorViewModelOptions options = SampleEditorSheet::modelOptions(presentation(path));
        options.transports.live = SampleEditorTransports::liveOn(
            [] { return std::unique_ptr<AudioStream>(std::make_unique<PullAudioStream>()); });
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
    auto first = makeModel(path);
    idle();
    EXPECT_EQ(newStreams(), 0) << "a model that loads nothing warms nothing";
    load(*first);
    EXPECT_EQ(newStreams(), 1) << "the first load warms";
    load(*first);
    EXPECT_EQ(newStreams(), 0) << "a second load of the same editor";
    first.reset();
    auto second = makeModel(path);
    load(*second);
    EXPECT_EQ(newStreams(), 0) << "the next editor's load";
}

} // namespace
} // namespace quillo::test
