/*
 * Checks how the slice markers of a sample editor model are added, moved, split, selected, played
 * and turned into recipes. Most tests follow one shape: load a generated WAV, reset the markers
 * straight in the recipe, call one editor method, then compare the recipe, the undo count or the
 * selection. Marker positions are output seconds counted from the start of the trimmed sample, so
 * trim and reverse decide which source time they mean. With snapping on, and for onsets, results
 * land later, so those tests call settle() or wait before they read the outcome.
 */
#include "core/ModelWorkers.h"
#include "editor/SampleEditorPlayback.h"
#include "editor/SampleEditorViewModel.h"
#include "platform/AudioStream.h"
#include "samples/SampleAnalyzer.h"
#include "support/Wait.h"

#include <QSignalSpy>

#include "EditorFixture.h"
#include <gtest/gtest.h>

#include <cmath>

namespace quillo::test {
namespace {

using Model = SampleEditorViewModel;
using Page = Model::EditorPage;
using namespace std::chrono_literals;

// Keeps the stored order and does not sort, so a comparison with a literal list also proves that
// the model kept its markers in order.
std::vector<double> positions(const SampleProcessing &recipe)
{
    std::vector<double> result;
    for (const SampleSlice &slice : recipe.slices)
        result.push_back(slice.position);
    return result;
}

// Leaves the other fields of the slices at their defaults, which lets tests compare whole slices
// and notice a stray gain, fade or flag.
std::vector<SampleSlice> markersAt(const std::vector<double> &at)
{
    std::vector<SampleSlice> slices;
    for (const double p : at) {
        SampleSlice slice;
        slice.position = p;
        slices.push_back(slice);
    }
    return slices;
}

// Mono silence with a 4 ms burst of 2 kHz at each of `clicks` (seconds, level).
std::vector<float> clickTrain(int rate, double seconds,
                              const std::vector<std::pair<double, float>> &clicks)
{
    std::vector<float> samples(static_cast<std::size_t>(seconds * rate), 0.0f);
    // A 250th of a second is 4 ms: 176 frames at 44100 Hz and 32 at 8000 Hz.
    const int length = rate / 250;
    for (const auto &[at, level] : clicks) {
        const auto first = static_cast<std::size_t>(std::llround(at * rate));
        // The second condition cuts off a burst that would run past the end of the buffer. Bursts
        // are assigned, not summed, so a later one overwrites an earlier one where they overlap.
        for (int i = 0; i < length && first + i < samples.size(); ++i) {
            samples[first + i] = level * static_cast<float>(std::sin(2 * M_PI * 2000.0 * i / rate));
        }
    }
    return samples;
}

// Shared base for the slice tests. It adds a quick way to get a loaded model and a way to put
// markers in place without the editing methods under test.
class SampleEditorViewModelSlicesTest : public EditorFixture
{
protected:
    // A loaded tone of `seconds` on the recording transport.
    std::unique_ptr<Model> loaded(double seconds)
    {
        // The counter gives each call its own file name, so a second model in the same test does
        // not overwrite the file of the first.
        auto model = makeModel(writeTone(QStringLiteral("tone%1.wav").arg(++m_files), seconds),
                               options(false, true));
        load(*model);
        // EXPECT rather than ASSERT, because the fatal form needs a function that returns void.
        EXPECT_TRUE(model->loader().metadata());
        return model;
    }

    // Replaces the whole marker list through the recipe and so goes around the sorting, spacing
    // and snapping of the slice methods. The caller must pass positions that are already sorted
    // and inside the trim.
    void setSlices(Model &model, const std::vector<double> &at)
    {
        model.mutateProcessing([&at](SampleProcessing &p) { p.slices = markersAt(at); });
    }

    int m_files = 0;
};

TEST_F(SampleEditorViewModelSlicesTest, MarkersAreInsertedSortedOnceEachAndNeverPastTheLimit)
{
    auto model = loaded(2.0);
    struct Case {
        const char *name;
        std::vector<double> before;
        double add;
        std::vector<double> after;
    };
    // The first marker is 0.4 ms from its neighbour and is refused, the second is 1.6 ms away and
    // is accepted. The range is half open: 0 is a valid position, while 2.0, the length of the
    // tone, is not.
    const Case cases[] = {
        {"within 1 ms of a marker", {0.5004}, 0.5, {0.5004}},
        {"2 ms away, kept sorted", {0.5004, 1.0}, 0.502, {0.5004, 0.502, 1.0}},
        {"before every marker", {1.0}, 0.25, {0.25, 1.0}},
        {"at the trim start", {}, 0, {0}},
        {"at the trim end", {}, 2.0, {}},
        {"before the trim", {}, -0.1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setSlices(*model, c.before);
        // Read after setSlices(), so that whatever the reset does to the undo history stays out of
        // the count.
        const std::size_t steps = model->undoCount();
        model->slices().addSliceMarker(c.add);
        EXPECT_EQ(positions(model->processing()), c.after);
        // A refused marker must leave no undo step, and an accepted one exactly one.
        const bool added = c.after.size() > c.before.size();
        EXPECT_EQ(model->undoCount(), steps + (added ? 1 : 0));
        if (added) {
            ASSERT_TRUE(model->selection().lastTouched());
            EXPECT_EQ(*model->selection().lastTouched(), Model::TouchPoint::marker(c.add));
        }
    }

    // 128 markers: the next one is refused with the message, a later slice edit clears it.
    std::vector<double> full;
    full.reserve(Model::kMaxSlices);
    // Fills 0 to 1.27 s in steps of 10 ms. The refused marker at 1.9 s is inside the trim and far
    // from its neighbours, so the limit is the one thing left to stop it.
    for (int i = 0; i < Model::kMaxSlices; ++i)
        full.push_back(i * 0.01);
    setSlices(*model, full);
    const SampleProcessing before = model->processing();
    model->slices().addSliceMarker(1.9);
    EXPECT_EQ(model->processing(), before);
    EXPECT_EQ(model->renderError(),
              std::optional<QString>(QStringLiteral("MAX 128 SLICE MARKERS")));
    // Any valid edit would do here; slice 3 exists and 2 dB is within the gain range, so the edit
    // succeeds and takes the message away.
    model->slices().setSliceGain(3, 2);
    EXPECT_EQ(model->renderError(), std::nullopt);
}

TEST_F(SampleEditorViewModelSlicesTest, MarkersAddedAtTheCursorLandWhereTheOutputPlaysIt)
{
    auto model = loaded(4.0);
    model->trim().setTrimRange(1.0, 3.0);
    struct Case {
        bool reverse;
        double cursor; // source seconds
        std::vector<double> expected;
    };
    // The trim is 1 to 3 s. A cursor at 1.5 s plays 0.5 s after the start when forward, and 3 −
    // 1.5 = 1.5 s after it when reversed.
    const Case cases[] = {
        {false, 1.5, {0.5}},
        {true, 1.5, {1.5}}, // trim end − t
        {false, 3.5, {}},   // outside the trim
        {true, 0.5, {}},    // outside the trim
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cursor);
        setSlices(*model, {});
        model->trim().setReverse(c.reverse);
        // Seeking succeeds outside the trim too, so the refusal in the last two cases comes from
        // adding the marker and not from the cursor.
        ASSERT_TRUE(model->seek(c.cursor));
        EXPECT_EQ(model->addSliceMarkerAtCursor(), !c.expected.empty());
        // Fatal on purpose: the loop below indexes the slices by the expected count and would read
        // past the end of a shorter list.
        ASSERT_EQ(positions(model->processing()).size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR(model->processing().slices[i].position, c.expected[i], 1e-9);
    }
}

TEST_F(SampleEditorViewModelSlicesTest, MovedMarkersStopAMillisecondShortOfTheirNeighbours)
{
    auto model = loaded(2.0);
    struct Case {
        int index;
        double to;
        std::vector<double> after;
    };
    // Marker 1 sent to 0.2 stops at 0.5 + 0.001, and marker 2 sent to 3.0 stops at 2.0 − 0.001, as
    // the trim end is exclusive. The trim start is inclusive, so marker 0 can reach 0 itself. An
    // index without a marker changes nothing.
    const Case cases[] = {
        {1, 0.2, {0.5, 0.501, 1.5}},                            // onto marker 0
        {2, 3.0, {0.5, 1.0, 1.999}},                            // past the trim end
        {0, -1.0, {0, 1.0, 1.5}},                               // before the trim start
        {1, 1.2, {0.5, 1.2, 1.5}},   {3, 1.2, {0.5, 1.0, 1.5}}, // no such marker
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        setSlices(*model, {0.5, 1.0, 1.5});
        model->slices().moveSliceMarker(c.index, c.to);
        const auto got = positions(model->processing());
        ASSERT_EQ(got.size(), c.after.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.after[i], 1e-9);
    }

    // A drag is one undo step.
    setSlices(*model, {0.5, 1.0, 1.5});
    const SampleProcessing before = model->processing();
    const std::size_t steps = model->undoCount();
    // The twenty moves between begin and end must merge into a single undo step. The last one goes
    // to 1.0 + 20 × 0.01 = 1.2, and one undo has to bring back the whole recipe from before the
    // drag, not the nineteenth move.
    model->beginViewGesture();
    for (int i = 1; i <= 20; ++i)
        model->slices().moveSliceMarker(1, 1.0 + i * 0.01);
    model->endViewGesture();
    EXPECT_NEAR(model->processing().slices[1].position, 1.2, 1e-9);
    EXPECT_EQ(model->undoCount(), steps + 1);
    ASSERT_TRUE(model->undo());
    EXPECT_EQ(model->processing(), before);
}

TEST_F(SampleEditorViewModelSlicesTest, EvenSlicingReplacesEverySliceWithinTheLimits)
{
    auto model = loaded(2.0);
    struct Case {
        int count;
        std::size_t slices;
    };
    // The count is clamped to 2 at the low end and to 128 at the high end, so 1 gives two slices
    // and 200 gives 128.
    for (const Case c : {Case{1, 2}, Case{4, 4}, Case{200, 128}}) {
        SCOPED_TRACE(c.count);
        setSlices(*model, {0.3});
        // Gives the old slice a gain and a fade that must not survive. The comparison below takes
        // in whole slices, so a setting carried over to a new one would fail it.
        model->slices().setSliceGain(0, 6);
        model->slices().setSliceFadeIn(0, 0.1, 0.3, 2.0);
        model->slices().sliceEvenly(c.count);
        const auto &slices = model->processing().slices;
        ASSERT_EQ(slices.size(), c.slices);
        for (std::size_t k = 0; k < slices.size(); ++k) {
            SampleSlice expected;
            // With 2, 4 and 128 slices of 2 s these quotients are exact in binary, which is why
            // plain equality works here without a tolerance.
            expected.position = 2.0 * static_cast<double>(k) / static_cast<double>(c.slices);
            EXPECT_EQ(slices[k], expected);
        }
    }
}

// Adds a waveform whose zero crossings are known by construction, so the place where a snapped
// marker must land can be worked out by hand.
class SnappedSlicesTest : public SampleEditorViewModelSlicesTest
{
protected:
    // 1 kHz, a square wave of 10 frames a half period: crossings at every tenth frame; trimmed
    // to 0.1 … 1.9 s, snapping to zero.
    std::unique_ptr<Model> square()
    {
        std::vector<float> samples(2000);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = (i / 10) % 2 ? -0.5f : 0.5f;
        auto model = makeModel(writeWav(QStringLiteral("square.wav"), 1000, 1, samples),
                               options(false, true));
        load(*model);
        model->snap().setSnapToZero(true);
        // Both ends, frames 100 and 1900, are multiples of ten and so lie on crossings already.
        // The trim start is also why source time is marker position plus 0.1 in these tests.
        model->trim().setTrimRange(0.1, 1.9);
        return model;
    }
};

TEST_F(SnappedSlicesTest, SnappedMarkersLandOnZeroCrossings)
{
    auto model = square();
    // Turns an output position back into a source frame and measures its distance to the nearest
    // multiple of ten. For example 0.5 becomes frame 600 and passes, while 0.503 becomes 603 and
    // fails.
    const auto onCrossing = [](double position) {
        const double frame = (position + 0.1) * 1000;
        return std::abs(frame - 10 * std::round(frame / 10)) < 1e-6;
    };

    model->slices().addSliceMarker(0.503); // source frame 603: the crossing at 600
    settle();
    ASSERT_EQ(model->processing().slices.size(), 1u);
    EXPECT_NEAR(model->processing().slices[0].position, 0.5, 1e-9);

    // 0.7168 is source frame 816.8, whose nearest crossing is 820, and 820 / 1000 − 0.1 gives
    // 0.72. The earlier marker went down to its crossing, this one goes up, so both directions are
    // covered.
    model->slices().moveSliceMarker(0, 0.7168);
    settle();
    EXPECT_NEAR(model->processing().slices[0].position, 0.72, 1e-9);

    // The second marker, for instance, falls at about 0.2571 s, which is source frame 357.1 and
    // has to be shifted.
    model->slices().sliceEvenly(7); // every 1.8 / 7 s, mostly off the crossings
    settle();
    const auto even = positions(model->processing());
    ASSERT_EQ(even.size(), 7u);
    // The first slice begins at the trim start, which is on a crossing, and must stay at exactly 0
    // so that no gap opens before it.
    EXPECT_EQ(even[0], 0);
    for (const double p : even)
        EXPECT_TRUE(onCrossing(p)) << p;
}

// A snapped edit is held back until the sample's frames have been read. These cases pin down what
// happens to such a pending edit when another edit follows before the read returns.
TEST_F(SnappedSlicesTest, SnappedMarkersWaitForTheirReadOffTheGuiThreadAndNewerEditsWin)
{
    auto model = square();
    struct Case {
        const char *name;
        std::function<void()> edits;
        std::vector<double> expected;
        bool waits = true; // nothing lands before the reads return
    };
    const Case cases[] = {
        {"an added marker", [&] { model->slices().addSliceMarker(0.503); }, {0.2, 0.5}},
        {"two added markers both land",
         [&] {
             // Two pending additions do not cancel each other. Source frames 603 and 1104 snap to
             // 600 and 1100, which gives 0.5 and 1.0.
             model->slices().addSliceMarker(0.503);
             model->slices().addSliceMarker(1.004);
         },
         {0.2, 0.5, 1.0}},
        {"a moved marker", [&] { model->slices().moveSliceMarker(0, 0.7168); }, {0.72}},
        {"a later move of the marker",
         [&] {
             // Both moves target the same marker, so the newer one wins whatever the first read
             // returns: 0.4032 is frame 503.2, which snaps to 500 and gives 0.4.
             model->slices().moveSliceMarker(0, 0.7168);
             model->slices().moveSliceMarker(0, 0.4032);
         },
         {0.4}},
        {"the marker deleted meanwhile",
         [&] {
             // Deleting takes effect at once, so this case does not wait. The read for the move
             // returns later and must not bring the marker back or touch another one.
             model->slices().moveSliceMarker(0, 0.7168);
             model->slices().deleteSlice(0);
         },
         {},
         false},
        {"the trim changed meanwhile",
         [&] {
             // The pending position was computed against the old trim, so changing the trim
             // discards the addition. The existing marker at 0.2 stays.
             model->slices().addSliceMarker(0.503);
             model->trim().setTrimRange(0.1, 1.8);
         },
         {0.2}},
        {"an even split", [&] { model->slices().sliceEvenly(2); }, {0, 0.9}},
        {"an even split, then one unsnapped",
         [&] {
             // The split into three is still pending when the unsnapped split into four lands at
             // once. The late result must not replace it, so the markers stay at multiples of 1.8
             // / 4 = 0.45 s.
             model->slices().sliceEvenly(3);
             model->snap().setSnapToZero(false);
             model->slices().sliceEvenly(4);
             // Snapping goes back on because the cases share one model.
             model->snap().setSnapToZero(true);
         },
         {0, 0.45, 0.9, 1.35},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the trim change of an earlier case, and the settle() below lets anything still
        // pending finish before the baseline is taken.
        model->trim().setTrimRange(0.1, 1.9);
        setSlices(*model, {0.2});
        settle();
        const SampleProcessing before = model->processing();
        c.edits();
        if (c.waits) {
            // Checked directly after the edit and before settle(), which is the moment at which a
            // synchronous snap would show up.
            EXPECT_EQ(model->processing().slices, before.slices)
                << "no marker moves before the file's frames are read";
        }
        settle();
        const auto landed = positions(model->processing());
        ASSERT_EQ(landed.size(), c.expected.size());
        for (std::size_t k = 0; k < landed.size(); ++k)
            EXPECT_NEAR(landed[k], c.expected[k], 1e-9) << k;
    }
}

TEST_F(SampleEditorViewModelSlicesTest, SelectionStepsJumpsAndFollowsDeletes)
{
    auto model = loaded(2.0);
    setSlices(*model, {0, 0.5, 1.0});
    // Describes one selection action: the index selected before it, what the action returns, and
    // the index selected after it. An empty optional means no slice.
    struct Step {
        const char *name;
        std::function<std::optional<int>(Model &)> action;
        std::optional<int> from;
        std::optional<int> returned;
        std::optional<int> selected;
    };
    // Stepping from no selection enters at the near end, 0 for next and 2 for previous, and
    // stepping does not wrap around. Selecting an index that does not exist clears the selection.
    const Step steps[] = {
        {"next from none", [](Model &m) { return m.selection().selectNextSlice(); }, {}, 0, 0},
        {"previous from none",
         [](Model &m) { return m.selection().selectPreviousSlice(); },
         {},
         2,
         2},
        {"next at the end", [](Model &m) { return m.selection().selectNextSlice(); }, 2, 2, 2},
        {"previous at the start", [](Model &m) { return m.selection().selectPreviousSlice(); }, 0,
         0, 0},
        {"select a missing slice",
         [](Model &m) {
             m.selection().selectSlice(7);
             return std::optional<int>();
         },
         1,
         {},
         {}},
        {"jump to the end",
         [](Model &m) { return std::optional<int>(m.selection().jumpToEdge(true)); }, 0, 1, 2},
        {"jump to the start again",
         [](Model &m) { return std::optional<int>(m.selection().jumpToEdge(false)); }, 0, 0, 0},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        model->selection().setSelectedSlice(s.from);
        EXPECT_EQ(s.action(*model), s.returned);
        EXPECT_EQ(model->selection().selectedSlice(), s.selected);
    }
    EXPECT_EQ(model->selection().page(), Page::slice) << "stepping shows the slice page";

    // Unchanged selections are not published again.
    QSignalSpy published(&model->selection(), &SampleEditorSelection::selectedSliceChanged);
    // Slice 0 is still selected from the last step of the table, so this call repeats the current
    // state.
    model->selection().selectSlice(0);
    EXPECT_EQ(published.count(), 0);

    struct Delete {
        const char *name;
        std::vector<double> slices;
        std::optional<int> selected;
        std::vector<double> after;
        std::optional<int> then;
    };
    // After a delete the selection goes to the slice before the deleted one, but not below 0, and
    // to none when the list is empty. Deleting index 2 selects 1, and deleting index 0 selects the
    // new index 0.
    const Delete deletes[] = {
        {"the first of three", {0, 0.5, 1.0}, 0, {0.5, 1.0}, 0},
        {"the last of three", {0, 0.5, 1.0}, 2, {0, 0.5}, 1},
        {"the middle one", {0, 0.5, 1.0}, 1, {0, 1.0}, 0},
        {"the only one", {0.5}, 0, {}, {}},
    };
    for (const Delete &d : deletes) {
        SCOPED_TRACE(d.name);
        setSlices(*model, d.slices);
        model->selection().setSelectedSlice(d.selected);
        const std::size_t undo = model->undoCount();
        EXPECT_TRUE(model->slices().deleteSelectedSlice());
        EXPECT_EQ(positions(model->processing()), d.after);
        EXPECT_EQ(model->selection().selectedSlice(), d.then);
        EXPECT_EQ(model->undoCount(), undo + 1);
    }
    // The last case emptied the list and with it the selection, so there is nothing left to
    // delete.
    EXPECT_FALSE(model->slices().deleteSelectedSlice()) << "nothing selected";

    setSlices(*model, {0, 0.5});
    model->selection().setSelectedSlice(1);
    model->slices().clearSlices();
    EXPECT_TRUE(model->processing().slices.empty());
    EXPECT_EQ(model->selection().selectedSlice(), std::nullopt);
    EXPECT_FALSE(model->selection().jumpToEdge(true))
        << "no slices, nothing selected: nothing moves";
}

TEST_F(SampleEditorViewModelSlicesTest, SliceSettersClampAndIgnoreMissingSlices)
{
    auto model = loaded(2.0);
    using Setter = std::function<void(Model &, int)>;
    // Pairs a setter call with the change it should make to slice 1. The setter takes the index as
    // an argument so that the same call can be aimed at missing slices.
    struct Case {
        const char *name;
        Setter set;
        std::function<void(SampleSlice &)> expected;
    };
    // Gains are limited to ±24 dB and curves to ±1. The last two arguments of the fade setters
    // match the span of slice 1, 0.5 to 1.0 s, so a fade of 5 s is cut to 0.5 s. A negative fade
    // leaves the slice at its default.
    const Case cases[] = {
        {"gain", [](Model &m, int i) { m.slices().setSliceGain(i, 30); },
         [](SampleSlice &s) { s.gainDB = 24; }},
        {"gain low", [](Model &m, int i) { m.slices().setSliceGain(i, -30); },
         [](SampleSlice &s) { s.gainDB = -24; }},
        {"reverse", [](Model &m, int i) { m.slices().toggleSliceReverse(i); },
         [](SampleSlice &s) { s.reverse = true; }},
        {"normalize", [](Model &m, int i) { m.slices().toggleSliceNormalize(i); },
         [](SampleSlice &s) { s.normalize = true; }},
        {"fade in past the region",
         [](Model &m, int i) { m.slices().setSliceFadeIn(i, 5, 0.5, 1.0); },
         [](SampleSlice &s) { s.fadeIn = 0.5; }},
        {"fade out below 0", [](Model &m, int i) { m.slices().setSliceFadeOut(i, -1, 0.5, 1.0); },
         [](SampleSlice &) {}},
        {"fade out", [](Model &m, int i) { m.slices().setSliceFadeOut(i, 0.2, 0.5, 1.0); },
         [](SampleSlice &s) { s.fadeOut = 0.2; }},
        {"fade in curve", [](Model &m, int i) { m.slices().setSliceFadeInCurve(i, 3); },
         [](SampleSlice &s) { s.fadeInCurve = 1; }},
        {"fade out curve", [](Model &m, int i) { m.slices().setSliceFadeOutCurve(i, -3); },
         [](SampleSlice &s) { s.fadeOutCurve = -1; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setSlices(*model, {0, 0.5, 1.0});
        std::vector<SampleSlice> expected = model->processing().slices;
        c.expected(expected[1]);
        c.set(*model, 1);
        // Compares the full list, so a setter that also changed slice 0 or 2 would fail.
        EXPECT_EQ(model->processing().slices, expected);
        // One index below the first slice and one past the last of three. Both must leave the
        // whole recipe as it was.
        for (const int missing : {-1, 3}) {
            const SampleProcessing before = model->processing();
            c.set(*model, missing);
            EXPECT_EQ(model->processing(), before);
        }
    }
}

TEST_F(SampleEditorViewModelSlicesTest, SpansIndexesAndNearestMarkers)
{
    auto model = loaded(4.0);
    model->trim().setTrimRange(1.0, 3.0);
    setSlices(*model, {0.5, 1.0, 1.5});
    using Span = std::optional<std::pair<double, double>>;
    // A span is a start and a length, not a start and an end. Slice 2 starts at 1.5 and runs to
    // the end of the 2 s trim, which makes its length 0.5.
    EXPECT_EQ(model->sliceSpan(0), (Span{{0.5, 0.5}}));
    EXPECT_EQ(model->sliceSpan(2), (Span{{1.5, 0.5}}));
    EXPECT_EQ(model->sliceSpan(3), Span{});

    struct Case {
        double at;
        std::optional<int> index;
        std::optional<int> near; // within 0.1
    };
    // A slice owns its start but not its end, so 1.0 belongs to slice 1. Time before the first
    // marker and at the trim end belongs to no slice. Nearness ignores ownership: 0.95 lies in
    // slice 0 but is closest to marker 1.
    const Case cases[] = {
        {0.2, {}, {}}, {0.5, 0, 0},    {0.95, 0, 1},  {1.0, 1, 1},
        {1.25, 1, {}}, {1.999, 2, {}}, {2.0, {}, {}}, {0.75, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.at);
        EXPECT_EQ(model->slices().sliceIndex(c.at), c.index);
        EXPECT_EQ(model->slices().sliceNear(c.at, 0.1), c.near);
    }
    // Both markers are exactly 0.25 away, so this also shows that the distance limit is inclusive.
    EXPECT_EQ(model->slices().sliceNear(0.75, 0.25), std::optional<int>(0))
        << "a tie goes to the first";
}

TEST_F(SampleEditorViewModelSlicesTest, ASliceRecipeIsTheSliceAsASampleOfItsOwn)
{
    auto model = loaded(6.0);
    TapeSettings lofi = TapeSettings::defaults();
    lofi.mode = TapeMode::lofi;
    SampleEffect active;
    active.bypass = false;
    using P = SampleProcessing;
    struct Case {
        const char *name;
        std::function<void(P &)> recipe; // on top of trim 1 … 5, markers 0.5, 1.5, 3.0
        int slice;
        std::function<void(P &)> expected; // on top of the plain recipe of that slice
    };
    // The baseline is a default recipe whose trim is just the slice's source range. It has no
    // markers, so a slice's recipe is not itself sliced.
    const auto plain = [](double lower, double upper) { return P::defaultRecipe({lower, upper}); };
    const Case cases[] = {
        {"a plain slice", [](P &) {}, 1, [](P &) {}},
        {"reversed slice in a reversed sample",
         [](P &p) { p.reverse = true, p.slices[1].reverse = true; }, 1,
         [](P &p) {
             p.trim = {2.0, 3.5}, p.reverse = false;
         }},
        {"slice gain on the input gain", [](P &p) { p.inputGainDB = -2, p.slices[1].gainDB = 3; },
         1, [](P &p) { p.inputGainDB = 1; }},
        {"slice gain alone", [](P &p) { p.slices[1].gainDB = 3; }, 1,
         [](P &p) { p.inputGainDB = 3; }},
        {"a loop region across the slice start",
         [](P &p) {
             // The region is moved into the slice's own time and cut at its edges: 1.0 to 3.0 less
             // the start at 1.5 is −0.5 to 1.5, which becomes 0 to 1.5. A region that ends before
             // the slice starts is dropped.
             p.loopRegion = SampleLoopRegion{1.0, 3.0};
         },
         1,
         [](P &p) {
             p.loopRegion = SampleLoopRegion{0, 1.5};
         }},
        {"a loop region before the slice",
         [](P &p) {
             p.loopRegion = SampleLoopRegion{0.2, 1.0};
         },
         2, [](P &) {}},
        {"normalize, fades and output settings",
         [](P &p) {
             p.slices[1].normalize = true, p.slices[1].fadeIn = 0.2, p.gainDB = -3, p.limit = true;
             p.loopWholeSample = true, p.effectTail = true;
         },
         1,
         [](P &p) {
             p.normalize = true, p.fadeIn = 0.2, p.gainDB = -3, p.limit = true;
             p.loopWholeSample = true, p.effectTail = true;
         }},
        {"lo-fi tape: the position offset and a 3 s lead-in", [&](P &p) { p.tape = lofi; }, 2,
         [&](P &p) {
             p.tape = lofi, p.positionOffset = 3.0;
             // Slice 2 starts at 3.0 s, so the lead-in spans output 0 to 3.0 in three parts: the
             // 0.5 s before the first marker, slice 0, and slice 1. Their bounds are source
             // seconds, hence the added 1 s of trim start.
             p.leadIn = SampleLeadIn{{SampleLeadIn::Stretch{1.0, 1.5, false, 0, {}, false},
                                      SampleLeadIn::Stretch{1.5, 2.5, false, 0, {}, false},
                                      SampleLeadIn::Stretch{2.5, 4.0, false, 0, {}, false}}};
         }},
        {"an active insert: no lead-in",
         [&](P &p) { p.tape = TapeSettings::defaults(), p.effects = {active}; }, 2,
         [&](P &p) { p.tape = TapeSettings::defaults(), p.effects = {active}; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        P recipe = plain(1, 5);
        recipe.slices = markersAt({0.5, 1.5, 3.0});
        c.recipe(recipe);
        // Replaces the recipe completely, so no setting leaks from one case into the next.
        model->mutateProcessing([&recipe](P &p) { p = recipe; });
        // The marker positions followed by the length of the trim, so that the entry after a
        // slice's start is its end, also for the last slice.
        const double starts[] = {0.5, 1.5, 3.0, 4.0};
        P expected = plain(1 + starts[c.slice], 1 + starts[c.slice + 1]);
        c.expected(expected);
        EXPECT_EQ(model->sliceProcessing(c.slice), std::optional<P>(expected));
    }
    EXPECT_EQ(model->sliceProcessing(3), std::nullopt);
    EXPECT_EQ(model->sliceProcessing(-1), std::nullopt);
}

TEST_F(SampleEditorViewModelSlicesTest, LeadInsFollowTheSlicesThatPlayBeforeOne)
{
    auto model = loaded(8.0);
    // Trim 1 … 5 (4 s), markers 1.0 (reversed, +2 dB, normalized) and 2.0; slice 1 at 2.0.
    SampleProcessing recipe = SampleProcessing::defaultRecipe({1, 5});
    recipe.slices = markersAt({1.0, 2.0});
    // The three settings differ from those of the sample, so a stretch that took them from the
    // wrong place would be seen.
    recipe.slices[0].reverse = true, recipe.slices[0].gainDB = 2, recipe.slices[0].normalize = true;
    recipe.tape = TapeSettings::defaults();
    recipe.inputGainDB = -1;
    recipe.normalize = true;
    using Stretch = SampleLeadIn::Stretch;
    struct Case {
        const char *name;
        bool reverse;
        std::vector<Stretch> stretches;
    };
    // The gain of a stretch is the input gain plus that of its slice: −1 before the marker and −1
    // + 2 = 1 inside it. A normalized slice also carries its own source range. In the reversed
    // sample output 0 to 1 is source 5 down to 4, and the reversed slice turns forward again.
    const Case cases[] = {
        // 3 s of lead from output 0: the unsliced second before marker 1.0, then the reversed
        // slice, whole.
        {"forward",
         false,
         {Stretch{1, 2, false, -1, {}, true}, Stretch{2, 3, true, 1, ClosedRange{2, 3}, true}}},
        {"reversed sample",
         true,
         {Stretch{4, 5, true, -1, {}, true}, Stretch{3, 4, false, 1, ClosedRange{3, 4}, true}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        recipe.reverse = c.reverse;
        model->mutateProcessing([&recipe](SampleProcessing &p) { p = recipe; });
        const auto slice = model->sliceProcessing(1);
        ASSERT_TRUE(slice && slice->leadIn);
        EXPECT_EQ(slice->leadIn->stretches, c.stretches);
    }

    // The tape's 3 s before a slice at 4.0 cut a reversed slice 0.5 … 4.0: what plays last of
    // it is its source beginning.
    SampleProcessing cut = SampleProcessing::defaultRecipe({0, 8});
    cut.slices = markersAt({0.5, 4.0});
    cut.slices[0].reverse = true, cut.slices[0].normalize = true;
    cut.tape = TapeSettings::defaults();
    model->mutateProcessing([&cut](SampleProcessing &p) { p = cut; });
    const auto slice = model->sliceProcessing(1);
    ASSERT_TRUE(slice && slice->leadIn);
    // Only 3 s of the slice are kept, but its normalize range remains the full 0.5 to 4.0, because
    // the level depends on the whole slice and not on the part that is heard.
    EXPECT_EQ(slice->leadIn->stretches,
              (std::vector<Stretch>{Stretch{0.5, 3.5, true, 0, ClosedRange{0.5, 4.0}, false}}));
    cut.slices[0].position = 0;
    model->mutateProcessing([&cut](SampleProcessing &p) { p = cut; });
    EXPECT_EQ(model->sliceProcessing(0)->leadIn, std::nullopt) << "nothing plays before 0";
}

TEST_F(SampleEditorViewModelSlicesTest, OnsetsOfGeneratedClicksSliceAtTheirLevel)
{
    constexpr int kRate = 44100;
    // Loud 0.9 outside the trim; inside it 0.25 at 0.7 s and 0.05 at 1.1 s (−26 dBFS).
    const QString path =
        writeWav(QStringLiteral("clicks.wav"), kRate, 1,
                 clickTrain(kRate, 2.0, {{0.2, 0.9f}, {0.7, 0.25f}, {1.1, 0.05f}}));
    auto model = makeModel(path, options(false, true));
    // Called directly instead of load() to fix the number of peaks. With 2 s in 100 bins, a bin is
    // 20 ms wide, which the bin numbers in the cases below rely on.
    model->startLoading(100); // an overview of 100 peaks
    ASSERT_TRUE(waitUntil([&] { return model->slices().hasOnsets(); }));
    settle();
    ASSERT_EQ(model->loader().waveform()->peaks.size(), 100u);
    model->trim().setTrimRange(0.5, 1.5);

    const auto detected = *model->loopEvidence()->onsets;
    // The loud click before the trim is among the detected onsets as well. Trim and threshold are
    // applied when slicing, not when detecting.
    ASSERT_GE(detected.size(), 3u);

    struct Case {
        const char *name;
        bool normalize;
        std::optional<double> inputGainDB;
        double thresholdDB;
        std::vector<double> expected; // output seconds
    };
    // The clicks at 0.7 and 1.1 s lie 0.2 and 0.6 s into the trim, and a slice at 0 is expected in
    // front of them. A gain of 10 dB lifts the quiet click from −26 to −16 dBFS, above the −20
    // threshold. If the 0.9 click counted for normalizing, the lift would be just 0.9 dB and the
    // −16 case would fail.
    const Case cases[] = {
        {"both clicks", false, {}, -40, {0, 0.2, 0.6}},
        {"the quiet click is below", false, {}, -20, {0, 0.2}},
        {"input gain lifts it", false, 10.0, -20, {0, 0.2, 0.6}},
        // The trim's loudest bin (0.25, bins 25 … 74) scales by 4: −26 → −14 dBFS. The 0.9 click
        // at bin 10 is outside and must not count.
        {"normalized by the trim's peak", true, {}, -16, {0, 0.2, 0.6}},
        {"normalized, still below", true, {}, -12, {0, 0.2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model->dynamics().setNormalize(c.normalize);
        model->mutateProcessing([&c](SampleProcessing &p) { p.inputGainDB = c.inputGainDB; });
        model->slices().sliceAtOnsets(c.thresholdDB);
        const auto got = positions(model->processing());
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.expected[i], 0.012); // a hop and the crossing before it
    }

    // The same slicing again changes nothing and records nothing.
    const std::size_t steps = model->undoCount();
    // Uses the threshold of the last case, whose normalize and gain settings are still in place,
    // so the result equals the current markers.
    model->slices().sliceAtOnsets(-12);
    EXPECT_EQ(model->undoCount(), steps);
}

TEST_F(SampleEditorViewModelSlicesTest, OnsetAnalysisRunsOncePerLoadAndDropsStaleResults)
{
    // Over 60 s: analysed only once the slice or loop page is shown.
    constexpr int kRate = 8000;
    std::vector<std::pair<double, float>> clicks;
    // Clicks every half second from 0.5 to 60.5 s, in a file of 61 s that is just over the limit
    // for analysis at load.
    for (int i = 1; i < 122; ++i)
        clicks.push_back({i * 0.5, 0.5f});
    const QString path =
        writeWav(QStringLiteral("long.wav"), kRate, 1, clickTrain(kRate, 61.0, clicks));
    auto model = makeModel(path, options(false, true));
    load(*model);
    EXPECT_FALSE(model->slices().hasOnsets());
    model->slices().sliceAtOnsets(-60);
    EXPECT_TRUE(model->processing().slices.empty()) << "no onsets, no slicing";

    // A result that arrives after the editor closed is dropped.
    model->selection().setPage(Page::slice);
    // Lets the analysis finish before teardown(), so that its result is ready and would be
    // delivered during settle() if the closed editor still accepted it.
    ASSERT_TRUE(ModelWorkers::waitForProcessIdle(std::chrono::seconds(20)));
    model->teardown();
    settle();
    EXPECT_FALSE(model->slices().hasOnsets());

    // A new load analyses again; entering the pages twice runs the analysis once.
    QSignalSpy evidence(model.get(), &Model::loopEvidenceChanged);
    // Leaves the slice page first, since a load with that page showing could start the analysis
    // before the spy is cleared.
    model->selection().setPage(Page::trim);
    load(*model);
    evidence.clear();
    // The loop page starts the analysis, and the slice page is entered again while it may still be
    // running. The second round below enters it when the result is there. One signal in total
    // shows that neither started another run.
    model->selection().setPage(Page::loop);
    model->selection().setPage(Page::trim);
    model->selection().setPage(Page::slice);
    settle();
    EXPECT_TRUE(model->slices().hasOnsets());
    model->selection().setPage(Page::trim);
    model->selection().setPage(Page::slice);
    settle();
    EXPECT_EQ(evidence.count(), 1);
    // A direct run on the same file gives the reference, so the stored onsets must match it
    // completely and not just exist.
    const auto onsets = SampleAnalyzer::detectOnsets(path);
    EXPECT_EQ(model->loopEvidence()->onsets, std::optional(onsets));
}

// Plays through the engine rather than stopping at the recipe: the two halves differ in level, so
// the measured peak tells which slice is sounding.
TEST_F(SampleEditorViewModelSlicesTest, APlayedSliceIsHeardThroughTheEngine)
{
    // First half at 0.1, second half at 0.8.
    constexpr int kRate = 8000;
    std::vector<float> samples(kRate);
    for (int i = 0; i < kRate; ++i)
        samples[i] = (i < kRate / 2 ? 0.1f : 0.8f) *
                     static_cast<float>(std::sin(2 * M_PI * 441.0 * i / kRate));
    auto model = makeModel(writeWav(QStringLiteral("halves.wav"), kRate, 1, samples), options());
    load(*model);
    ASSERT_TRUE(model->transport() && model->transport()->isLive());
    // Acts as the audio device: it pulls a block of frames from the stream and then moves the test
    // clock on, so playback advances only when a test asks for it.
    const auto render = [this](qint64 frames) {
        auto live = engine.lock();
        ASSERT_TRUE(live);
        if (auto *stream = dynamic_cast<PullAudioStream *>(live->stream()))
            stream->pull(frames);
        clock.advance(34ms);
    };
    EXPECT_FALSE(model->playSelectedSlice()) << "no slices";
    model->slices().addSliceMarker(0);
    model->slices().addSliceMarker(0.5);

    // The test has selected no slice itself; playing leaves the first one selected.
    ASSERT_TRUE(model->playSelectedSlice());
    EXPECT_EQ(model->selection().selectedSlice(), std::optional<int>(0));
    render(1600);
    // A level of 0.1 is −20 dB and 0.8 is about −2 dB, so the limits of −15 and −6 separate the
    // halves with room on both sides.
    EXPECT_LT(model->playback().peakDB(), -15.0f);
    ASSERT_TRUE(model->playheadSourceSeconds());
    EXPECT_LT(*model->playheadSourceSeconds(), 0.5);
    model->stop();
    // Runs a few more blocks after the stop, so the engine can work through it before the next
    // slice starts.
    for (int i = 0; i < 4; ++i)
        render(512);

    ASSERT_TRUE(model->playSlice(1));
    render(1600);
    EXPECT_GT(model->playback().peakDB(), -6.0f);
    ASSERT_TRUE(model->playheadSourceSeconds());
    EXPECT_GE(*model->playheadSourceSeconds(), 0.5);
    // Two markers make slices 0 and 1, so index 2 is refused.
    EXPECT_FALSE(model->playSlice(2));
    model->stop();
}

} // namespace
} // namespace quillo::test
