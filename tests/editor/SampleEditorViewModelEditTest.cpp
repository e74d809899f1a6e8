/*
 * Exercises editing through the whole view model: gestures, undo and redo, normalisation, the
 * slice selection and control resets. Each change is applied to the recipe, normalised, and
 * compared with what was there before; only a real difference adds an undo step and reaches the
 * transport. An open gesture gathers its changes into one step, though each is still handed to the
 * transport as it happens. The recording transport's log and the undo count are how the tests see
 * this.
 */
#include "editor/SampleEditorViewModel.h"

#include "EditorFixture.h"
#include <gtest/gtest.h>

namespace quillo::test {
namespace {

using Model = SampleEditorViewModel;
using Control = Model::ResettableControl;
using Kind = Control::Kind;

// A loaded 10 s mono file on the recording transport.
class SampleEditorViewModelEditTest : public EditorFixture
{
protected:
    void SetUp() override
    {
        model = makeModel(writeTone(QStringLiteral("ten.wav"), 10.0), options(false, true));
        load(*model);
        ASSERT_TRUE(model->loader().metadata());
        // Forgets what loading handed to the transport, so later counts start with the test's own
        // changes.
        log->processings.clear();
    }

    std::unique_ptr<Model> model;
};

// The two kinds of gesture overlap here: the view gesture ends first, and the shared bracket stays
// open until the MIDI gesture ends too.
TEST_F(SampleEditorViewModelEditTest, OverlappingPointerAndMIDIGesturesAreOneUndoStepAndBracket)
{
    const SampleProcessing before = model->processing();
    model->beginViewGesture();
    for (int i = 1; i <= 10; ++i)
        model->trim().setFadeIn(0.01 * i);
    model->beginMIDIGesture();
    model->beginViewGesture(); // a repeated begin changes nothing
    for (int i = 1; i <= 10; ++i)
        model->dynamics().setGainDB(i);
    // One end closes the view gesture although it was begun twice, since begins of the same kind
    // are not counted.
    model->endViewGesture();
    // Made under the MIDI gesture alone, and still part of the same undo step. The value differs
    // from the earlier 10 dB, so it counts as a change.
    model->dynamics().setGainDB(12);
    EXPECT_TRUE(log->endGestures.empty()) << "the MIDI gesture still runs";
    model->endMIDIGesture();
    // An end with no gesture open must do nothing; a second entry in endGestures would fail the
    // size check below.
    model->endMIDIGesture();

    EXPECT_EQ(log->beginGestures, 1);
    ASSERT_EQ(log->endGestures.size(), 1u);
    EXPECT_EQ(log->endGestures[0], model->processing());
    // Ten fade values, ten gains and the final 12 dB make 21, each different from the value before
    // it.
    EXPECT_EQ(log->processings.size(), 21u) << "every change reaches the transport";
    EXPECT_EQ(model->undoCount(), 1u);
    ASSERT_TRUE(model->undo());
    EXPECT_EQ(model->processing(), before);
    EXPECT_FALSE(model->undo());

    // After the gesture each change is a step of its own again.
    model->dynamics().setGainDB(1);
    // A different value from the previous line, as the same gain again would add no step.
    model->dynamics().setGainDB(2);
    EXPECT_EQ(model->undoCount(), 2u);
}

TEST_F(SampleEditorViewModelEditTest, UndoKeepsTheNewestHundredStepsAndNewChangesEmptyRedo)
{
    // Each pass sets a new fade length, so 101 steps are recorded and one more than the limit has
    // to go.
    for (int i = 1; i <= 101; ++i)
        model->trim().setFadeIn(0.01 * i);
    EXPECT_EQ(model->undoCount(), 100u);
    while (model->undo()) {
    }
    // The dropped step held the way from the unedited recipe to 0.01. Undoing the hundred that
    // remain therefore stops at 0.01 and not at 0.
    EXPECT_DOUBLE_EQ(model->processing().fadeIn, 0.01) << "the oldest step was dropped";
    EXPECT_EQ(model->redoCount(), 100u);
    ASSERT_TRUE(model->redo());
    EXPECT_DOUBLE_EQ(model->processing().fadeIn, 0.02);
    // A new edit after undoing starts another branch, so the 99 steps still waiting for redo are
    // thrown away.
    model->dynamics().setGainDB(3);
    EXPECT_EQ(model->redoCount(), 0u);
    EXPECT_FALSE(model->redo());
}

TEST_F(SampleEditorViewModelEditTest, ChangesAreNormalisedAndNoOpsLeaveNoTrace)
{
    struct Case {
        const char *name;
        std::function<void(SampleProcessing &)> change;
        std::function<void(const SampleProcessing &)> check;
    };
    // The loaded trim is 0 to 10 s. Fade in is fitted first and fade out gets the remainder: with
    // a 3 s trim and two fades of 2 s, fade in keeps 2 and fade out is cut to 1.
    const Case cases[] = {
        {"fades fit a shortened trim, fade out gives way first",
         [](SampleProcessing &p) {
             p.fadeIn = 2, p.fadeOut = 2, p.trim = {0, 3};
         },
         [](const SampleProcessing &p) {
             EXPECT_DOUBLE_EQ(p.fadeIn, 2);
             EXPECT_DOUBLE_EQ(p.fadeOut, 1);
         }},
        {"fade in longer than the trim", [](SampleProcessing &p) { p.fadeIn = 20, p.fadeOut = 1; },
         [](const SampleProcessing &p) {
             // Fade in is cut from 20 to the full 10 s, which leaves nothing for fade out.
             EXPECT_DOUBLE_EQ(p.fadeIn, 10);
             EXPECT_DOUBLE_EQ(p.fadeOut, 0);
         }},
        {"a loop region of 0.5 ms is removed",
         [](SampleProcessing &p) {
             p.loopRegion = SampleLoopRegion{1, 1.0005};
         },
         [](const SampleProcessing &p) { EXPECT_FALSE(p.loopRegion); }},
        {"looping the whole sample removes the region",
         [](SampleProcessing &p) {
             p.loopRegion = SampleLoopRegion{1, 2}, p.loopWholeSample = true;
         },
         [](const SampleProcessing &p) { EXPECT_FALSE(p.loopRegion); }},
        {"a region is cut to the trim and starts at 0 or later",
         [](SampleProcessing &p) {
             p.loopRegion = SampleLoopRegion{-1, 30};
         },
         [](const SampleProcessing &p) {
             EXPECT_EQ(p.loopRegion, (SampleLoopRegion{0, 10}));
         }},
        {"slice fades fit their regions",
         [](SampleProcessing &p) {
             // The slices are listed out of time order on purpose. A slice ends at the next
             // position in time, not at the next entry: the one at 2 ends at 6, the one at 6 ends
             // with the trim. The list keeps its given order, so index 0 is still the later slice.
             SampleSlice late{6, 0, false, false, 9, 9, 0, 0};
             SampleSlice early{2, 0, false, false, 3, 3, 0, 0};
             p.slices = {late, early};
         },
         [](const SampleProcessing &p) {
             ASSERT_EQ(p.slices.size(), 2u);
             EXPECT_DOUBLE_EQ(p.slices[0].fadeIn, 4); // 6 … 10
             EXPECT_DOUBLE_EQ(p.slices[0].fadeOut, 0);
             EXPECT_DOUBLE_EQ(p.slices[1].fadeIn, 3); // 2 … 6
             EXPECT_DOUBLE_EQ(p.slices[1].fadeOut, 1);
         }},
    };
    const SampleProcessing start = model->processing();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the loaded recipe back, so no case inherits the trim, loop or slices of the one
        // before.
        model->mutateProcessing([&](SampleProcessing &p) { p = start; });
        model->mutateProcessing(c.change);
        c.check(model->processing());
    }

    const std::size_t steps = model->undoCount();
    // Read after the cases, which add steps and transport updates of their own.
    const std::size_t handed = log->processings.size();
    model->mutateProcessing([](SampleProcessing &p) { p.fadeIn = p.fadeIn + 0.0; });
    model->mutateProcessing([](SampleProcessing &p) {
        // At 0.2 ms the region is too short and is removed again. The recipe had no region before,
        // so the result equals the old recipe and nothing is recorded.
        p.loopRegion = SampleLoopRegion{3, 3.0002};
    });
    EXPECT_EQ(model->undoCount(), steps);
    EXPECT_EQ(log->processings.size(), handed) << "a change that normalises away is no change";
}

TEST_F(SampleEditorViewModelEditTest, TheSelectionFollowsDeletedSlices)
{
    model->mutateProcessing([](SampleProcessing &p) {
        p.slices = {SampleSlice{0}, SampleSlice{2}, SampleSlice{4}};
    });
    // Index 2 is the last of three slices. After the pop only 0 and 1 exist, so the selection
    // moves to 1; after the clear it is empty.
    model->selection().setSelectedSlice(2);
    model->mutateProcessing([](SampleProcessing &p) { p.slices.pop_back(); });
    EXPECT_EQ(model->selection().selectedSlice(), std::optional<int>(1));
    model->mutateProcessing([](SampleProcessing &p) { p.slices.clear(); });
    EXPECT_EQ(model->selection().selectedSlice(), std::nullopt);

    model->mutateProcessing([](SampleProcessing &p) { p.slices = {SampleSlice{0}}; });
    model->selection().setPage(Model::EditorPage::slice);
    model->selection().setSelectedSlice(0);
    model->selection().setPage(Model::EditorPage::fx);
    EXPECT_EQ(model->selection().selectedSlice(), std::nullopt) << "leaving the slice page";
}

TEST_F(SampleEditorViewModelEditTest, EveryControlResetsToItsDefaultAsOneUndoableChange)
{
    // Most values are moved off their defaults so that a reset shows. The attack is an exception:
    // 30 ms is what the bus style resets to, so resetting it changes nothing, while resetting the
    // style takes the attack along to 10 ms.
    CompressorSettings busy;
    busy.thresholdDB = -30, busy.ratio = 8, busy.attackMS = 30, busy.releaseMS = 400;
    busy.kneeDB = 2, busy.makeupDB = 3, busy.style = CompressorStyle::bus, busy.holdMS = 5;
    busy.sidechainHPFHz = 100, busy.mix = 0.5, busy.busRelease = CompressorBusRelease::ms300;
    TapeSettings tape;
    tape.driveDB = 12, tape.tone = 0.5, tape.mix = 0.5, tape.speed = TapeSpeed::ips30;
    tape.biasDB = 2, tape.mode = TapeMode::lofi, tape.wowFlutter = 0.5, tape.hiss = 0.5;
    tape.dropouts = 0.5;
    SampleEffect effect;
    effect.inputGainDB = 3, effect.outputGainDB = -3;
    SampleSlice slice{1, 6, true, true, 0.5, 0.5, 0.5, -0.5};

    SampleProcessing edited = model->processing();
    // Slice positions count from the trim start. The slice at 1 inside a trim starting at 2 lies
    // at 3 s in the file, so resetting the start to 0 must move its position to 3 to keep it on
    // the same audio.
    edited.trim = {2, 7}, edited.fadeIn = 1, edited.fadeOut = 1, edited.fadeInCurve = 0.5;
    edited.fadeOutCurve = -0.5, edited.inputGainDB = 4, edited.gainDB = 5;
    edited.normalize = true, edited.reverse = false, edited.loopWholeSample = true;
    edited.limit = true, edited.limiterCeilingDB = -3, edited.limiterReleaseMS = 50;
    edited.limiterAutoRelease = true, edited.limiterStyle = LimiterStyle::loud;
    edited.compressor = busy, edited.tape = tape, edited.slices = {slice};
    edited.effects = {effect};

    using P = SampleProcessing;
    struct Case {
        Control control;
        std::function<void(P &)> expected; // applied to `edited`
    };
    // Each entry edits a copy of the full recipe into what the reset should leave. Resetting a
    // fade clears its curve too, and resetting the limiter release also clears the automatic
    // release. Entries with an empty body expect the recipe to stay as it is.
    const Case cases[] = {
        {{Kind::sliceGain, 0}, [](P &p) { p.slices[0].gainDB = 0; }},
        {{Kind::sliceFadeIn, 0}, [](P &p) { p.slices[0].fadeIn = 0, p.slices[0].fadeInCurve = 0; }},
        {{Kind::sliceFadeOut, 0},
         [](P &p) { p.slices[0].fadeOut = 0, p.slices[0].fadeOutCurve = 0; }},
        {{Kind::sliceFadeInCurve, 0}, [](P &p) { p.slices[0].fadeInCurve = 0; }},
        {{Kind::sliceFadeOutCurve, 0}, [](P &p) { p.slices[0].fadeOutCurve = 0; }},
        {{Kind::sliceReverse, 0}, [](P &p) { p.slices[0].reverse = false; }},
        {{Kind::sliceNormalize, 0}, [](P &p) { p.slices[0].normalize = false; }},
        {{Kind::slice, 0}, [](P &p) { p.slices[0] = SampleSlice{1}; }},
        {{Kind::fxIn, 0}, [](P &p) { p.effects[0].inputGainDB = 0; }},
        {{Kind::fxOut, 0}, [](P &p) { p.effects[0].outputGainDB = 0; }},
        {{Kind::gain}, [](P &p) { p.gainDB = 0; }},
        {{Kind::inputGain}, [](P &p) { p.inputGainDB.reset(); }},
        {{Kind::limiterCeiling}, [](P &p) { p.limiterCeilingDB.reset(); }},
        {{Kind::limiterRelease},
         [](P &p) { p.limiterReleaseMS.reset(), p.limiterAutoRelease.reset(); }},
        {{Kind::compressorThreshold}, [](P &p) { p.compressor->thresholdDB = -18; }},
        {{Kind::compressorRatio}, [](P &p) { p.compressor->ratio = 4; }},
        {{Kind::compressorAttack}, [](P &p) { p.compressor->attackMS = 30; }}, // bus style
        {{Kind::compressorRelease}, [](P &p) { p.compressor->releaseMS = 120; }},
        {{Kind::compressorKnee}, [](P &p) { p.compressor->kneeDB = 6; }},
        {{Kind::compressorMakeup}, [](P &p) { p.compressor->makeupDB.reset(); }},
        {{Kind::compressorStyle},
         [](P &p) { p.compressor->style.reset(), p.compressor->attackMS = 10; }},
        {{Kind::compressorBusRelease}, [](P &p) { p.compressor->busRelease.reset(); }},
        {{Kind::compressorHold}, [](P &p) { p.compressor->holdMS.reset(); }},
        {{Kind::compressorSidechainHPF}, [](P &p) { p.compressor->sidechainHPFHz.reset(); }},
        {{Kind::compressorMix}, [](P &p) { p.compressor->mix.reset(); }},
        {{Kind::tapeDrive}, [](P &p) { p.tape->driveDB = 6; }},
        {{Kind::tapeBias}, [](P &p) { p.tape->biasDB.reset(); }},
        {{Kind::tapeTone}, [](P &p) { p.tape->tone = 0; }},
        {{Kind::tapeMix}, [](P &p) { p.tape->mix = 1; }},
        {{Kind::tapeSpeed}, [](P &p) { p.tape->speed.reset(); }},
        {{Kind::tapeMode}, [](P &p) { p.tape->mode.reset(); }},
        {{Kind::tapeWowFlutter}, [](P &p) { p.tape->wowFlutter.reset(); }},
        {{Kind::tapeHiss}, [](P &p) { p.tape->hiss.reset(); }},
        {{Kind::tapeDropouts}, [](P &p) { p.tape->dropouts.reset(); }},
        {{Kind::limiterStyle}, [](P &p) { p.limiterStyle.reset(); }},
        {{Kind::trimStart}, [](P &p) { p.trim.lower = 0, p.slices[0].position = 3; }},
        {{Kind::trimEnd}, [](P &p) { p.trim.upper = 10; }},
        {{Kind::fadeIn}, [](P &p) { p.fadeIn = 0, p.fadeInCurve = 0; }},
        {{Kind::fadeOut}, [](P &p) { p.fadeOut = 0, p.fadeOutCurve = 0; }},
        {{Kind::normalize}, [](P &p) { p.normalize = false; }},
        {{Kind::reverse}, [](P &) {}},
        {{Kind::zoom}, [](P &) {}},
        {{Kind::loop}, [](P &p) { p.loopWholeSample = false; }},
        {{Kind::limit}, [](P &p) { p.limit = false; }},
        {{Kind::fadeInCurve}, [](P &p) { p.fadeInCurve = 0; }},
        {{Kind::fadeOutCurve}, [](P &p) { p.fadeOutCurve = 0; }},
    };
    // A case adds at most two undo steps, one to restore the edited recipe and one for the reset.
    // That is 92 at most, under the limit of 100 at which the count would stop rising and the step
    // check would fail.
    ASSERT_EQ(std::size(cases), 46u) << "every control";
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.control.kind));
        model->mutateProcessing([&](P &p) { p = edited; });
        model->setRenderError(QStringLiteral("OLD"));
        // Taken after the edited recipe is in place, so that only the reset itself is measured.
        const std::size_t steps = model->undoCount();
        model->reset(c.control);
        P expected = edited;
        c.expected(expected);
        // The model stores normalised recipes, so the expected one has to pass through the same
        // rules before comparing.
        EXPECT_EQ(model->processing(), Model::normalized(expected));
        EXPECT_EQ(model->undoCount(), steps + (expected == edited ? 0 : 1));
        // Leans on the order of the enumerators: those up to slice are the slice controls. Of
        // these, the four for fades and fade curves leave the error standing, as do the kinds
        // after slice.
        const bool clearsError =
            c.control.kind <= Kind::slice && c.control.kind != Kind::sliceFadeIn &&
            c.control.kind != Kind::sliceFadeOut && c.control.kind != Kind::sliceFadeInCurve &&
            c.control.kind != Kind::sliceFadeOutCurve;
        EXPECT_EQ(model->renderError().has_value(), !clearsError) << "slice resets clear the error";
        // An index outside the recipe does nothing.
        if (c.control.kind <= Kind::fxOut) {
            // Kinds up to fxOut carry an index. The recipe has one slice and one effect, so 5 and
            // -1 both miss.
            const P now = model->processing();
            model->reset({c.control.kind, 5});
            model->reset({c.control.kind, -1});
            EXPECT_EQ(model->processing(), now);
        }
    }

    // Reversed, the displayed start is the source end.
    model->mutateProcessing([&](P &p) { p = edited, p.reverse = true, p.slices.clear(); });
    // From a trim of 2 to 7 this moves the upper bound to 10 and keeps the lower one; resetting
    // the displayed end then takes the lower bound to 0.
    model->reset({Kind::trimStart});
    EXPECT_EQ(model->processing().trim, (ClosedRange{2, 10}));
    model->reset({Kind::trimEnd});
    EXPECT_EQ(model->processing().trim, (ClosedRange{0, 10}));

    // Without the stage, its controls do nothing; a bus attack moved off its default stays.
    model->mutateProcessing([](P &p) {
        // Neither the 30 ms of the bus style nor the 10 ms of the plain one, so the style reset
        // must treat it as the user's own value.
        p.compressor->attackMS = 25;
        p.tape.reset();
    });
    model->reset({Kind::compressorStyle});
    EXPECT_DOUBLE_EQ(model->processing().compressor->attackMS, 25);
    const std::size_t steps = model->undoCount();
    model->reset({Kind::tapeDrive});
    EXPECT_EQ(model->undoCount(), steps);
}

} // namespace
} // namespace quillo::test
