/*
 * Renders short sound files through SampleProcessor with effects in the recipe and compares the
 * decoded results with renders that use none. The fixture writes a stereo source file and points
 * the runtime folder at a private directory, where passFiles looks for the intermediate files of
 * the effect pass. Most checks follow one path: a recipe gets its effects, renderFloat writes and
 * decodes a file, and length and samples are compared. Others cover errors, progress reports and
 * loudness measurement, and two tests at the end use EffectChain without a file.
 */
#include "core/Clock.h"
#include "core/FileOps.h"
#include "platform/Lv2Host.h"
#include "samples/EffectChain.h"
#include "samples/SampleProcessorError.h"
#include "samples/SampleRender.h"
#include "samples/SlotLoudness.h"
#include "support/AllocationCounter.h"
#include "support/Lv2TestPlugins.h"
#include "support/SoundFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <sndfile.h>
#include <vector>

namespace quillo::effect_pass {
namespace {

using SampleProcessor::Error;

const std::string kGain = "urn:quillo:test:gain";
const std::string kLatency = "urn:quillo:test:latency";
const std::string kNaN = "urn:quillo:test:nan";
const std::string kEcho = "urn:quillo:test:echo";
const std::string kDrone = "urn:quillo:test:drone";
const std::string kOverdrive = "http://drobilla.net/plugins/mda/Overdrive";

using test::useTestPlugins;

// The name is separate from the URI here because error messages show it to the user.
SampleEffect insert(const std::string &uri, const char *name)
{
    SampleEffect effect;
    effect.uri = uri;
    effect.name = name;
    return effect;
}

// The samples are interleaved, so frame f of channel c is at f * channels + c.
struct Decoded {
    long frames = 0;
    int channels = 0;
    std::vector<float> samples;
};

Decoded decode(const QString &path)
{
    SF_INFO info{};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    Decoded d;
    EXPECT_NE(file, nullptr) << path.toStdString();
    if (!file)
        return d;
    d.frames = static_cast<long>(info.frames);
    d.channels = info.channels;
    // Channels and frames come from the file's header, so a wrong length or channel count shows up
    // in the caller's comparison.
    d.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file, d.samples.data(), info.frames);
    sf_close(file);
    return d;
}

// A clock that moves 200 ms at every look, so every growing progress report passes.
class SteppingClock final : public Clock
{
public:
    // Even the first look differs from the initial time point, and two looks in a row are never
    // equal. Code that waits for a moment to pass gets there by asking.
    TimePoint now() const override { return m_now += std::chrono::milliseconds(200); }
    // The callback is dropped, so nothing under test may depend on a timer firing. The fixed id
    // suffices as nothing is ever cancelled.
    CallId callAfter(Duration, QObject *, std::function<void()>) override { return 1; }
    void cancel(CallId) override {}

private:
    // Mutable since now() is const in the Clock interface but has to advance the time.
    mutable TimePoint m_now{};
};

class EffectPassTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useTestPlugins();
        // The pass files land in the runtime folder; tests running beside this one (other
        // processes) must not show up in passFiles().
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        // The XDG base directory rules demand a runtime folder that only its owner can access,
        // mode 0700.
        ASSERT_TRUE(QFile::setPermissions(m_runtime.path(), QFileDevice::ReadOwner |
                                                                QFileDevice::WriteOwner |
                                                                QFileDevice::ExeOwner));
        // Has to happen before a render or passFiles runs, since both should find the private
        // folder through this variable.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
        m_source = m_dir.filePath(QStringLiteral("in.wav"));
        ASSERT_TRUE(test::writeSoundFile(m_source, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2,
                                         test::toneFrames(2, 48000, 24000)));
    }
    Decoded renderFloat(const SampleProcessing &recipe, const QString &name,
                        const QString &source = {})
    {
        // An empty source means the fixture's file. An Error thrown by the render isn't caught
        // here, so gtest reports it as a failure of the calling test.
        const QString to = m_dir.filePath(name);
        RenderProgress progress;
        SampleProcessor::render(source.isEmpty() ? m_source : source, false, recipe, false, to,
                                progress);
        return decode(to);
    }
    QStringList passFiles() const
    {
        // Reads the folder anew at every call, which lets a test look during a render as well as
        // after it.
        return QDir(FileOps::privateTemporaryFolder())
            .entryList({QStringLiteral("quillo-fx-*")}, QDir::Files);
    }

    // gtest runs this before the fixture's members are destroyed, so the variable no longer names
    // the temporary folder when that is deleted.
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", m_savedRuntime); }

    QTemporaryDir m_runtime;
    QByteArray m_savedRuntime;
    QTemporaryDir m_dir;
    QString m_source;
};

TEST_F(EffectPassTest, UnityAndLatentInsertsNullAgainstTheDirectRoute)
{
    // The range is in seconds: 0.3 s at 48 kHz are the 14400 frames expected below. Fade, gain and
    // a reversed slice are included so that the route through the plug-ins has to reproduce those
    // steps too.
    SampleProcessing recipe = SampleProcessing::defaultRecipe({0.1, 0.4});
    recipe.fadeIn = 0.01;
    recipe.gainDB = -3;
    recipe.slices = {SampleSlice{0.1}};
    recipe.slices[0].reverse = true;
    const Decoded direct = renderFloat(recipe, QStringLiteral("direct.wav"));
    ASSERT_EQ(direct.frames, 14400);
    // The gain plug-in is neutral at its initial setting. The other delays by 512 frames, so
    // without compensation its output would be shifted against the direct render and fail the
    // sample comparison.
    for (const std::string &uri : {kGain, kLatency}) {
        SampleProcessing withInsert = recipe;
        withInsert.effects = {insert(uri, "insert")};
        const Decoded through = renderFloat(withInsert, QStringLiteral("fx.wav"));
        ASSERT_EQ(through.frames, direct.frames) << uri;
        float worst = 0;
        for (std::size_t i = 0; i < direct.samples.size(); ++i)
            worst = std::max(worst, std::fabs(direct.samples[i] - through.samples[i]));
        EXPECT_LT(worst, 1e-6f) << uri;
        // Removes the file so that the second plug-in can't be judged by the output of the first.
        QFile::remove(m_dir.filePath(QStringLiteral("fx.wav")));
    }
    // A latency longer than the whole range still gives exactly the range, aligned.
    SampleProcessing shortRange = SampleProcessing::defaultRecipe({0.1, 0.1 + 300 / 48000.0});
    // 300 frames are fewer than the 512 of latency: the first useful sample leaves the plug-in
    // after the whole range has gone in, and 812 frames have to run through before the last one is
    // out.
    const Decoded shortDirect = renderFloat(shortRange, QStringLiteral("short.wav"));
    shortRange.effects = {insert(kLatency, "latency")};
    const Decoded shortThrough = renderFloat(shortRange, QStringLiteral("short-fx.wav"));
    ASSERT_EQ(shortThrough.frames, 300);
    EXPECT_EQ(shortThrough.samples, shortDirect.samples);
    // The intermediate files must be gone after successful renders, not only after failed ones.
    EXPECT_TRUE(passFiles().isEmpty());
}

TEST_F(EffectPassTest, MonoPluginsAndMonoSources)
{
    // A mono plug-in runs as two instances on a stereo source; a mono source reaches the chain
    // on both sides and comes back as their mean.
    SampleProcessing recipe = SampleProcessing::defaultRecipe({0, 1});
    const Decoded direct = renderFloat(recipe, QStringLiteral("direct.wav"));
    // The first repeat comes after 0.1 s, which is 4800 frames or 9600 interleaved samples. Up to
    // there the output can be compared with the direct render.
    recipe.effects = {insert(kEcho, "echo")};
    const Decoded stereo = renderFloat(recipe, QStringLiteral("stereo.wav"));
    ASSERT_EQ(stereo.frames, direct.frames);
    ASSERT_EQ(stereo.channels, 2);
    // Before the first echo (100 ms) the output is the input, channel by channel.
    for (std::size_t i = 0; i < 2 * 4800; ++i)
        ASSERT_NEAR(stereo.samples[i], direct.samples[i], 1e-6f) << i;

    const QString mono = m_dir.filePath(QStringLiteral("mono.wav"));
    ASSERT_TRUE(test::writeSoundFile(mono, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1,
                                     test::toneFrames(1, 48000, 4800)));
    SampleProcessing gain = SampleProcessing::defaultRecipe({0, 1});
    const Decoded monoDirect = renderFloat(gain, QStringLiteral("mono-direct.wav"), mono);
    gain.effects = {insert(kGain, "gain")};
    const Decoded monoThrough = renderFloat(gain, QStringLiteral("mono-fx.wav"), mono);
    ASSERT_EQ(monoThrough.channels, 1);
    // Exact equality is possible: both sides carry the same value, and the mean (x + x) / 2 is x
    // again in floating point.
    EXPECT_EQ(monoThrough.samples, monoDirect.samples);
}

TEST_F(EffectPassTest, MissingAndInvalidPluginsFailWithoutLeavingFiles)
{
    const QString to = m_dir.filePath(QStringLiteral("out.wav"));
    // The target exists beforehand, so the test can show that a failed render leaves an earlier
    // file as it was.
    QFile existing(to);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("previous");
    existing.close();
    // Turns a thrown Error into a value, with nullopt for a render that went through. Exceptions
    // of other types pass on and fail the test.
    const auto failure = [&](const SampleProcessing &recipe) -> std::optional<Error> {
        RenderProgress progress;
        try {
            SampleProcessor::render(m_source, true, recipe, true, to, progress);
        } catch (const Error &error) {
            return error;
        }
        return std::nullopt;
    };
    SampleProcessing recipe = SampleProcessing::defaultRecipe({0, 1});
    SampleEffect unknown = insert("urn:quillo:test:absent", "Absent Verb");
    SampleEffect fromMac; // Audio Unit codes, no URI
    fromMac.type = 1;
    fromMac.name = "Mac Delay";
    recipe.effects = {unknown, insert(kGain, "gain"), fromMac};
    auto error = failure(recipe);
    ASSERT_TRUE(error);
    // One message names all missing effects in chain order, and the gain between them, which did
    // load, isn't mentioned.
    EXPECT_EQ(error->text(), QStringLiteral("PLUGIN NOT FOUND: Absent Verb, Mac Delay"));

    // A chain by itself turns invalid samples into zeros and raises a flag. Rendering to a file
    // ends in an error instead of writing those zeros.
    recipe.effects = {insert(kNaN, "nan")};
    error = failure(recipe);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), QStringLiteral("PLUGIN OUTPUT INVALID"));

    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("previous"));
    existing.close();
    EXPECT_TRUE(passFiles().isEmpty());
    // Hidden files are listed as well, because a leftover temporary file next to the target could
    // start with a dot.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("in.wav"), QStringLiteral("out.wav")}));

    // Bypassed, the unknown insert is never loaded and the render goes direct.
    unknown.bypass = true;
    recipe.effects = {unknown};
    EXPECT_FALSE(failure(recipe));
}

TEST_F(EffectPassTest, TailRunsUntilOneQuietSecondOrTenSeconds)
{
    // A 0.5 s range; the echo halves every 100 ms and falls below 1.6e-5 after about 1.4 s.
    SampleProcessing recipe = SampleProcessing::defaultRecipe({0, 0.5});
    recipe.effects = {insert(kEcho, "echo")};
    recipe.effectTail = true;
    const Decoded echo = renderFloat(recipe, QStringLiteral("echo.wav"));
    // In frames, the lower bound is 24000 + 57600 = 81600 and the upper one 105600. The upper
    // bound also shows that the quiet second which ends the search is not kept in the file.
    EXPECT_GT(echo.frames, 24000 + 48000 * 1.2);
    EXPECT_LT(echo.frames, 24000 + 48000 * 1.7);
    // Searches from the back. With 8 stereo samples and the last loud one at index 5, rend - it is
    // 6, minus 1 gives 5, and 5 / 2 is frame 2. The threshold is the one at which the tail counts
    // as quiet.
    const auto lastLoud = [](const Decoded &d) {
        const auto it = std::find_if(d.samples.rbegin(), d.samples.rend(),
                                     [](float x) { return std::fabs(x) >= 1.6e-5f; });
        return static_cast<long>(d.samples.rend() - it - 1) / d.channels;
    };
    // The last frame has index frames - 1, so this allows one frame of slack.
    EXPECT_GE(lastLoud(echo), echo.frames - 2); // the file ends at the last loud frame

    recipe.effects = {insert(kDrone, "drone")};
    const Decoded drone = renderFloat(recipe, QStringLiteral("drone.wav"));
    // The drone never falls quiet, so the tail stops at its limit: 10 s * 48000 = 480000 frames
    // after the range.
    EXPECT_EQ(drone.frames, 24000 + 480000);

    recipe.effectTail = false;
    // Without the tail the length is exactly the range, even though the plug-in is still sounding.
    EXPECT_EQ(renderFloat(recipe, QStringLiteral("no-tail.wav")).frames, 24000);
}

TEST_F(EffectPassTest, ProgressStaysAtHalfDuringThePass)
{
    SampleProcessing recipe = SampleProcessing::defaultRecipe({0, 1});
    recipe.effects = {insert(kGain, "gain")};
    // Progress reports are held back by time. With an ordinary clock a render this short might
    // report too seldom for the checks below.
    SteppingClock clock;
    std::vector<double> fractions;
    bool passFileSeen = false;
    RenderProgress watching(
        [&](double f) {
            // Called in the middle of the render, the one moment when the intermediate file can be
            // seen. Only reports up to 0.5 count, as the pass belongs to the first half of the
            // progress.
            fractions.push_back(f);
            if (f <= 0.5)
                passFileSeen = passFileSeen || !passFiles().isEmpty();
        },
        clock);
    SampleProcessor::render(m_source, true, recipe, true, m_dir.filePath(QStringLiteral("o.wav")),
                            watching);
    EXPECT_TRUE(passFileSeen);
    ASSERT_FALSE(fractions.empty());
    // Progress may stand still but not go back, even where the pass hands over to the final
    // render.
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_NE(std::find(fractions.begin(), fractions.end(), 0.5), fractions.end());
    EXPECT_EQ(fractions.back(), 1.0);
    // More than one report below 0.5 shows that the first half advances in steps instead of
    // jumping to the middle.
    EXPECT_GT(std::count_if(fractions.begin(), fractions.end(), [](double f) { return f < 0.5; }),
              1);
}

TEST_F(EffectPassTest, InsertMeasurementBehindALatentInsert)
{
    SampleProcessing recipe = SampleProcessing::defaultRecipe({0, 1});
    SampleEffect gain = insert(kGain, "gain");
    gain.inputGainDB = 6;   // the peak is taken before it
    gain.outputGainDB = -6; // the loudness ignores it
    // Index 1 is measured, with the delay in front of it. The effect behind it would produce
    // invalid samples, so it also serves to show that nothing after the measured index takes part.
    recipe.effects = {insert(kLatency, "latency"), gain, insert(kNaN, "never loaded")};
    const auto [in, out] = SampleProcessor::measureInsertLoudness(m_source, recipe, 1);
    // Also makes sure that the division below has a usable divisor.
    EXPECT_GT(in, 0);
    // Unity in the plug-in, +6 dB in front of it: the output is four times the input power,
    // the windows aligned despite the 512 frames in front.
    EXPECT_NEAR(out / in, std::pow(10.0, 0.6), 1e-3);
    const std::vector<float> tone = test::toneFrames(2, 48000, 24000);
    // The largest magnitude, not the largest value, since the peak of a wave may be negative. It
    // is taken from the raw tone because neither the delay nor the +6 dB input gain may affect
    // this reading.
    const float peak = std::fabs(*std::max_element(
        tone.begin(), tone.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); }));
    EXPECT_NEAR(SampleProcessor::measureInsertInputPeak(m_source, recipe, 1), peak, 1e-6f);

    // One index below the list and one just past its three entries. The file doesn't exist, so
    // getting zeros rather than an error shows that the index is checked before the file is
    // opened.
    for (const int index : {-1, 3}) {
        EXPECT_EQ(
            SampleProcessor::measureInsertLoudness(QStringLiteral("/nonexistent"), recipe, index),
            (std::pair<double, double>{0, 0}));
        EXPECT_EQ(
            SampleProcessor::measureInsertInputPeak(QStringLiteral("/nonexistent"), recipe, index),
            0.0f);
    }
    // A bypassed insert has no input to measure, so the result is 0 although the index is valid.
    recipe.effects[1].bypass = true;
    EXPECT_EQ(SampleProcessor::measureInsertInputPeak(m_source, recipe, 1), 0.0f);
    EXPECT_TRUE(passFiles().isEmpty());
}

TEST_F(EffectPassTest, RealPluginRendersAndKeepsItsState)
{
    std::unique_ptr<Lv2Plugin> plugin;
    try {
        // Loading throws when the plug-in isn't there, and the test is then skipped, since a
        // missing package is no fault of the program.
        plugin = Lv2Plugin::load(kOverdrive, 48000, 4096);
    } catch (const Lv2Error &error) {
        GTEST_SKIP() << "mda-lv2 is not installed: " << error.what();
    }
    EXPECT_EQ(plugin->name(), "MDA Overdrive");
    const std::string defaults = plugin->saveState();
    ASSERT_NE(defaults.find("drive"), std::string::npos) << defaults;
    // A state with more drive, restored into a fresh instance, saves as the same text.
    std::string driven = defaults;
    // The quoted symbol finds the port's entry, and the first pset:value after it is its number.
    // The replacement stops before the next `;`, `]` or line break, so `pset:value 0.5 ;` would
    // become `pset:value 0.8 ;` and the text remains parseable.
    const auto at = driven.find("\"drive\"");
    ASSERT_NE(at, std::string::npos);
    const auto value = driven.find("pset:value", at);
    ASSERT_NE(value, std::string::npos);
    const auto end = driven.find_first_of(";]\n", value);
    driven.replace(value, end - value, "pset:value 0.8 ");
    auto restored = Lv2Plugin::load(kOverdrive, 48000, 4096);
    ASSERT_TRUE(restored->restoreState(driven));
    const std::string saved = restored->saveState();
    // Shows that the edit arrived in the plug-in. If the restore had been ignored, the round trip
    // below would compare the defaults with themselves.
    EXPECT_NE(saved, defaults);
    auto again = Lv2Plugin::load(kOverdrive, 48000, 4096);
    ASSERT_TRUE(again->restoreState(saved));
    EXPECT_EQ(again->saveState(), saved);

    SampleProcessing recipe = SampleProcessing::defaultRecipe({0, 1});
    SampleEffect overdrive = insert(kOverdrive, "MDA Overdrive");
    overdrive.state = std::vector<std::uint8_t>(saved.begin(), saved.end());
    recipe.effects = {overdrive};
    // The same range without effects, so any difference in the samples comes from the plug-in.
    const Decoded direct =
        renderFloat(SampleProcessing::defaultRecipe({0, 1}), QStringLiteral("direct.wav"));
    const Decoded driven2 = renderFloat(recipe, QStringLiteral("driven.wav"));
    ASSERT_EQ(driven2.frames, direct.frames);
    EXPECT_NE(driven2.samples, direct.samples);
    EXPECT_TRUE(std::all_of(driven2.samples.begin(), driven2.samples.end(),
                            [](float x) { return std::isfinite(x); }));
}

TEST(EffectChainTest, RenderAllocatesNothing)
{
    useTestPlugins();
    SampleEffect gain = insert(kGain, "gain");
    // A gain other than 0 dB, so the chain's own gain stage has work to do in the counted blocks.
    gain.inputGainDB = -3;
    auto made =
        EffectChain::make({gain, insert(kLatency, "latency"), insert(kEcho, "echo")}, 48000, 4096);
    ASSERT_TRUE(made.missing.empty());
    EffectChain &chain = *made.chain;
    // Only the latency plug-in adds to the sum; the gain and the echo report none.
    EXPECT_EQ(chain.latencyFrames(), 512);
    std::int64_t tapped = 0;
    // Set before counting starts, since assigning a std::function may allocate. The tap runs once
    // per slot and block: 3 * 120 * 4096 = 1474560 frames.
    chain.inputTap = [&tapped](std::size_t, std::int64_t frames) { tapped += frames; };
    const test::AllocationCounter counter;
    for (int block = 0; block < 120; ++block) { // 10 s
        // Written again for every block, because the render has replaced the input with its
        // output.
        for (std::size_t i = 0; i < 4096; ++i)
            chain.left[i] = chain.right[i] = std::sin(static_cast<float>(i) * 0.01f);
        EXPECT_TRUE(chain.render(4096));
    }
    EXPECT_EQ(counter.count(), 0);
    EXPECT_EQ(tapped, 3 * 120 * 4096);
    chain.uninitializeUnits();
}

TEST(EffectChainTest, TailFrameCount)
{
    struct Case {
        double seconds, rate, cap;
        std::int64_t expected;
    };
    // In order: 1.5 s * 48000 = 72000; 20 s cut to the cap of 10 s; NaN treated as the full cap,
    // 10 * 1000; a negative time and a negative rate both give 0; and 0.00001 s is 0.48 of a
    // frame, which gives no frame at all.
    for (const Case &c : std::initializer_list<Case>{{1.5, 48000, 10, 72000},
                                                     {20, 48000, 10, 480000},
                                                     {NAN, 1000, 10, 10000},
                                                     {-3, 1000, 10, 0},
                                                     {2, -5, 10, 0},
                                                     {0.00001, 48000, 10, 0}}) {
        EXPECT_EQ(EffectChain::tailFrameCount(c.seconds, c.rate, c.cap), c.expected) << c.seconds;
    }
}

} // namespace
} // namespace quillo::effect_pass
