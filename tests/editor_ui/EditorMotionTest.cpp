/*
 * Checks the editor's small animations: the limiter's fade, the button's light, the caption's
 * hover, the drop fill and the browser rows. A table describes each as a starting state, a change
 * and the animated value to watch, and is run once with normal motion and once with motion
 * reduced. The starting state is always set with motion reduced, so that it is reached at once and
 * only the change itself can animate. Two further tests look at a colour in mid-fade and at the
 * layer that closes the limiter without a fade.
 */
#include "design/AnimatedValue.h"
#include "design/ControlTesting.h"
#include "design/ReduceMotion.h"
#include "design/Theme.h"
#include "design/components/M8LEDButton.h"
#include "design/components/Paint.h"
#include "design/components/RowHoverFade.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/PluginBrowser.h"
#include "editor/ui/SampleEditorFxPage.h"
#include "editor/ui/SampleEditorFxSlotRow.h"
#include "editor/ui/SampleEditorInputColumn.h"
#include "editor/ui/SampleEditorLimiterPopover.h"
#include "editor/ui/SampleEditorOutputColumn.h"
#include "editor/ui/SampleEditorSheet.h"
#include "editor/ui/SampleEditorWaveformRow.h"
#include "support/EasedChange.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QEnterEvent>
#include <QTest>

#include "EditorUiFixture.h"

#include <functional>

namespace quillo::test {

namespace {

// The editor's eased looks over a loaded sheet, and a plug-in browser of its own.
class EditorMotionTest : public EditorUiFixture
{
public:
    // Public: the cases of a table act on the fixture.
    void SetUp() override
    {
        presentLoaded(writeTone(QStringLiteral("motion.wav"), 1.0));
        sheet = controller.sheet();
        ASSERT_TRUE(sheet);
        controller.window()->resize(1100, 760);
        drain();
        // Two entries, so that the pointer can move from one row to another.
        browser.setCatalog({EffectCatalog::Entry{"Chorus", "Bravo", 0, 0, 0, "urn:b:chorus"},
                            EffectCatalog::Entry{"Plate", "Cote", 0, 0, 0, "urn:c:plate"}},
                           true);
        browser.resize(360, 400);
        browser.show();
    }

    // The override outlives a test, so it is taken back here, which also happens after a failed
    // assertion.
    void TearDown() override { overrideReduceMotion(std::nullopt); }

    SampleEditorWaveformRow &row() const { return *sheet->waveformRow(); }
    M8LEDButton &limit() const { return *row().outputColumn()->limitButton(); }
    SampleEditorLimiterPopover &popover() const { return *row().limiterPopover(); }
    SampleEditorGainCaption &caption() const { return *row().inputColumn()->caption(); }
    // Slot 1 is the one the drop cases point at; the two numbers must stay the same.
    SampleEditorFxSlotRow &slot() const { return *sheet->fxPage()->slotRow(1); }
    RowHoverFade &browserHover() const { return *browser.list()->findChild<RowHoverFade *>(); }

    void clickLimit() { QTest::mouseClick(&limit(), Qt::LeftButton, {}, limit().rect().center()); }

    // Sends the enter or leave event straight to the caption, so the result does not depend on
    // where the real pointer is.
    void pointCaption(bool inside)
    {
        if (inside) {
            QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), caption().mapToGlobal(QPointF(4, 4)));
            QCoreApplication::sendEvent(&caption(), &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(&caption(), &leave);
        }
    }

    // A negative index means the pointer leaves the list.
    void pointBrowserRow(int index)
    {
        QWidget &list = *browser.list();
        if (index < 0) {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(&list, &leave);
            return;
        }
        mouse(list, QEvent::MouseMove, QPointF(browser.rowRect(index).center()), Qt::NoButton,
              Qt::NoButton);
    }

    SampleEditorSheet *sheet = nullptr;
    // These three are built in the order they are declared: the settings file needs the tree's
    // path, and the browser needs the settings.
    TestTree browserTree;
    QSettings defaults{browserTree.path(QStringLiteral("defaults.ini")), QSettings::IniFormat};
    PluginBrowser browser{defaults};
};

// The value is given as a function and not as a reference, because it is looked up on the fixture
// only after the change has run.
struct MotionCase {
    const char *name;
    std::function<void(EditorMotionTest &)> before; // the state the change starts from, at once
    std::function<void(EditorMotionTest &)> change;
    std::function<AnimatedValue &(EditorMotionTest &)> value;
    double from;
    double to;
    // What holds once the change has come to rest.
    std::function<void(EditorMotionTest &)> atRest = [](EditorMotionTest &) {};
};

TEST_F(EditorMotionTest, EachLookEasesOverItsTimeAndJumpsWhileMotionIsReduced)
{
    // Used only as a starting state. The fade must already stand at its end value, which holds
    // because motion is reduced while it runs.
    const auto setLimiter = [](bool open) {
        return [open](EditorMotionTest &t) {
            t.sheet->setShowLimiter(open);
            ASSERT_EQ(t.popover().fade().value(), open ? 1.0 : 0.0);
        };
    };
    // The caption lights up only when a slice is selected, so four slices are made and the second
    // is chosen before the pointer is placed. Finishing the hover leaves no earlier animation
    // running into the change.
    const auto sliceUnder = [](bool pointed) {
        return [pointed](EditorMotionTest &t) {
            SampleEditorViewModel &vm = t.sheet->model();
            vm.slices().sliceEvenly(4);
            vm.selection().setSelectedSlice(1);
            t.pointCaption(pointed);
            t.caption().hoverAnimation().finish();
        };
    };
    // Serves as starting state and as change, depending on the column of the table it stands in.
    const auto dropOver = [](bool over) {
        return [over](EditorMotionTest &t) { t.sheet->fxPage()->setEffectDropTarget(over, 1); };
    };
    // Moving between rows starts two fades, one for the row entered and one for the row left, so
    // both are brought to rest.
    const auto browserRow = [](int index) {
        return [index](EditorMotionTest &t) {
            t.pointBrowserRow(index);
            t.browserHover().fadeIn().finish();
            t.browserHover().fadeOut().finish();
        };
    };
    // The LIMIT button toggles, so one click serves for opening and closing, and the starting
    // state decides which. Closing keeps the popover visible until the fade has ended, hence the
    // check at rest. In the last case the pointer goes from row 0 to row 1, and the value watched
    // belongs to row 0.
    const std::vector<MotionCase> cases = {
        {"LIMIT fades the limiter in", setLimiter(false), &EditorMotionTest::clickLimit,
         [](EditorMotionTest &t) -> AnimatedValue & { return t.popover().fade(); }, 0, 1,
         [](EditorMotionTest &t) { EXPECT_TRUE(t.popover().isVisible()); }},
        {"LIMIT lights up as it opens the limiter", setLimiter(false),
         &EditorMotionTest::clickLimit,
         [](EditorMotionTest &t) -> AnimatedValue & { return t.limit().openAnimation(); }, 0, 1},
        {"LIMIT fades the limiter out", setLimiter(true), &EditorMotionTest::clickLimit,
         [](EditorMotionTest &t) -> AnimatedValue & { return t.popover().fade(); }, 1, 0,
         [](EditorMotionTest &t) {
             EXPECT_FALSE(t.popover().isVisible()) << "hidden once faded out";
             EXPECT_FALSE(t.limit().isOpen());
         }},
        {"the slice caption lights under the pointer", sliceUnder(false),
         [](EditorMotionTest &t) { t.pointCaption(true); },
         [](EditorMotionTest &t) -> AnimatedValue & { return t.caption().hoverAnimation(); }, 0, 1,
         [](EditorMotionTest &t) { EXPECT_EQ(t.caption().captionColour(), m8Palette().ink0); }},
        {"the slice caption dims as the pointer leaves", sliceUnder(true),
         [](EditorMotionTest &t) { t.pointCaption(false); },
         [](EditorMotionTest &t) -> AnimatedValue & { return t.caption().hoverAnimation(); }, 1, 0,
         [](EditorMotionTest &t) { EXPECT_EQ(t.caption().captionColour(), m8Palette().ink2); }},
        {"a slot under a dragged slot fills", dropOver(false), dropOver(true),
         [](EditorMotionTest &t) -> AnimatedValue & { return t.slot().dropHighlight(); }, 0, 1},
        {"the fill fades as the drag leaves", dropOver(true), dropOver(false),
         [](EditorMotionTest &t) -> AnimatedValue & { return t.slot().dropHighlight(); }, 1, 0},
        {"a plug-in row fills under the pointer", browserRow(-1),
         [](EditorMotionTest &t) { t.pointBrowserRow(0); },
         [](EditorMotionTest &t) -> AnimatedValue & { return t.browserHover().fadeIn(); }, 0, 1},
        {"the row it left fades", browserRow(0), [](EditorMotionTest &t) { t.pointBrowserRow(1); },
         [](EditorMotionTest &t) -> AnimatedValue & { return t.browserHover().fadeOut(); }, 1, 0},
    };
    // The cases share one fixture and leave their end state behind; each one's starting step puts
    // things right for itself.
    for (const bool reduced : {false, true}) {
        overrideReduceMotion(reduced);
        for (const MotionCase &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (reduced ? ", reduced motion" : ""));
            // The state before, with any look it started at rest.
            overrideReduceMotion(true);
            c.before(*this);
            // Must come between the two steps: set earlier, the starting state would animate as
            // well; set later, the change would jump in both rounds.
            overrideReduceMotion(reduced);
            c.change(*this);
            expectEasedChange(c.value(*this), c.from, c.to);
            c.atRest(*this);
        }
    }
}

// Half-way through its hover fade, the slice caption's colour lies between ink2 and ink0.
TEST_F(EditorMotionTest, TheCaptionColourFollowsTheHoverFade)
{
    SampleEditorViewModel &vm = sheet->model();
    vm.slices().sliceEvenly(4);
    vm.selection().setSelectedSlice(1);
    pointCaption(true);
    // Sets the animation's clock by hand, so the test waits for nothing and lands on the same
    // point each time.
    caption().hoverAnimation().animation().setCurrentTime(75);
    const double hover = caption().hoverAnimation().value();
    // At 0 or 1 the mixed colour would equal one of its two ends and prove nothing about the
    // blend.
    ASSERT_GT(hover, 0);
    ASSERT_LT(hover, 1);
    EXPECT_EQ(caption().captionColour(), Paint::mix(m8Palette().ink2, m8Palette().ink0, hover));
    // Without a slice the caption stays dim under the pointer.
    vm.selection().setSelectedSlice(std::nullopt);
    EXPECT_EQ(caption().captionColour(), m8Palette().ink2);
}

// Behind the limiter a layer closes it at once: a click beside the panel, or its press as the
// button "Close the limiter" by assistive technology or the keyboard.
TEST_F(EditorMotionTest, TheLayerBehindTheLimiterIsAButtonThatClosesItAtOnce)
{
    QWidget &layer = *popover().closeLayer();
    // Qt keeps this interface in its own cache, so it is not deleted here and can be used through
    // all three closers.
    QAccessibleInterface *button = QAccessible::queryAccessibleInterface(&layer);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_EQ(button->text(QAccessible::Name), QStringLiteral("Close the limiter"));
    ASSERT_NE(button->actionInterface(), nullptr);
    EXPECT_TRUE(button->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::pressAction()));

    // Three ways in with one expected result. They run in turn on the same popover, so each must
    // leave it closed for the next.
    const std::vector<std::pair<const char *, std::function<void()>>> closers = {
        {"pressed by assistive technology",
         [button] {
             button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
         }},
        {"Space", [&layer] { QTest::keyClick(&layer, Qt::Key_Space); }},
        {"a click beside the panel",
         [&layer] { QTest::mouseClick(&layer, Qt::LeftButton, {}, QPoint(10, 10)); }},
    };
    for (const auto &[name, close] : closers) {
        SCOPED_TRACE(name);
        clickLimit();
        // Ends the opening fade, so that a fade found running after the close could only come from
        // the closing.
        popover().fade().finish();
        // The click above toggles: had the previous closer failed, it would have closed the
        // limiter, and the test stops here.
        ASSERT_TRUE(popover().isVisible());
        close();
        EXPECT_FALSE(sheet->showLimiter());
        EXPECT_FALSE(popover().isVisible()) << "at once, without a fade";
        EXPECT_FALSE(popover().fade().isRunning());
        EXPECT_FALSE(limit().isOpen());
        // The button's light drops with the panel, whereas a click on LIMIT itself would fade the
        // limiter out.
        EXPECT_EQ(limit().openAnimation().value(), 0.0);
    }
}

} // namespace

} // namespace quillo::test
