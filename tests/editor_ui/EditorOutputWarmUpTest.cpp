// The editor warms the audio output as its first load starts, once for the process.
#include "core/ModelWorkers.h"
#include "editor/SampleEditorViewModel.h"
#include "platform/AudioStream.h"
#include "samples/SampleEditStore.h"
#include "samples/WaveformPeakCache.h"
#include "support/Wait.h"

#include "EditorUiFixture.h"
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

namespace quillo::test {
namespace {

class EditorOutputWarmUpTest : public EditorUiFixture
{
protected:
    EditorOutputWarmUpTest() { store.waitForPreloadForTests(); }

    std::unique_ptr<SampleEditorViewModel> makeModel(const QString &path)
    {
        SampleEditorViewModel::Options options;
        options.editStore = &store;
        options.peakCache = &cache;
        options.clock = &clock;
        options.transports = {};
        options.transports.prewarm = warm;
        return std::make_unique<SampleEditorViewModel>(path, player, settings, std::move(options));
    }

    static void load(SampleEditorViewModel &model)
    {
        model.startLoading(SampleEditorViewModel::kDefaultBinLimit);
        ASSERT_TRUE(waitUntil([&] { return !model.loader().isLoading(); }));
        ASSERT_TRUE(ModelWorkers::waitForProcessIdle(std::chrono::seconds(20)));
    }

    SampleEditStore store{tree.path(QStringLiteral("data/edits"))};
    WaveformPeakCache cache{tree.path(QStringLiteral("cache/peaks"))};
    // Streams the warm-up made; each model's copy of the transports shares one warm-up.
    std::shared_ptr<std::atomic<int>> warmed = std::make_shared<std::atomic<int>>(0);
    std::function<void()> warm = SampleEditorTransports::prewarmOnce([made = warmed] {
        ++*made;
        return std::unique_ptr<AudioStream>(std::make_unique<PullAudioStream>());
    });
};

TEST_F(EditorOutputWarmUpTest, TheFirstLoadWarmsTheOutputAndNoLaterLoadDoes)
{
    const QString path = writeTone(QStringLiteral("warm.wav"));
    auto first = makeModel(path);
    ASSERT_TRUE(ModelWorkers::waitForProcessIdle(std::chrono::seconds(20)));
    EXPECT_EQ(*warmed, 0) << "a model that loads nothing warms nothing";

    load(*first);
    EXPECT_EQ(*warmed, 1);
    load(*first);
    EXPECT_EQ(*warmed, 1) << "a second load of the same editor";
    first.reset();
    auto second = makeModel(path);
    load(*second);
    EXPECT_EQ(*warmed, 1) << "the next editor's load";
}

} // namespace
} // namespace quillo::test
