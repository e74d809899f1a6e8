/*
 * Sends audio through chains of LV2 plug-ins and checks the sound, meters, MIDI handling, edits
 * and saved states that result. A test builds a chain, writes samples into its left and right
 * buffers, calls render and reads the output from those same buffers, so the input has to be
 * written again before another block. Gains, bypass, MIDI and states are addressed by slot index,
 * and a plug-in that fails to load still occupies its slot. takeSlotMeters and takeEdited hand
 * over what has gathered since the previous call and clear it, which makes their place between
 * renders part of a test. The last test compares the chain with the external program lv2apply.
 */
#include "samples/EffectChain.h"

#include "support/AllocationCounter.h"
#include "support/LogCapture.h"
#include "support/Lv2TestPlugins.h"
#include "support/SoundFiles.h"
#include "support/SystemProgram.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <sndfile.h>
#include <thread>

namespace quillo::effect_chain {
namespace {

const std::string kGain = "urn:quillo:test:gain";
const std::string kLatency = "urn:quillo:test:latency";
const std::string kNaN = "urn:quillo:test:nan";
const std::string kMidi = "urn:quillo:test:midi";
const std::string kState = "urn:quillo:test:state";
const std::string kSafeState = "urn:quillo:test:safe-state";
const std::string kOverdrive = "http://drobilla.net/plugins/mda/Overdrive";
// The block size given to the chains as their maximum, about 5.3 ms at 48 kHz. A gain ramp takes
// one such block, and the latency plug-in's 512 frames are two of them.
constexpr std::size_t kFrames = 256;

// The URI doubles as the name, and the remaining fields keep their defaults, so a test sets just
// the gain or state it is about.
SampleEffect insert(const std::string &uri)
{
    SampleEffect effect;
    effect.uri = uri;
    effect.name = uri;
    return effect;
}

std::vector<std::uint8_t> bytes(const std::string &text)
{
    return {text.begin(), text.end()};
}

// An absent state and an empty one both become an empty string here, so a test that has to tell
// them apart looks at the optional itself.
std::string text(const std::optional<std::vector<std::uint8_t>> &state)
{
    return state ? std::string(state->begin(), state->end()) : std::string();
}

class EffectChainHostTest : public ::testing::Test
{
protected:
    void SetUp() override { test::useTestPlugins(); }

    // For chains whose plug-ins must all load. Tests that expect missing ones call
    // EffectChain::make directly and read its missing list. The check is an EXPECT because gtest's
    // ASSERT macros can't be used in a function that returns a value.
    std::unique_ptr<EffectChain> make(const std::vector<SampleEffect> &effects)
    {
        auto made = EffectChain::make(effects, 48000, kFrames);
        EXPECT_TRUE(made.missing.empty());
        return std::move(made.chain);
    }

    // Fills both channels with `value` and renders one block.
    static void renderConstant(EffectChain &chain, float value, std::size_t frames = kFrames)
    {
        // A shorter `frames` leaves the rest of the buffers as the previous block left them, so
        // only the first `frames` samples may be checked afterwards.
        std::fill_n(chain.left.begin(), frames, value);
        std::fill_n(chain.right.begin(), frames, value);
        EXPECT_TRUE(chain.render(static_cast<std::int64_t>(frames)));
    }
};

TEST_F(EffectChainHostTest, EmptyChainAndBlockLengths)
{
    auto chain = make({});
    for (std::size_t i = 0; i < kFrames; ++i)
        chain->left[i] = chain->right[i] = static_cast<float>(i);
    // A rising sequence rather than a constant, so a shifted or partly rendered block would differ
    // from this copy.
    const std::vector<float> before = chain->left;
    EXPECT_TRUE(chain->render(kFrames));
    EXPECT_TRUE(chain->render(0));
    EXPECT_EQ(chain->left, before);
    EXPECT_TRUE(chain->takeSlotMeters().empty());

    // 0 frames touch nothing; more than the largest block renders the largest block.
    auto gain = make({insert(kGain)});
    // The arguments are the slot, the input gain and the output gain in dB. The gain change takes
    // one block to settle, hence the render before anything is measured.
    gain->setGains(0, -6, 0);
    renderConstant(*gain, 1.0f);
    // Throws away the reading of the ramp block. Otherwise the RMS checked below would mix the
    // ramp with the settled level.
    gain->takeSlotMeters();
    EXPECT_TRUE(gain->render(0));
    // Rendering no frames must leave the slot without a reading, not with a reading of zero.
    EXPECT_FALSE(gain->takeSlotMeters()[0]);
    std::fill(gain->left.begin(), gain->left.end(), 1.0f);
    std::fill(gain->right.begin(), gain->right.end(), 1.0f);
    EXPECT_TRUE(gain->render(10 * kFrames));
    // The input meter sits behind the input gain: a constant 1.0 at -6 dB reads 10^(-6/20), about
    // 0.501. A leftover of the ramp would make it larger.
    const auto meter = gain->takeSlotMeters()[0];
    ASSERT_TRUE(meter);
    EXPECT_FLOAT_EQ(meter->inputRMS, static_cast<float>(std::pow(10.0, -6.0 / 20)));
}

TEST_F(EffectChainHostTest, GainChangeRampsOverOneBlock)
{
    auto chain = make({insert(kGain)});
    chain->setGains(0, -6, 0);
    renderConstant(*chain, 1.0f);
    // 10^(-6/20) is about 0.5012. The ramp is linear in the factor, not in dB: the first sample
    // gets 1 - 0.4988/256, about 0.9981, and sample 255 gets the target itself, so the next block
    // starts without a step.
    const float target = static_cast<float>(std::pow(10.0, -6.0 / 20));
    for (std::size_t i = 0; i < kFrames; ++i) {
        const float expected = 1.0f + (target - 1.0f) / kFrames * static_cast<float>(i + 1);
        ASSERT_NEAR(chain->left[i], expected, 1e-6f) << i;
        ASSERT_EQ(chain->left[i], chain->right[i]);
    }
    renderConstant(*chain, 1.0f);
    // Compared with == on purpose: once the ramp is over the factor has to be the target value,
    // not a sum of steps that lands near it.
    EXPECT_TRUE(std::all_of(chain->left.begin(), chain->left.begin() + kFrames,
                            [&](float x) { return x == target; }));
    // A reset takes the targets as they are: no ramp afterwards.
    chain->setGains(0, 0, 6);
    chain->reset();
    // With a ramp the first sample would still be near the old gains, about 0.126. Taking the new
    // ones at once gives 0.25 * 1.995, about 0.499.
    renderConstant(*chain, 0.25f);
    EXPECT_FLOAT_EQ(chain->left[0], 0.25f * static_cast<float>(std::pow(10.0, 6.0 / 20)));
}

TEST_F(EffectChainHostTest, MetersCoverTheFirstFourActiveSlots)
{
    // This gain comes with the effect instead of through setGains, and it holds from the first
    // sample: the output peak of slot 1 is checked against 0.501, which a ramp down from 1.0 would
    // exceed.
    SampleEffect quiet = insert(kGain);
    quiet.outputGainDB = -6;
    auto made = EffectChain::make({insert(kGain), quiet, insert("urn:quillo:test:absent"),
                                   insert(kGain), insert(kGain), insert(kGain)},
                                  48000, kFrames);
    // The absent plug-in stays in the chain as slot 2, so the indices 3 to 5 used below still mean
    // the effects at those places in the list.
    ASSERT_EQ(made.missing.size(), 1u);
    EffectChain &chain = *made.chain;
    // Metering goes by position, not by how many slots run. With slot 2 missing and slot 3
    // bypassed only two of the first four are active, yet slot 4 doesn't move up to take a free
    // meter.
    chain.setBypassed(3, true);
    chain.setGains(4, 12, 12); // no lane: changes nothing
    // Two blocks of different level before the meters are read, to show that a reading spans all
    // blocks since the last take.
    renderConstant(chain, 1.0f);
    renderConstant(chain, 0.5f);
    const float half = static_cast<float>(std::pow(10.0, -6.0 / 20));
    // Only slot 1 changes the level: 0.5 * 0.501 is about 0.251. Had slot 4 accepted its +12 dB
    // twice, the result would be almost 16 times larger.
    EXPECT_FLOAT_EQ(chain.left[0], 0.5f * half);

    const auto meters = chain.takeSlotMeters();
    ASSERT_EQ(meters.size(), 6u);
    ASSERT_TRUE(meters[0]);
    // The RMS averages power over both blocks, sqrt((1 + 0.25) / 2), about 0.791, whereas
    // averaging the two levels would give 0.75. The peak is the larger of the two blocks, 1.0, and
    // a sample of exactly 1.0 already counts as clipped.
    const float rms = std::sqrt((1.0f + 0.25f) / 2);
    EXPECT_EQ(*meters[0], (EffectChain::SlotMeter{1.0f, rms, 1.0f, rms, true, true}));
    ASSERT_TRUE(meters[1]);
    EXPECT_FLOAT_EQ(meters[1]->outputPeak, half);
    EXPECT_FALSE(meters[1]->outputClipped);
    EXPECT_NEAR(meters[1]->outputRMS, rms * half, 1e-6);
    EXPECT_FALSE(meters[2]); // missing
    EXPECT_FALSE(meters[3]); // bypassed
    EXPECT_FALSE(meters[4]); // fifth slot: rendered, never metered
    EXPECT_FALSE(meters[5]);
    for (const auto &meter : chain.takeSlotMeters())
        EXPECT_FALSE(meter);
}

TEST_F(EffectChainHostTest, BypassLatencyAndInvalidOutput)
{
    // The delay comes first and the plug-in with invalid output second, so each can be bypassed
    // alone to see the other's effect.
    auto chain = make({insert(kLatency), insert(kNaN)});
    EXPECT_EQ(chain->latencyFrames(), 512);
    // Latency follows the bypass state at once, without a render in between, and a bypassed slot
    // adds nothing to the sum.
    chain->setBypassed(0, true);
    EXPECT_EQ(chain->latencyFrames(), 0);
    chain->setBypassed(64, true); // beyond the mask: nothing
    EXPECT_FALSE(chain->isBypassed(64));

    renderConstant(*chain, 0.5f);
    // Invalid samples come out as 0.0 and the render still returns true, so this flag is how a
    // caller learns of them. Their neighbours, such as left[8], keep their value.
    EXPECT_TRUE(chain->lastRenderHadInvalidSamples);
    EXPECT_EQ(chain->left[7], 0.0f);
    EXPECT_EQ(chain->right[107], 0.0f);
    EXPECT_EQ(chain->left[8], 0.5f); // the delay is bypassed
    chain->setBypassed(1, true);
    // The flag describes the latest render alone: one block without invalid samples sets it back.
    renderConstant(*chain, 0.5f);
    EXPECT_FALSE(chain->lastRenderHadInvalidSamples);
    EXPECT_EQ(chain->left[7], 0.5f);

    // A reset clears the delay's history: silence in, silence out.
    chain->setBypassed(0, false);
    // Slot 1 remains bypassed from above, so the delay alone shapes these blocks.
    renderConstant(*chain, 0.5f);
    chain->reset();
    renderConstant(*chain, 0.0f);
    EXPECT_TRUE(std::all_of(chain->left.begin(), chain->left.begin() + kFrames,
                            [](float x) { return x == 0; }));
}

TEST_F(EffectChainHostTest, PluginsTheHostCannotServeAreMissing)
{
    SampleEffect fromMac; // Audio Unit codes, no URI
    fromMac.type = 1;
    // Five of these URIs and the entry without one can't be served. The usable gain sits in the
    // middle, with missing slots on both sides of it.
    const std::vector<SampleEffect> effects = {insert("urn:quillo:test:absent"),
                                               insert("urn:quillo:test:fixed-blocks"),
                                               insert(kGain),
                                               insert("urn:quillo:test:power-of-two"),
                                               insert("urn:quillo:test:worker"),
                                               insert("urn:quillo:test:nominal"),
                                               fromMac};
    auto made = EffectChain::make(effects, 48000, kFrames);
    std::vector<SampleEffect> expected = effects;
    // What remains is the missing list in chain order. It holds whole SampleEffect values, so a
    // caller still has the name and type of what failed.
    expected.erase(expected.begin() + 2);
    EXPECT_EQ(made.missing, expected);
    ASSERT_EQ(made.chain->slots().size(), effects.size());
    EXPECT_TRUE(made.chain->slots()[2].unit);
    made.chain->setGains(2, 0, -6);
    // The first block carries the ramp to -6 dB, the second is level. The value 0.5 * 0.501 also
    // shows that missing slots pass the audio on unchanged.
    renderConstant(*made.chain, 0.5f);
    renderConstant(*made.chain, 0.5f);
    EXPECT_FLOAT_EQ(made.chain->left[0], 0.5f * static_cast<float>(std::pow(10.0, -6.0 / 20)));
    // A slot without a plug-in has no state at all, which differs from an empty one, and it
    // refuses MIDI instead of queueing it.
    EXPECT_EQ(made.chain->state(0), std::nullopt);
    EXPECT_FALSE(made.chain->sendMIDI(0, 0x7F3C90));
}

TEST_F(EffectChainHostTest, APluginThatCannotBeLoadedIsLogged)
{
    // Has to exist before the chain is made, because the messages are written while the plug-ins
    // load.
    const test::LogCapture log("quillo.samples");
    const auto made = EffectChain::make(
        {insert("urn:quillo:test:absent"), insert("urn:quillo:test:worker"), insert(kGain)}, 48000,
        kFrames);
    ASSERT_EQ(made.missing.size(), 2u);
    for (const char *uri : {"urn:quillo:test:absent", "urn:quillo:test:worker"}) {
        SCOPED_TRACE(uri);
        EXPECT_TRUE(log.has({QString::fromLatin1(uri), QStringLiteral("could not be loaded")}))
            << log.lines().join(u'\n').toStdString();
    }
    // One line for each of the two failures, so a second message about the same plug-in would fail
    // here as well.
    EXPECT_EQ(log.lines().size(), 2) << "the plug-in that loads is not logged";
}

TEST_F(EffectChainHostTest, MidiReachesTheSlotBeforeItsNextRun)
{
    auto chain = make({insert(kGain), insert(kMidi)});
    renderConstant(*chain, 0.5f);
    EXPECT_EQ(chain->left[0], 0.0f);            // no note yet
    EXPECT_FALSE(chain->sendMIDI(0, 0x7F3C90)); // the gain takes no MIDI
    EXPECT_FALSE(chain->sendMIDI(5, 0x7F3C90));
    // The chain owns the plug-in. The reference is good only while the chain lives.
    Lv2Plugin &sink = *chain->slots()[1].unit;
    EXPECT_TRUE(sink.acceptsMIDI());

    struct Case {
        std::uint32_t message;
        float level;
    };
    // A message packs its MIDI bytes from the low end: 0x7F3C90 is status 0x90 (note on), note
    // 0x3C, velocity 0x7F. 0x403C91 plays on the next channel at 64/127, 0x003C80 is a note off,
    // and 0x003C90, a note on with velocity 0, silences as well. In 0x20FF90 the note byte exceeds
    // MIDI's seven bits, but its velocity of 32 still arrives.
    for (const Case &c : {Case{0x7F3C90, 1.0f}, Case{0x403C91, 64.0f / 127}, Case{0x003C80, 0.0f},
                          Case{0x20FF90, 32.0f / 127}, Case{0x003C90, 0.0f}}) {
        ASSERT_TRUE(chain->sendMIDI(1, c.message));
        // The first sample is checked, so a message queued before a render has to act at the start
        // of that block, not one block later.
        renderConstant(*chain, 0.5f);
        EXPECT_FLOAT_EQ(chain->left[0], 0.5f * c.level) << std::hex << c.message;
        EXPECT_FLOAT_EQ(sink.control(5), c.level);
    }
    // A bypassed slot keeps its messages for when it runs again.
    chain->setBypassed(1, true);
    // The last case above left the sink at level 0. The 0.5 at the end can therefore only come
    // from this note, kept through the bypassed block.
    ASSERT_TRUE(chain->sendMIDI(1, 0x7F3C90));
    renderConstant(*chain, 0.5f);
    chain->setBypassed(1, false);
    renderConstant(*chain, 0.5f);
    EXPECT_FLOAT_EQ(chain->left[0], 0.5f);
}

TEST_F(EffectChainHostTest, EditsThroughTheSlotHandle)
{
    auto chain = make({insert(kGain), insert(kState)});
    EXPECT_FALSE(chain->takeEdited());
    // A direct handle to the plug-in, as an editor would use. The chain isn't told of the calls
    // made through it, but takeEdited reports them.
    Lv2Plugin &gain = *chain->slots()[0].unit;
    ASSERT_EQ(gain.controlPorts().size(), 1u);
    const Lv2ControlPort &port = gain.controlPorts()[0];
    EXPECT_EQ(port.symbol, "gain");
    EXPECT_EQ(port.maximum, 4.0f);
    EXPECT_FALSE(gain.setControl(0, 2)); // an audio port
    EXPECT_TRUE(gain.setControl(port.index, 2));
    // The new value can be read back before any render has run.
    EXPECT_EQ(gain.control(port.index), 2.0f);
    EXPECT_TRUE(chain->takeEdited());
    EXPECT_FALSE(chain->takeEdited());
    // A port value applies in full from the first sample, 0.25 * 2 = 0.5, unlike setGains with its
    // ramp.
    renderConstant(*chain, 0.25f);
    EXPECT_EQ(chain->left[0], 0.5f);
    // The same value written again is still an edit; a state that changes a port value is one.
    EXPECT_TRUE(gain.setControl(port.index, 2));
    EXPECT_TRUE(chain->takeEdited());
    // Saved while the gain is 2. The move to 3 that follows gives the restore something to change,
    // and its own edit is taken first so that the next takeEdited speaks for setState alone.
    const std::string saved = text(chain->state(0));
    ASSERT_TRUE(gain.setControl(port.index, 3));
    ASSERT_TRUE(chain->takeEdited());
    EXPECT_TRUE(chain->setState(bytes(saved), 0));
    EXPECT_TRUE(chain->takeEdited());
    EXPECT_EQ(gain.control(port.index), 2.0f);
}

// The state plug-in keeps a factor of its own beside its trim port.
std::string withFactor(const std::string &state, const char *value)
{
    // Swaps the text between the first pair of quotes after the factor's key and leaves everything
    // else as it was, so the result differs from the input in that one value.
    std::string result = state;
    const auto key = result.find("urn:quillo:test:state#factor");
    const auto quote = result.find('"', key);
    const auto end = result.find('"', quote + 1);
    // One check covers the three searches, since a find that starts at npos finds nothing. It must
    // come before the replace, which computes with these positions.
    if (key == std::string::npos || quote == std::string::npos || end == std::string::npos) {
        ADD_FAILURE() << state;
        return state;
    }
    result.replace(quote + 1, end - quote - 1, value);
    return result;
}

TEST_F(EffectChainHostTest, StatesRestoreHeldOrLive)
{
    // liveWhole says whether a restore without the third argument applies the entire state or just
    // the port values.
    struct Case {
        std::string uri;
        bool liveWhole;
    };
    for (const Case &c : {Case{kState, false}, Case{kSafeState, true}}) {
        SCOPED_TRACE(c.uri);
        auto chain = make({insert(c.uri)});
        const std::string defaults = text(chain->state(0));
        EXPECT_EQ(text(chain->state(0)), defaults); // same state, same bytes
        // The slot keeps the plug-in's own initial state as text. It is what the fallbacks further
        // down return to.
        ASSERT_EQ(*chain->slots()[0].defaults, defaults);
        const std::string half = withFactor(defaults, "0.5");
        // Guards the rest of the test: if the edit had changed nothing, the comparisons below
        // would prove nothing.
        ASSERT_NE(half, defaults);

        // Live: the trim arrives through the ring; the factor only when restoring is safe.
        Lv2Plugin &unit = *chain->slots()[0].unit;
        // Port 4 is the trim. It moves to 2 so that trim and factor can be told apart by ear level
        // alone.
        ASSERT_TRUE(unit.setControl(4, 2));
        std::string trimmed = withFactor(text(chain->state(0)), "0.5");
        // The return value tells whether the whole state was taken. With input 0.25, trim 2 and
        // factor 0.5 give 0.25. If the factor stays at its initial 1, the trim alone gives 0.5.
        EXPECT_EQ(chain->setState(bytes(trimmed), 0), c.liveWhole);
        renderConstant(*chain, 0.25f);
        EXPECT_FLOAT_EQ(chain->left[0], c.liveWhole ? 0.25f : 0.5f);
        // With the third argument true both plug-ins take the complete state. No render runs at
        // the same time here.
        EXPECT_TRUE(chain->setState(bytes(trimmed), 0, true));
        renderConstant(*chain, 0.25f);
        EXPECT_FLOAT_EQ(chain->left[0], 0.25f);
        EXPECT_EQ(text(chain->state(0)), trimmed);

        // No state, or one that does not parse: the defaults.
        for (const auto &fallback :
             {std::optional<std::vector<std::uint8_t>>(), std::optional(bytes("not a state"))}) {
            // Moves the plug-in away from its defaults first, otherwise a fallback that did
            // nothing would pass. An unreadable state counts as a successful return to the
            // defaults, not as a failure.
            ASSERT_TRUE(chain->setState(bytes(trimmed), 0, true));
            EXPECT_TRUE(chain->setState(fallback, 0, true));
            EXPECT_EQ(text(chain->state(0)), defaults);
        }

        // A saved state is the chain's from the start.
        SampleEffect saved = insert(c.uri);
        saved.state = bytes(half);
        auto restored = make({saved});
        // currentStates gives back the very bytes that were passed in. The slot's defaults still
        // describe the plug-in before that state, and loading it isn't reported as an edit, though
        // setState on a running chain is.
        EXPECT_EQ(restored->currentStates(), std::vector{std::optional(bytes(half))});
        EXPECT_EQ(*restored->slots()[0].defaults, defaults);
        EXPECT_FALSE(restored->takeEdited());
        // The trim is at its initial 1 here, so 0.25 * 1 * 0.5 gives 0.125.
        renderConstant(*restored, 0.25f);
        EXPECT_FLOAT_EQ(restored->left[0], 0.125f);
    }
}

TEST_F(EffectChainHostTest, OwnerControlsWhileRendering)
{
    auto chain = make({insert(kGain), insert(kMidi), insert(kLatency)});
    std::atomic<bool> done{false};
    // Only this thread touches the sample buffers and calls render; the test's own thread uses
    // just the control calls. 4000 blocks are about 21 s of audio. No ASSERT may leave the test
    // before the join, because destroying a joinable std::thread ends the process.
    std::thread render([&] {
        for (int block = 0; block < 4000; ++block) {
            std::fill_n(chain->left.begin(), kFrames, 0.5f);
            std::fill_n(chain->right.begin(), kFrames, 0.5f);
            chain->render(kFrames);
        }
        done = true;
    });
    Lv2Plugin &gain = *chain->slots()[0].unit;
    double sampled = 0;
    for (int i = 0; !done; ++i) {
        // The moduli differ, so the combinations of gain, bypass and port value keep changing:
        // slot 0 or 1 gets 0 to -11 dB in and 0 to 6 dB out.
        chain->setGains(i % 2, -(i % 12), i % 7);
        chain->setBypassed(2, i % 3 == 0);
        // Alternates between status 0x90, note on, and 0xA0, key pressure.
        chain->sendMIDI(1, 0x7F3C90 + (i % 2) * 0x10);
        gain.setControl(4, static_cast<float>(i % 4));
        for (const auto &meter : chain->takeSlotMeters())
            sampled += meter ? meter->inputRMS : 0;
        chain->takeEdited();
        chain->latencyFrames();
    }
    // The units may be shut down only after the last render has returned, so the join comes first.
    render.join();
    EXPECT_GT(sampled, 0);
    chain->uninitializeUnits();
}

TEST_F(EffectChainHostTest, RenderWithMidiAndControlsAllocatesNothing)
{
    auto chain = make({insert(kGain), insert(kMidi), insert(kState)});
    Lv2Plugin &gain = *chain->slots()[0].unit;
    // Starts counting once the chain is built, since loading plug-ins may allocate. The sending of
    // MIDI, ports and gains is counted along with the render.
    const test::AllocationCounter counter;
    for (int block = 0; block < 50; ++block) {
        chain->sendMIDI(1, 0x7F3C90);
        gain.setControl(4, 0.5f);
        chain->setGains(0, -1, -2);
        renderConstant(*chain, 0.5f);
    }
    EXPECT_EQ(counter.count(), 0);
}

struct Decoded {
    int channels = 0;
    std::vector<float> samples;
};

Decoded decode(const QString &path)
{
    // libsndfile expects the format field to be zero when it opens a file for reading.
    SF_INFO info{};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    Decoded d;
    EXPECT_NE(file, nullptr) << path.toStdString();
    // The failed check above doesn't stop the function, so this return keeps the null handle away
    // from the reads.
    if (!file)
        return d;
    d.channels = info.channels;
    // Sized in samples, frames times channels, whereas sf_readf_float below counts in frames.
    d.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file, d.samples.data(), info.frames);
    sf_close(file);
    return d;
}

// Runs `samples` (interleaved stereo) through a chain of one Overdrive in 4096-frame blocks.
std::vector<float> throughChain(EffectChain &chain, const std::vector<float> &samples)
{
    std::vector<float> out(samples.size());
    const std::size_t frames = samples.size() / 2;
    for (std::size_t first = 0; first < frames; first += chain.maximumFrames()) {
        // The last block may be short: 10000 frames at a maximum of 4096 run as 4096, 4096 and
        // 1808. The plug-ins keep their history between blocks and between calls, so comparable
        // runs need a fresh chain.
        const std::size_t n = std::min(chain.maximumFrames(), frames - first);
        for (std::size_t i = 0; i < n; ++i) {
            chain.left[i] = samples[2 * (first + i)];
            chain.right[i] = samples[2 * (first + i) + 1];
        }
        EXPECT_TRUE(chain.render(static_cast<std::int64_t>(n)));
        for (std::size_t i = 0; i < n; ++i) {
            out[2 * (first + i)] = chain.left[i];
            out[2 * (first + i) + 1] = chain.right[i];
        }
    }
    return out;
}

TEST_F(EffectChainHostTest, OverdriveMatchesLv2ApplyAndKeepsItsState)
{
    const QString lv2apply = test::findProgram(QStringLiteral("lv2apply"));
    auto made = EffectChain::make({insert(kOverdrive)}, 48000, 4096);
    if (!made.missing.empty() || lv2apply.isEmpty())
        GTEST_SKIP() << "mda-lv2 or lilv-utils is not installed";
    EffectChain &chain = *made.chain;
    Lv2Plugin &unit = *chain.slots()[0].unit;
    // Looks ports up by symbol, since index numbers are the plug-in's own affair. The fallback is
    // 0u because all returns of a lambda must deduce the same type.
    const auto portOf = [&](const std::string &symbol) {
        for (const Lv2ControlPort &port : unit.controlPorts())
            if (port.symbol == symbol)
                return port.index;
        ADD_FAILURE() << symbol;
        return 0u;
    };
    ASSERT_TRUE(unit.setControl(portOf("drive"), 0.7f));
    ASSERT_TRUE(unit.setControl(portOf("muffle"), 0.3f));

    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.wav"));
    const QString out = dir.filePath(QStringLiteral("out.wav"));
    const std::vector<float> tone = test::toneFrames(2, 48000, 10000);
    // Float samples keep the WAV files from adding rounding that would swamp the 1e-6 tolerance.
    ASSERT_TRUE(test::writeSoundFile(in, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2, tone));
    const auto result = ProcessRunner::shared().run(
        lv2apply,
        {QStringLiteral("-i"), in, QStringLiteral("-o"), out, QStringLiteral("-c"),
         QStringLiteral("drive"), QStringLiteral("0.7"), QStringLiteral("-c"),
         QStringLiteral("muffle"), QStringLiteral("0.3"), QString::fromStdString(kOverdrive)});
    ASSERT_EQ(result.status, 0) << result.output.toStdString();
    const Decoded reference = decode(out);
    ASSERT_EQ(reference.channels, 2);
    ASSERT_EQ(reference.samples.size(), tone.size());
    const std::vector<float> ours = throughChain(chain, tone);
    // Equal input and output would mean that the plug-in did nothing, and then a match with the
    // reference would say little.
    EXPECT_NE(ours, tone);
    for (std::size_t i = 0; i < ours.size(); ++i)
        ASSERT_NEAR(ours[i], reference.samples[i], 1e-6f) << i;

    // Saved twice: the same bytes; restored into a fresh chain: the same sound.
    const auto saved = chain.state(0);
    ASSERT_TRUE(saved);
    EXPECT_EQ(chain.state(0), saved);
    SampleEffect restored = insert(kOverdrive);
    restored.state = saved;
    // The first chain has already played the tone, so its history is not that of a new one. A
    // second chain with the saved state starts as the first did, which allows an exact comparison.
    auto fresh = EffectChain::make({restored}, 48000, 4096);
    ASSERT_TRUE(fresh.missing.empty());
    EXPECT_EQ(fresh.chain->state(0), saved);
    EXPECT_EQ(throughChain(*fresh.chain, tone), ours);
}

} // namespace
} // namespace quillo::effect_chain
