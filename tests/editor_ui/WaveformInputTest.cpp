/*
 * Drives the waveform view with synthetic mouse, wheel, gesture and context menu events and checks
 * what reaches the view model. The fixture opens an editor window over a generated two-second
 * tone, waits until the waveform has loaded, and then records the view's width. The helpers turn
 * seconds into x positions and build clicks, drags and menu choices out of single events sent
 * straight to a widget. Tests then compare the resulting trim, slices, fades, viewport and
 * selection with values worked out from those positions, mostly to within one point's worth of
 * time.
 */
#include "editor/ui/waveform/WaveformInput.h"

#include "design/components/M8IconButton.h"
#include "editor/SampleEditorPlayback.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/SampleExportController.h"
#include "editor/ui/SampleEditorSheet.h"
#include "editor/ui/waveform/SampleEditorWaveform.h"
#include "editor/ui/waveform/SampleEditorWaveformNavigator.h"
#include "editor/ui/waveform/WaveformContextMenu.h"
#include "support/Wait.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTest>
#include <QWheelEvent>

#include "EditorUiFixture.h"

namespace quillo::test {

namespace {

using Page = SampleEditorSelection::EditorPage;

// Exports go to one fixed file.
class SliceFileChooser final : public SampleExportController::Chooser
{
public:
    explicit SliceFileChooser(QString path) : m_path(std::move(path)) {}
    std::optional<QString> chooseSavePath(const QString &, const QString &) override
    {
        return m_path;
    }
    // Agreeing to replace keeps an export from stopping at a file that already exists.
    bool confirmReplace(const QString &) override { return true; }

private:
    QString m_path;
};

// The real waveform in the real editor window over a two-second tone, at zoom 1.
class WaveformInputTest : public EditorUiFixture
{
protected:
    // The order matters: the export chooser has to be in the presentation before it is presented,
    // and the view is measured only after loading, resizing and layout.
    void SetUp() override
    {
        SampleEditorPresentation p = presentation(writeTone(QStringLiteral("input.wav"), 2.0));
        // The path is copied into the lambda, and each call makes a fresh chooser.
        p.exportChooser = [path = exported] { return std::make_unique<SliceFileChooser>(path); };
        controller.present(p);
        sheet = controller.sheet();
        ASSERT_TRUE(sheet);
        // The loader must be idle and also hold a waveform; being idle alone would also be true of
        // a load that brought no result.
        ASSERT_TRUE(waitUntil([this] {
            return sheet->hasAppeared() && !sheet->model().loader().isLoading() &&
                   sheet->model().loader().waveform().has_value();
        }));
        vm = &sheet->model();
        // The width is read after this resize has been processed. xOf and timeOf use that stored
        // number, so a test that resized the window would have to read it again.
        controller.window()->resize(1100, 760);
        drain();
        view = sheet->waveform();
        // The deepest drag in these tests ends at kAreaY + 65, which is y 101, so the view needs
        // to be taller than that.
        ASSERT_GT(view->height(), 120);
        width = view->width();
    }

    // The view x of display time `t` at zoom 1.
    double xOf(double t) const { return t / 2 * width; }
    // The inverse of xOf, also used for lengths: in a view 1000 points wide, timeOf(110) is 0.22
    // s. One point is 2 / width seconds, the tolerance used in most position checks.
    double timeOf(double x) const { return x / width * 2; }
    // Inside the lane, the strip above y 26 where trim flags and slice markers are grabbed.
    static constexpr double kLaneY = 10;
    static constexpr double kAreaY = 26 + 10; // within the handles' 32 point tab

    // `button` is the one that caused the event and `buttons` are those still held after it, so a
    // move passes NoButton with the left button held and a release passes no held buttons.
    // sendEvent delivers before it returns, so the result can be checked on the next line.
    void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = {}, QWidget *target = nullptr)
    {
        QWidget *widget = target ? target : view;
        QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, modifiers);
        QApplication::sendEvent(widget, &event);
    }
    // Press and release share one point with no move between them, so nothing here can count as a
    // drag.
    void click(QPointF at, Qt::KeyboardModifiers modifiers = {},
               Qt::MouseButton button = Qt::LeftButton, QWidget *target = nullptr)
    {
        send(QEvent::MouseButtonPress, at, button, button, modifiers, target);
        send(QEvent::MouseButtonRelease, at, button, Qt::NoButton, modifiers, target);
    }
    // Presses at `from`, moves in four steps to `to` and lets go; `during` runs before the release.
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = {},
              const std::function<void()> &during = {}, QWidget *target = nullptr)
    {
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, modifiers, target);
        // From x 10 to x 110 the moves land on 35, 60, 85 and 110. The last one is already at
        // `to`, so the release adds no travel.
        for (int step = 1; step <= 4; ++step)
            send(QEvent::MouseMove, from + (to - from) * step / 4.0, Qt::NoButton, Qt::LeftButton,
                 modifiers, target);
        // The button is still down here, the one moment at which the readout and other drag state
        // can be seen before the release clears them.
        if (during)
            during();
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, modifiers, target);
    }
    void hover(QPointF at) { send(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton); }
    // Opens the context menu at `at`; the menu shown.
    QMenu *openMenu(QPointF at)
    {
        // The view sees the pointer arrive before the menu is asked for, as with a real mouse.
        hover(at);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at.toPoint(),
                                view->mapToGlobal(at.toPoint()));
        QApplication::sendEvent(view, &event);
        // Reading the popup right after the event relies on the menu being shown without blocking.
        // The result can be null, and the EXPECT below does not stop the caller, so callers assert
        // it before use.
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        EXPECT_TRUE(menu);
        return menu;
    }
    // Separators come out as empty strings, which is why the expected list contains QString()
    // entries.
    static QStringList texts(const QMenu &menu)
    {
        QStringList out;
        for (const QAction *action : menu.actions())
            out << action->text();
        return out;
    }
    // Matches the whole text, so a checked item has to be asked for with its check prefix. A
    // failed ASSERT in here returns from this helper only, and the calling test goes on.
    void choose(const QString &text, QPointF at)
    {
        QMenu *menu = openMenu(at);
        ASSERT_TRUE(menu);
        QAction *found = nullptr;
        for (QAction *action : menu->actions())
            found = action->text() == text ? action : found;
        ASSERT_TRUE(found) << text.toStdString();
        found->trigger();
        // Triggering an action from code does not close its menu, and a menu left open would still
        // be the active popup for later checks.
        menu->close();
        drain();
    }
    // The index follows the order of positions, so adding or removing an earlier marker shifts it.
    // `at` throws when the index is past the end.
    const SampleSlice &slice(std::size_t i) const { return vm->processing().slices.at(i); }

    // Initialised with the fixture object, hence already set when SetUp copies it into the
    // chooser.
    const QString exported = tree.path(QStringLiteral("slice.wav"));
    SampleEditorSheet *sheet = nullptr;
    SampleEditorViewModel *vm = nullptr;
    SampleEditorWaveform *view = nullptr;
    double width = 0;
};

} // namespace

TEST_F(WaveformInputTest, ClickSeeksAndShiftClickMovesTheNearerTrimFlag)
{
    click({xOf(0.5), kAreaY + 60});
    ASSERT_TRUE(vm->playheadSourceSeconds());
    EXPECT_NEAR(*vm->playheadSourceSeconds(), 0.5, 2.0 / width);
    EXPECT_EQ(QApplication::focusWidget(), view);

    hover({xOf(1.25), kLaneY});
    EXPECT_EQ(view->toolTip(), WaveformInput::kLaneHelp);
    click({xOf(1.25), kLaneY}); // a click on the empty lane seeks too
    EXPECT_NEAR(*vm->playheadSourceSeconds(), 1.25, 2.0 / width);

    // 0.6 s is 0.6 from the start flag and 1.4 from the end flag, so the start moves.
    click({xOf(0.6), kLaneY}, Qt::ShiftModifier);
    EXPECT_NEAR(vm->processing().trim.lower, 0.6, 2.0 / width);
    // Now 1.5 s is 0.9 from the start flag at 0.6 and 0.5 from the end flag at 2, so the end moves
    // and the start must stay.
    click({xOf(1.5), kLaneY}, Qt::ShiftModifier);
    EXPECT_NEAR(vm->processing().trim.upper, 1.5, 2.0 / width);
    EXPECT_NEAR(vm->processing().trim.lower, 0.6, 2.0 / width);
    // Alt-click and middle-click on a flag put it back on the file's edge.
    click({xOf(0.6) + 3, kLaneY}, Qt::AltModifier);
    // Compared exactly, since a reset takes the file's edge and not a time derived from the
    // pointer.
    EXPECT_EQ(vm->processing().trim.lower, 0);
    click({xOf(1.5) - 3, kLaneY}, {}, Qt::MiddleButton);
    EXPECT_EQ(vm->processing().trim.upper, 2);
}

TEST_F(WaveformInputTest, FlagAndMarkerDragsAreOneUndoStepEach)
{
    std::size_t undo = vm->undoCount();
    std::optional<WaveformViewState::Readout> during;
    // Grabbed 3 points right of its line, the flag keeps that offset from the pointer.
    drag({3, kLaneY}, {xOf(0.5) + 3, kLaneY}, {}, [&] { during = view->state().readout; });
    EXPECT_NEAR(vm->processing().trim.lower, 0.5, 2.0 / width);
    EXPECT_EQ(vm->undoCount(), undo + 1);
    ASSERT_TRUE(during);
    // The last move already stood at the release point, so the final trim formats to the same text
    // as the readout captured during the drag.
    EXPECT_EQ(during->text, QString::asprintf("%.3f s", vm->processing().trim.lower));
    EXPECT_FALSE(view->state().readout);
    EXPECT_FALSE(view->state().laneDrag);
    EXPECT_EQ(vm->selection().lastTouched(), SampleEditorSelection::TouchPoint::trimStart());

    vm->slices().addSliceMarker(0.5); // 1.0 s of the display
    // Counted again after adding the marker, so that only the drag is measured.
    undo = vm->undoCount();
    drag({xOf(1.0), kLaneY}, {xOf(1.2), kLaneY}, {}, [&] { during = view->state().readout; });
    // Slice positions count from the trim start: 1.2 s on the display less the trim of 0.5 s gives
    // 0.7.
    EXPECT_NEAR(slice(0).position, 0.7, 2.0 / width);
    EXPECT_EQ(vm->undoCount(), undo + 1);
    EXPECT_EQ(vm->selection().selectedSlice(), 0);
    EXPECT_EQ(vm->selection().page(), Page::slice);
    EXPECT_TRUE(during->text.startsWith(QStringLiteral("00:00.")));

    // With Ctrl the marker moves a tenth of the pointer's way.
    const double before = slice(0).position;
    // 100 points of pointer travel become 10 points of marker travel, hence timeOf(10).
    drag({xOf(1.2), kLaneY}, {xOf(1.2) + 100, kLaneY}, Qt::ControlModifier);
    EXPECT_NEAR(slice(0).position - before, timeOf(10), 2.0 / width);
    // Alt-drag does nothing.
    drag({xOf(1.2) + 10, kLaneY}, {xOf(1.6), kLaneY}, Qt::AltModifier);
    EXPECT_NEAR(slice(0).position - before, timeOf(10), 2.0 / width);
}

TEST_F(WaveformInputTest, SliceToolsAddAndRemoveMarkersWithTheirReach)
{
    sheet->setSliceMode(SampleSliceMode::add);
    click({350, kAreaY + 60});
    ASSERT_EQ(vm->processing().slices.size(), 1U);
    const double at = slice(0).position;
    EXPECT_NEAR(at, timeOf(350), 1e-3);
    click({7, kAreaY + 60}); // within 8 points of the trim start: exactly on it
    ASSERT_EQ(vm->processing().slices.size(), 2U);
    // The marker added second is now first, because slices are kept in order of position. The
    // older one at x 350 has become slice(1).
    EXPECT_EQ(vm->processing().slices.front().position, 0);

    sheet->setSliceMode(SampleSliceMode::remove);
    click({357.5, kAreaY + 60}); // 7.5 points away: out of reach
    EXPECT_EQ(vm->processing().slices.size(), 2U);
    // 5 points from the marker at 350, so within reach, where 7.5 was not.
    click({355, kAreaY + 60});
    ASSERT_EQ(vm->processing().slices.size(), 1U);
    EXPECT_EQ(slice(0).position, 0);
    EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(WaveformInputTest, FadeHandlesLengthenBendAndReset)
{
    const std::size_t undo = vm->undoCount();
    std::optional<WaveformViewState::Readout> during;
    drag({10, kAreaY}, {110, kAreaY}, {}, [&] {
        during = view->state().readout;
        EXPECT_EQ(view->cursor().shape(), Qt::SizeHorCursor);
        EXPECT_EQ(vm->selection().hotFade(), (FadeZoneKey{std::nullopt, FadeZone::fadeIn}));
    });
    // The length runs from the trim start to the pointer, so it is 110 points and not the 100
    // points travelled.
    EXPECT_NEAR(vm->processing().fadeIn, timeOf(110), 1e-6);
    EXPECT_EQ(vm->undoCount(), undo + 1);
    EXPECT_EQ(during->text, QString::asprintf("%.3f s", timeOf(110)));
    EXPECT_EQ(during->y, 32);
    EXPECT_FALSE(view->state().draggedFade);
    EXPECT_FALSE(view->state().fadeDrag);
    // Still over the fade after the drag; leaving the view cools it.
    EXPECT_EQ(vm->selection().hotFade(), (FadeZoneKey{std::nullopt, FadeZone::fadeIn}));
    // Sent by hand because moving the pointer within the view never produces a leave event.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view, &leave);
    EXPECT_FALSE(vm->selection().hotFade());

    hover({20, kAreaY + 30}); // 40 points down the area
    EXPECT_TRUE(
        view->toolTip().startsWith(QStringLiteral("Drag sideways for the fade in of the sample")));
    EXPECT_EQ(view->cursor().shape(), Qt::SizeVerCursor); // below the tab: bends
    // The fade is 110 points long, so x 200 lies beyond it and no fade help is shown.
    hover({200, kAreaY + 30});
    EXPECT_TRUE(view->toolTip().isEmpty());

    // 45 points down bend a linear fade all the way.
    drag({20, kAreaY + 20}, {20, kAreaY + 65}, {}, [&] { during = view->state().readout; });
    // The press was 30 points down the area, still inside the tab, so here the upright direction
    // of the drag picks bending over lengthening. The length checked below must not change.
    EXPECT_EQ(vm->processing().fadeInCurve, 1);
    EXPECT_EQ(during->text, QStringLiteral("CURVE EXP +1.0"));
    EXPECT_NEAR(vm->processing().fadeIn, timeOf(110), 1e-6);

    // 5 points focus and heat the fade but change nothing.
    const SampleProcessing before = vm->processing();
    // Sent as single events because the checks belong between the move and the release. The fade
    // out has no length yet, but its handle can still be grabbed at the edge.
    send(QEvent::MouseButtonPress, {width - 10, kAreaY}, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, {width - 15, kAreaY}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(vm->selection().hotFade(), (FadeZoneKey{std::nullopt, FadeZone::fadeOut}));
    EXPECT_FALSE(view->state().readout);
    send(QEvent::MouseButtonRelease, {width - 15, kAreaY}, Qt::LeftButton, Qt::NoButton);
    // Comparing the whole processing also catches a change to something other than the fade out.
    EXPECT_EQ(vm->processing(), before);

    // Alt-click straightens a fade with a length and keeps the length.
    click({20, kAreaY}, Qt::AltModifier);
    EXPECT_EQ(vm->processing().fadeInCurve, 0);
    EXPECT_NEAR(vm->processing().fadeIn, timeOf(110), 1e-6);
    // Past the fade out the trim fade in stops, the readout keeps the asked length.
    vm->trim().setFadeOut(0.5);
    drag({20, kAreaY}, {width - 1, kAreaY}, {}, [&] { during = view->state().readout; });
    // The sample lasts 2 s and the fade out takes 0.5 s, which leaves 1.5 s for the fade in,
    // although the pointer asks for nearly 2 s.
    EXPECT_NEAR(vm->processing().fadeIn, 1.5, 1e-9);
    EXPECT_EQ(during->text, QString::asprintf("%.3f s", timeOf(width - 1)));

    // A slice's fade: its own drag, bounded by the slice; middle-click clears a bare one.
    vm->trim().setFadeIn(0);
    vm->trim().setFadeOut(0);
    // With the trim start at 0 the slice position equals display time, and this single slice runs
    // from 1.0 s to the end.
    vm->slices().addSliceMarker(1.0);
    const double sliceX = xOf(1.0);
    drag({sliceX + 10, kAreaY}, {sliceX + 60, kAreaY});
    // As with the trim fade, the length is measured from the slice's start to the pointer: 60
    // points, not the 50 travelled.
    EXPECT_NEAR(slice(0).fadeIn, timeOf(60), 2.0 / width);
    EXPECT_EQ(vm->selection().selectedSlice(), 0);
    vm->slices().setSliceFadeInCurve(0, 0.5);
    click({sliceX + 30, kAreaY}, {}, Qt::MiddleButton);
    EXPECT_EQ(slice(0).fadeInCurve, 0);
    // The fade has a length, so the middle-click takes away only its curve.
    EXPECT_GT(slice(0).fadeIn, 0);
    vm->slices().setSliceFadeOutCurve(0, 0.5);
    click({width - 40, kAreaY}, Qt::AltModifier); // the slice's fade out, without length
    EXPECT_EQ(slice(0).fadeOutCurve, 0);
}

TEST_F(WaveformInputTest, EveryContextMenuItemActs)
{
    using namespace WaveformContextMenu;
    const QPointF empty{xOf(0.2), kAreaY + 60};
    choose(kAddMarker, empty);
    ASSERT_EQ(vm->processing().slices.size(), 1U);
    EXPECT_NEAR(slice(0).position, 0.2, 2.0 / width);
    // The first slice now runs from 0.2 s to 1.0 s, and `inFirst` at 0.5 s lies within it.
    vm->slices().addSliceMarker(1.0);
    const QPointF inFirst{xOf(0.5), kAreaY + 60};

    QMenu *menu = openMenu(inFirst);
    ASSERT_TRUE(menu);
    EXPECT_EQ(texts(*menu),
              (QStringList{"PLAY SLICE 1", kReverse, kNormalize, kResetGain, kResetFades,
                           kZoomToSlice, QString(), kExportSlice, QString(), kDeleteMarker}));
    // Index 7 counts the separator at index 6, so adding or moving a menu item changes this
    // number.
    EXPECT_EQ(menu->actions()[7]->toolTip(), kExportHelp);
    menu->close();

    choose(kReverse, inFirst);
    EXPECT_TRUE(slice(0).reverse);
    EXPECT_EQ(vm->selection().selectedSlice(), 0);
    EXPECT_EQ(vm->selection().page(), Page::slice);
    choose(kNormalize, inFirst);
    EXPECT_TRUE(slice(0).normalize);
    menu = openMenu(inFirst);
    // The checked state is part of the item's text, so switching reverse off below needs the
    // prefixed name.
    EXPECT_EQ(texts(*menu).mid(1, 2), (QStringList{kChecked + kReverse, kChecked + kNormalize}));
    menu->close();
    choose(kChecked + kReverse, inFirst);
    EXPECT_FALSE(slice(0).reverse);

    vm->slices().setSliceGain(0, -6);
    choose(kResetGain, inFirst);
    EXPECT_EQ(slice(0).gainDB, 0);
    vm->slices().setSliceFadeIn(0, 0.1, 0, 0.8);
    vm->slices().setSliceFadeOutCurve(0, 0.5);
    choose(kResetFades, inFirst);
    EXPECT_EQ(slice(0).fadeIn, 0);
    EXPECT_EQ(slice(0).fadeOutCurve, 0);

    choose(kZoomToSlice, inFirst);
    // The slice is 0.8 s of 2 s, so a zoom of 2.5 would make it exactly fill the view.
    EXPECT_GT(vm->viewport().zoom(), 2);
    ASSERT_TRUE(view->state().anchorRequest);
    EXPECT_EQ(view->state().anchorRequest->token, 1U);
    // The anchor is the slice's middle: halfway between 0.2 s and 1.0 s is 0.6 s.
    EXPECT_NEAR(view->state().anchorRequest->seconds, 0.6, 2.0 / width);
    vm->viewport().scrollOffset().setValue(0); // where the slice's start shows
    // At scroll offset 0 a time's x grows with the zoom, so the same 0.5 s has to be scaled.
    // Choosing the item a second time returns to zoom 1.
    choose(kZoomToSlice, {xOf(0.5) * vm->viewport().zoom(), kAreaY + 60});
    EXPECT_EQ(vm->viewport().zoom(), 1);
    // Each zoom makes a new anchor request, told from the one before by its token.
    EXPECT_EQ(view->state().anchorRequest->token, 2U);

    choose(kPlaySlice + "1", inFirst);
    choose(kExportSlice, inFirst);
    // The export goes on after the menu action returns. The file may exist before the export has
    // finished, so both conditions are awaited.
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(exported) && !vm->isExporting(); }));
    choose(kDeleteMarker, inFirst);
    ASSERT_EQ(vm->processing().slices.size(), 1U);
    // Deleting the first marker moves the second to index 0 with its position unchanged.
    EXPECT_EQ(slice(0).position, 1.0);
    // Over the lane there is no menu.
    QContextMenuEvent lane(QContextMenuEvent::Mouse, QPoint(20, 10),
                           view->mapToGlobal(QPoint(20, 10)));
    QApplication::sendEvent(view, &lane);
    EXPECT_FALSE(QApplication::activePopupWidget());
}

TEST_F(WaveformInputTest, NavigatorDragsZoomsAndButtons)
{
    SampleEditorWaveformNavigator &navigator = *view->navigator();
    // Placed by hand so that the strip has a known size before its width is read.
    navigator.setGeometry(0, view->height() - 28, view->width(), 28);
    navigator.show();
    drain();
    QWidget *strip = navigator.strip();
    const double w = strip->width();
    SampleEditorViewport &viewport = vm->viewport();
    // At zoom 1 the box spans the whole strip.
    ASSERT_EQ(navigator.box(), (NavigatorGeometry::Box{0, w, 0, w}));
    EXPECT_FALSE(navigator.bars().empty());
    // The bars leave 2 pt free at the top: the box over them is an outline and a tint, not
    // filled in the bars' ink.
    const QImage drawn = strip->grab().toImage();
    const int middle = drawn.width() / 2;
    EXPECT_NE(drawn.pixelColor(middle, static_cast<int>(drawn.height() * 0.5)),
              drawn.pixelColor(middle, static_cast<int>(drawn.devicePixelRatio()) + 1))
        << "the middle of a bar and the strip's top look the same";

    // The left edge to the middle: zoom 2 showing the end of the sample.
    drag({2, 14}, {w / 2 + 2, 14}, {}, {}, strip);
    // The edge was grabbed 2 points in and keeps that offset, so it lands on w / 2. A box half the
    // strip wide means zoom 2, and the content is then 2 * width with its second half starting at
    // offset width.
    EXPECT_NEAR(viewport.zoom(), 2, 1e-9);
    EXPECT_NEAR(viewport.scrollOffset().value(), width, 1e-6);
    // A press beside the box centres the waveform there, and the box follows the pointer.
    click({w * 3 / 8, 14}, {}, Qt::LeftButton, strip);
    // 3/8 of the content, which is 2 * width, is 0.75 * width. Taking off half a view to centre it
    // gives width / 4.
    EXPECT_NEAR(viewport.scrollOffset().value(), width / 4, 1e-6);
    // Now the box runs from w / 8 to 5w / 8; held at its middle and moved to w / 2.
    drag({w * 3 / 8, 14}, {w / 2, 14}, {}, {}, strip);
    // The box's middle is at w / 2, so the content's middle at width is centred and the offset is
    // width - width / 2.
    EXPECT_NEAR(viewport.scrollOffset().value(), width / 2, 1e-6);
    EXPECT_NEAR(viewport.zoom(), 2, 1e-9);

    QTest::mouseClick(navigator.zoomInButton(), Qt::LeftButton);
    EXPECT_EQ(viewport.zoom(), 4);
    // Each button press doubles or halves the zoom: 4 to 2, then 2 to 1.
    QTest::mouseClick(navigator.zoomOutButton(), Qt::LeftButton);
    QTest::mouseClick(navigator.zoomOutButton(), Qt::LeftButton);
    EXPECT_EQ(viewport.zoom(), 1);
    QTest::mouseClick(navigator.focusZoomButton(), Qt::LeftButton);
    EXPECT_NEAR(viewport.zoom(), 20, 1e-9); // 0.1 s of 2 s
    // The memory holds the earlier zoom; the next press returns to it and clears the memory.
    ASSERT_TRUE(viewport.zoomMemory());
    QTest::mouseClick(navigator.focusZoomButton(), Qt::LeftButton);
    EXPECT_EQ(viewport.zoom(), 1);
    EXPECT_FALSE(viewport.zoomMemory());
    EXPECT_EQ(navigator.focusZoomButton()->accessibilityLabel(),
              SampleEditorWaveformNavigator::kFocusZoomHelp);
}

TEST_F(WaveformInputTest, WheelScrollsSidewaysAndStepsTheDisplayZoom)
{
    SampleEditorViewport &viewport = vm->viewport();
    // Zoom 4 makes the content 4 * width, so the offset can run from 0 to 3 * width.
    viewport.setZoom(4);
    viewport.scrollOffset().setValue(100);
    const auto wheel = [&](QPoint pixel, QPoint angle, Qt::KeyboardModifiers modifiers) {
        const QPointF at(200, kAreaY + 40);
        QWheelEvent event(at, view->mapToGlobal(at), pixel, angle, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &event);
        return event.isAccepted();
    };
    EXPECT_TRUE(wheel({}, {120, 0}, {}));
    // One notch of 120 scrolls 16 points, and a positive delta moves towards the start: 100 - 16 =
    // 84.
    EXPECT_DOUBLE_EQ(viewport.scrollOffset().value(), 84);
    EXPECT_TRUE(wheel({0, -5}, {0, -40}, Qt::ShiftModifier));
    // The pixel delta wins where there is one: 84 + 5 = 89, while the angle of -40 alone would
    // give about 5.3 points. Shift turns the vertical delta sideways.
    EXPECT_DOUBLE_EQ(viewport.scrollOffset().value(), 89);
    wheel({}, {0, 120}, {}); // plain vertical is left to the enclosing views
    EXPECT_DOUBLE_EQ(viewport.scrollOffset().value(), 89);
    wheel({}, {-100000, 0}, {});
    // A huge delta stops at the end of the content.
    EXPECT_DOUBLE_EQ(viewport.scrollOffset().value(), 3 * width);

    EXPECT_TRUE(wheel({}, {0, 120}, Qt::AltModifier));
    EXPECT_EQ(viewport.displayZoomDB(), 1);
    wheel({}, {120, 0}, Qt::AltModifier); // X11 with Alt: the vertical wheel on x
    EXPECT_EQ(viewport.displayZoomDB(), 2);
    for (int notch = 0; notch < 4; ++notch)
        wheel({}, {0, -30}, Qt::AltModifier); // a high-resolution wheel's one notch
    // Four parts of -30 add up to one notch of -120, so the gain drops by a single step from 2 to
    // 1. Parts of a notch have to be carried over between events.
    EXPECT_EQ(viewport.displayZoomDB(), 1);
}

TEST_F(WaveformInputTest, PinchZoomsAroundItsStartPoint)
{
    const QPointF at(width / 4, kAreaY + 40); // 0.5 s
    // The value of a zoom gesture is a change relative to the current size, so steps multiply: (1
    // + 1) * (1 + 0.5) = 3.
    const auto gesture = [&](Qt::NativeGestureType type, double value) {
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, at, at,
                                  view->mapToGlobal(at), value, {});
        QApplication::sendEvent(view, &event);
    };
    gesture(Qt::BeginNativeGesture, 0);
    gesture(Qt::ZoomNativeGesture, 1); // twice as large
    EXPECT_DOUBLE_EQ(vm->viewport().zoom(), 2);
    ASSERT_TRUE(view->state().pinch);
    EXPECT_NEAR(view->state().anchorRequest->seconds, 0.5, 1e-9);
    // The anchor asks for 0.5 s to stay a quarter of the way across the view, where the pinch
    // began.
    EXPECT_NEAR(view->state().anchorRequest->fraction, 0.25, 1e-9);
    gesture(Qt::ZoomNativeGesture, 0.5); // then half as large again: the pinch's scale is 3
    EXPECT_DOUBLE_EQ(vm->viewport().zoom(), 3);
    // Copied before the pinch ends, so that the later comparison spans both the end of this pinch
    // and the start of the next.
    const std::uint64_t token = view->state().anchorRequest->token;
    gesture(Qt::EndNativeGesture, 0);
    EXPECT_FALSE(view->state().pinch);
    // A new pinch from the same point is a new request.
    gesture(Qt::BeginNativeGesture, 0);
    gesture(Qt::ZoomNativeGesture, -0.5);
    // Exactly one more: ending the old pinch made no request of its own.
    EXPECT_EQ(view->state().anchorRequest->token, token + 1);
}

} // namespace quillo::test
