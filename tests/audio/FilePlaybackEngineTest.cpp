#include "audio/FilePlaybackEngine.h"

#include "support/HeldAudioProbe.h"
#include "support/PulseServer.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace quillo {
namespace {

// The engine ends (as at quit) while its queue opens the stream and the probe under that open is
// stuck in the sound library: the engine does not wait for the probe, which later returns and
// finishes on its own without touching the engine (the sanitizer would see it).
TEST(FilePlaybackEngineTest, EndsWhileItsStreamOpenIsStuckInAProbe)
{
    test::PulseServer server;
    if (!server.whyNot().isEmpty())
        GTEST_SKIP() << server.whyNot().toStdString();
    const int leftBefore = audioCallsLeftBehind();
    test::HeldAudioProbe probe;
    auto engine = std::make_unique<FilePlaybackEngine>();
    engine->submit([raw = engine.get()] { raw->prepare(48000); });
    ASSERT_TRUE(test::waitUntil([&] { return probe.entered() == 1; }));
    engine.reset();
    EXPECT_GT(audioCallsLeftBehind(), leftBefore);

    probe.release();
    EXPECT_TRUE(test::waitUntil([&] { return audioCallsLeftBehind() <= leftBefore; }));
}

} // namespace
} // namespace quillo
