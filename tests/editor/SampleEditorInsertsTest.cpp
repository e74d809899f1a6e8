/*
 * Checks that reading a running plug-in's state back into the recipe leaves an output match alone,
 * while the next ordinary change to the recipe ends it. Edits go from the inserts to the host,
 * which mutates the recipe and calls back into the inserts only when something changed. The host
 * needs its pointer to the inserts before the first edit, so it is set right after they are built.
 */
#include "editor/SampleEditorInserts.h"

#include "audio/EffectCatalog.h"
#include "editor/SampleEditorEffectMeters.h"
#include "editor/SampleEditorRecipe.h"
#include "platform/Lv2Host.h"
#include "samples/EffectChain.h"
#include "support/Lv2TestPlugins.h"
#include "support/Wait.h"

#include <QSettings>

#include "EditorFixture.h"
#include <gtest/gtest.h>

namespace quillo::test {
namespace {

const std::string kPartGainPlugIn = "urn:quillo:test:gain";
constexpr std::uint32_t kPartGainPort = 4;

// The inserts' host for their own tests: a recipe whose every change is handed back to the
// inserts, no transport, and the rate of a loaded file.
class InsertsTestHost final : public SampleEditorInserts::Host
{
public:
    SampleEditorRecipe recipe;
    SampleEditorInserts *inserts = nullptr;
    double rate = 48000;
    int edits = 0;

    void mutateProcessing(const std::function<void(SampleProcessing &)> &change) override
    {
        // Counted before the recipe judges the change, so one that alters nothing still raises the
        // number.
        ++edits;
        if (recipe.mutate(change))
            inserts->recipeChanged();
    }
    SampleEditorTransport *transport() const override { return nullptr; }
    void setRenderError(std::optional<QString>) override {}
    double sampleRate() const override { return rate; }
};

class SampleEditorInsertsTest : public EditorFixture
{
protected:
    void SetUp() override { useTestPlugins(); }

    QSettings settings{tree.path(QStringLiteral("part-targets.ini")), QSettings::IniFormat};
    EffectTargetMemory targets{settings};
    SampleEditorEffectMeters meters;
    InsertsTestHost host;
};

TEST_F(SampleEditorInsertsTest, CapturingPlugInStatesKeepsARunningMatchThatAnEditEnds)
{
    const QString path = writeTone(QStringLiteral("part.wav"), 0.5, 48000);
    SampleEditorInserts inserts(host, host.recipe, meters, targets, path);
    host.inserts = &inserts;
    // Published straight into the recipe rather than through the host, so the starting state does
    // not count as an edit.
    host.recipe.publish(SampleProcessing::defaultRecipe({0, 0.5}));
    EffectCatalog::Entry gain;
    gain.uri = kPartGainPlugIn;
    gain.name = "gain";
    inserts.insertEffect(gain, 0);
    EXPECT_EQ(host.edits, 1) << "through the host's edit path";
    ASSERT_TRUE(waitUntil([&] { return !inserts.effectsLoading() && inserts.liveEffectChain(); }));
    ASSERT_TRUE(inserts.effectUnit(0)->setControl(kPartGainPort, 2.0f));

    inserts.matchEffectOutput(0);
    ASSERT_EQ(inserts.matchingEffectSlot(), 0);
    inserts.captureEffectStates(false);
    // The insertion was the first edit; the capture takes the same host path and makes the second.
    // The recipe does change here, yet the match must survive the callback that follows.
    EXPECT_EQ(host.edits, 2);
    EXPECT_TRUE(host.recipe.processing().effects[0].state.has_value())
        << "the moved control is captured";
    EXPECT_EQ(inserts.matchingEffectSlot(), 0) << "capturing is no edit of the user's";

    host.mutateProcessing([](SampleProcessing &p) { p.gainDB = -3; });
    EXPECT_EQ(inserts.matchingEffectSlot(), std::nullopt);
    settle();
}

} // namespace
} // namespace quillo::test
