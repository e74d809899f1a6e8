/*
 * Runs the waveform view inside a real editor sheet with a 2 s tone loaded, and checks layout,
 * scrolling, painting, the playhead, focus and the loop grid. The tests change the view model or
 * playback and then read the view's positions or its paint counters. Tests of painting follow one
 * order: settle what is pending, reset the counters, make a change, settle again and read them.
 * Without the first settle, paints left over from the setup would be counted as the change's own.
 */
#include "design/Theme.h"
#include "editor/SampleEditorPlayback.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/SampleEditorFooter.h"
#include "editor/ui/SampleEditorSheet.h"
#include "editor/ui/waveform/SampleEditorWaveform.h"
#include "editor/ui/waveform/SampleEditorWaveformNavigator.h"
#include "support/Wait.h"

#include <QTest>

#include "EditorUiFixture.h"

namespace quillo::test {

namespace {

// The pointers are borrowed from the controller's sheet and are set anew for each test in SetUp;
// the fixture does not delete them.
class WaveformViewTest : public EditorUiFixture
{
protected:
    void SetUp() override
    {
        // With a 2 s file, a time t lies at the fraction t / 2 of the content width, which the
        // expected positions below rely on.
        path = writeTone(QStringLiteral("view.wav"), 2.0);
        presentLoaded(path);
        sheet = controller.sheet();
        ASSERT_TRUE(sheet);
        vm = &sheet->model();
        view = sheet->waveform();
        ASSERT_TRUE(view);
        // From here the view's timing follows the fixture's clock, which a test can advance by
        // exact steps.
        view->setClock(clock);
        controller.window()->resize(1100, 760);
        drain();
    }

    // Sets the reported playback time and waits for the frame timer to move the line there.
    void frameAt(double seconds)
    {
        // The old position is read before the new time is reported, since the wait ends when the
        // line has moved. A time that leaves the line where it was would run into the timeout.
        const std::optional<double> before = view->playheadX();
        vm->playback().updateTime(seconds, seconds);
        // A failed ASSERT leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
        // to stop as well.
        ASSERT_TRUE(view->playheadFramesRun());
        ASSERT_TRUE(waitUntil([&] { return view->playheadX() != before; })) << seconds;
    }

    // Paints now whatever is pending.
    void settle()
    {
        // Pending events go first so the paint shows their result; the second drain takes what the
        // paint itself has queued.
        drain();
        view->repaint();
        drain();
    }

    QString path;
    SampleEditorSheet *sheet = nullptr;
    SampleEditorViewModel *vm = nullptr;
    SampleEditorWaveform *view = nullptr;
};

} // namespace

TEST_F(WaveformViewTest, LayoutStacksLaneWaveAndNavigator)
{
    const SampleEditorWaveform::Layout layout = view->layout();
    EXPECT_EQ(layout.width, view->width());
    // The 54 points are the navigator's 28 at the bottom and 26 for the lane above the wave.
    EXPECT_EQ(layout.waveHeight, view->height() - 54);
    EXPECT_EQ(layout.duration, 2.0);
    EXPECT_EQ(vm->viewport().visibleWidth(), view->width());
    const QRect navigator = view->navigator()->geometry();
    EXPECT_EQ(navigator, QRect(0, view->height() - 28, view->width(), 28));
    EXPECT_TRUE(view->navigator()->isVisibleTo(view));

    vm->viewport().setZoom(4);
    EXPECT_EQ(view->layout().contentWidth, view->width() * 4.0);
    // Too small a view still computes with 1 pt.
    view->resize(0, 40);
    // A height of 40 less 54 would be negative, and a width of 0 would leave nothing to divide by;
    // both are held at 1.
    EXPECT_EQ(view->layout().width, 1);
    EXPECT_EQ(view->layout().waveHeight, 1);
}

// A request puts a time at a fraction of the visible width: the offset is seconds / 2 × content
// width − fraction × width. The token tells a new request from one already carried out.
TEST_F(WaveformViewTest, AnchorRequestsMoveTheSharedOffsetOncePerToken)
{
    const double width = view->layout().width;
    vm->viewport().setZoom(4);
    const auto request = [&](double seconds, double fraction, std::uint64_t token) {
        view->state().anchorRequest = WaveformViewState::AnchorRequest{seconds, fraction, token};
        view->stateChanged();
        return vm->viewport().scrollOffset().value();
    };
    // Second 1.0 is the middle of a strip four widths long, at 2 widths; placing it at half the
    // view gives 1.5 widths.
    EXPECT_DOUBLE_EQ(request(1.0, 0.5, 1), 4 * width * 0.5 - width * 0.5);
    // The same request again does not scroll back.
    vm->viewport().scrollOffset().setValue(0);
    EXPECT_DOUBLE_EQ(request(1.0, 0.5, 1), 0);
    // The same time and fraction under a new token scroll again, so the token alone decides.
    EXPECT_DOUBLE_EQ(request(1.0, 0.5, 2), 1.5 * width);
    EXPECT_DOUBLE_EQ(request(0, 0, 3), 0);
    // The end of the file at the right edge gives 4 − 1 = 3 widths, the furthest offset at this
    // zoom. At zoom 1 the same sum is 1 − 1 = 0.
    EXPECT_DOUBLE_EQ(request(2.0, 1, 4), 3 * width);
    // At zoom 1 every request lands at 0.
    vm->viewport().setZoom(1);
    EXPECT_DOUBLE_EQ(request(2.0, 1, 5), 0);
}

TEST_F(WaveformViewTest, ScrollingBlitsCachedTiles)
{
    vm->viewport().setZoom(4);
    settle();
    EXPECT_GT(view->paintStats().waveTilesRendered, 0);
    EXPECT_GT(view->paintStats().laneTilesRendered, 0);
    view->resetPaintStats();
    vm->viewport().scrollOffset().setValue(1);
    settle();
    // At least one paint must have happened, or the zero tile counts below would prove nothing.
    EXPECT_GE(view->paintStats().paints, 1);
    EXPECT_EQ(view->paintStats().waveTilesRendered, 0);
    EXPECT_EQ(view->paintStats().laneTilesRendered, 0);
    // An edit of what the tiles draw renders them again.
    view->resetPaintStats();
    // A fade changes the tiles' contents, unlike the scroll, so cached pictures no longer serve.
    vm->trim().setFadeIn(0.2);
    settle();
    EXPECT_GT(view->paintStats().waveTilesRendered, 0);
}

TEST_F(WaveformViewTest, AScrollDrawsOnlyTheColumnsItBringsIn)
{
    vm->viewport().setZoom(4);
    vm->trim().setFadeIn(0.3);
    settle();
    const double ratio = view->devicePixelRatioF();
    // A short step right, a step back and a long jump. Going from 3 back to 1 uncovers only
    // columns already drawn, and its bound works out at 0; from 1 to 250 at ratio 1 it is 249 + 2,
    // where the 2 allows for partly covered columns at the edges.
    for (const double offset : {3.0, 1.0, 250.0}) {
        view->resetPaintStats();
        const double before = vm->viewport().scrollOffset().value();
        vm->viewport().scrollOffset().setValue(offset);
        settle();
        EXPECT_EQ(view->paintStats().waveTilesRendered, 0) << offset;
        EXPECT_LE(view->paintStats().waveColumnsDrawn,
                  std::max(std::ceil((offset - before) * ratio) + 2, 0.0))
            << offset;
    }
    // What it shows is what a view drawn afresh in its place shows.
    SampleEditorWaveform fresh(*vm, view->parentWidget());
    fresh.setGeometry(view->geometry());
    EXPECT_EQ(view->grab().toImage(), fresh.grab().toImage());
}

TEST_F(WaveformViewTest, NavigatorBarsFollowTheTheme)
{
    settle();
    QWidget *strip = view->navigator()->strip();
    const QImage dark = strip->grab().toImage();
    Theme::current().install(M8Theme::ColorScheme::light, M8Theme::Accent::amber,
                             M8Theme::TypeMode::mono, M8Theme::TypeScale::md);
    settle();
    const QImage light = strip->grab().toImage();
    // Made after the switch, so this strip has never been drawn in the old colours.
    SampleEditorWaveform fresh(*vm);
    fresh.resize(view->size());
    const QImage freshLight = fresh.navigator()->strip()->grab().toImage();
    // The theme is shared by the whole process, so it is put back here, before it can reach other
    // tests.
    Theme::current().install(std::nullopt, M8Theme::Accent::amber, M8Theme::TypeMode::mono,
                             M8Theme::TypeScale::md);
    // The strip must differ from its dark picture as well; matching the fresh one alone would not
    // show that the colours had changed.
    EXPECT_NE(light, dark);
    EXPECT_EQ(light, freshLight);
}

TEST_F(WaveformViewTest, WhilePlayingOnlyThePlayheadStripsRepaint)
{
    settle();
    SampleEditorPlayback &playback = vm->playback();
    playback.updateTime(0.5, 0.5);
    playback.setPlaying(true);
    settle();
    view->resetPaintStats();
    // Five frames take the line from 0.52 s to 0.6 s, each waited for before the next is reported.
    for (int frame = 1; frame <= 5; ++frame)
        ASSERT_NO_FATAL_FAILURE(frameAt(0.5 + 0.02 * frame));
    drain();
    const SampleEditorWaveform::PaintStats &stats = view->paintStats();
    EXPECT_GE(stats.paints, 1);
    EXPECT_EQ(stats.waveTilesRendered, 0);
    EXPECT_EQ(stats.laneTilesRendered, 0);
    // Strips around the line from 0.5 s to 0.6 s: a few points wide, nowhere else.
    const double width = view->layout().width;
    const QRect painted = stats.painted.boundingRect();
    // 0.5 s and 0.6 s are 0.25 and 0.3 of the width. The few points added on each side leave room
    // for the strip around the line, and a top of 26 or more means the lane was not touched.
    EXPECT_GE(painted.left(), static_cast<int>(width * 0.25) - 4);
    EXPECT_LE(painted.right(), static_cast<int>(width * 0.3) + 8);
    EXPECT_GE(painted.top(), 26);
    ASSERT_TRUE(view->playheadX());
    EXPECT_NEAR(*view->playheadX(), width * 0.3, 0.5 + width * (13.0 / 300) / 2);

    // With the compressor on, the trail's band repaints too, still without tiles.
    vm->mutateProcessing(
        [](SampleProcessing &recipe) { recipe.compressor = CompressorSettings{}; });
    settle();
    view->resetPaintStats();
    ASSERT_NO_FATAL_FAILURE(frameAt(0.7));
    drain();
    EXPECT_EQ(view->paintStats().waveTilesRendered, 0);
    // One frame now repaints a band across the full width, yet the tiles beneath still come from
    // the cache.
    EXPECT_EQ(view->paintStats().painted.boundingRect().width(), view->width());

    // Stopping stops the frames: no timer left to bring one.
    playback.setPlaying(false);
    settle();
    EXPECT_FALSE(view->playheadFramesRun());
    // The counters are reset after the paint that stopping itself causes, so any paint seen now
    // would come from a timer still running.
    view->resetPaintStats();
    drain();
    EXPECT_EQ(view->paintStats().paints, 0);
}

// The cursor is kept in source seconds and does not change on reversal; only its place on the
// screen is mirrored, from 0.25 to 0.75 of the width.
TEST_F(WaveformViewTest, PausedPlayheadFollowsTheCursorMirroredWhenReversed)
{
    SampleEditorPlayback &playback = vm->playback();
    const double width = view->layout().width;
    playback.setCursorSourceSeconds(std::nullopt);
    settle();
    EXPECT_FALSE(view->playheadX());
    playback.setCursorSourceSeconds(0.5);
    settle();
    ASSERT_TRUE(view->playheadX());
    EXPECT_DOUBLE_EQ(*view->playheadX(), width * 0.25);
    vm->trim().setReverse(true);
    settle();
    ASSERT_TRUE(view->playheadX());
    EXPECT_DOUBLE_EQ(*view->playheadX(), width * 0.75);
    // Scrolled out of view: none.
    vm->trim().setReverse(false);
    vm->viewport().setZoom(8);
    // At zoom 8, with the end of the file at the right edge, the view shows only 1.75 s to 2 s, so
    // the cursor at 0.5 s is outside it.
    vm->viewport().scrollTo(2.0, 1, width);
    settle();
    EXPECT_FALSE(view->playheadX());
}

// The window activated with the focus on the editor itself gives it to the waveform, and again
// 50 ms later; a control that has the focus keeps it, as after a question over the window.
TEST_F(WaveformViewTest, ClaimsTheKeyboardWhenItsWindowActivatesAndAgainLater)
{
    QWidget *window = view->window();
    sheet->setFocus();
    EXPECT_NE(window->focusWidget(), view);
    QEvent activate(QEvent::WindowActivate);
    // sendEvent delivers at once, so the first claim can be checked without running the event
    // loop.
    QCoreApplication::sendEvent(window, &activate);
    EXPECT_EQ(window->focusWidget(), view);
    sheet->setFocus();
    // Stopping at 49 ms and then adding 1 ms pins the second claim to 50 ms exactly; the focus is
    // moved back to the sheet first so that this claim has something to do.
    clock.advance(std::chrono::milliseconds(49));
    EXPECT_EQ(window->focusWidget(), sheet);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(window->focusWidget(), view);

    QWidget *control = sheet->footer();
    ASSERT_TRUE(control);
    control->setFocusPolicy(Qt::StrongFocus);
    control->setFocus();
    QEvent again(QEvent::WindowActivate);
    QCoreApplication::sendEvent(window, &again);
    // The full delay passes before the check, so neither the immediate claim nor the later one has
    // taken the focus from the control.
    clock.advance(std::chrono::milliseconds(50));
    EXPECT_EQ(window->focusWidget(), control);
}

TEST_F(WaveformViewTest, GridFollowsTheSwitch)
{
    WaveformViewInputs inputs;
    inputs.gridSwitch = SampleEditorViewModel::GridSwitch::off;
    view->setInputs(inputs);
    // Off wins whatever tempo the model has.
    EXPECT_FALSE(view->loopGrid(view->layout()));
    inputs.gridSwitch = SampleEditorViewModel::GridSwitch::on;
    view->setInputs(inputs);
    const std::optional<double> bpm = vm->gridBPM(SampleEditorViewModel::GridSwitch::on);
    const std::optional<LoopGrid> grid = view->loopGrid(view->layout());
    // A grid exists exactly when the model gives a tempo above 0. Whether the tone has one is left
    // open, so the values are compared only if there is a grid.
    ASSERT_EQ(grid.has_value(), bpm.has_value() && *bpm > 0);
    if (grid) {
        EXPECT_EQ(grid->bpm, *bpm);
        EXPECT_EQ(grid->windowStart, vm->trim().displayTrimStart());
        EXPECT_EQ(grid->windowEnd, vm->trim().displayTrimEnd());
    }
}

} // namespace quillo::test
