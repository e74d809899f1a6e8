/*
 * Checks a compact progress strip and a button that shows itself while an action is offered. The
 * strip takes a CompactProgressInfo at construction and again through setInfo, and the tests read
 * back its texts, cell bar, accessible values and the signals of its two buttons. Elapsed time
 * runs on a ManualClock, so it grows when a test advances that clock, with no real waiting. The
 * button test sets an offer on a content widget through ShowOnlyProgressEnvironment, withdraws it,
 * and watches buttons deeper inside follow.
 */
#include "backup/ui/CompactProgressView.h"

#include "design/components/M8CellBar.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8IconButton.h"
#include "design/components/ShowOnlyProgressButton.h"

#include <QAccessible>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

namespace quillo {
namespace {

using namespace std::chrono_literals;

TEST(CompactProgressViewTest, ShowsTheInfoAndCountsTheElapsedTimeEachSecond)
{
    ManualClock clock;
    const QDateTime now = QDateTime::fromString("2025-03-01T12:00:00Z", Qt::ISODate);
    CompactProgressInfo info{"BACKING UP · LIVE SET", 0.999,
                             CompactProgressInfo::filesLeftText(12345), std::nullopt};
    // The date callback keeps returning the same moment, so any growth of the elapsed text below
    // comes from advancing `clock`.
    CompactProgressView view(info, nullptr, clock, [&now] { return now; });
    // The start lies 59.5 s back: whole seconds are shown rounded down, so 0:59 and not 1:00.
    info.startedAt = now.addMSecs(-59500);
    view.setInfo(info);
    EXPECT_EQ(view.titleText(), "BACKING UP · LIVE SET");
    EXPECT_EQ(view.accessibleName(), "BACKING UP · LIVE SET");
    EXPECT_EQ(view.shownPercentText(), "99%");
    EXPECT_DOUBLE_EQ(view.cellBar()->percent(), 0.999);
    EXPECT_EQ(view.cellBar()->cells(), 24);
    EXPECT_DOUBLE_EQ(view.cellBar()->cellHeight(), 8);
    EXPECT_EQ(view.filesLeftText(), "12,345 FILES LEFT");
    EXPECT_EQ(view.elapsedText(), "0:59");

    clock.advance(1s);
    EXPECT_EQ(view.elapsedText(), "1:00");
    // 59.5 s + 1 s + 3600 s = 3660.5 s, which is 1 h 1 min 0 s; the hour part appears once it is
    // needed.
    clock.advance(3600s);
    EXPECT_EQ(view.elapsedText(), "1:01:00");

    // Without a fraction, files or start: a dash, an empty bar and no texts.
    view.setInfo({"RESTORING · SD card", std::nullopt, std::nullopt, std::nullopt});
    EXPECT_EQ(view.titleText(), "RESTORING · SD card");
    EXPECT_EQ(view.shownPercentText(), "—");
    EXPECT_DOUBLE_EQ(view.cellBar()->percent(), 0.0);
    EXPECT_EQ(view.filesLeftText(), "");
    EXPECT_EQ(view.elapsedText(), "");
    // A further tick must not bring back the start time of the earlier info.
    clock.advance(1s);
    EXPECT_EQ(view.elapsedText(), "");
}

TEST(CompactProgressViewTest, TheBarReadsItsValueAndTheStripItsStatus)
{
    ManualClock clock;
    CompactProgressView view({"BACKING UP · M8", 0.25, std::nullopt, std::nullopt}, nullptr, clock);
    // The new info replaces the one from the constructor, so the accessible name has to follow it.
    view.setInfo({"RESTORING · M8", 0.5, std::nullopt, std::nullopt});
    EXPECT_EQ(view.accessibleName(), "RESTORING · M8");
    QAccessibleValueInterface *bar =
        QAccessible::queryAccessibleInterface(view.cellBar())->valueInterface();
    ASSERT_NE(bar, nullptr);
    // Assistive tools read the bar on a scale of 0 to 100, while the view takes a fraction: 0.5
    // reads as 50.
    EXPECT_DOUBLE_EQ(bar->currentValue().toDouble(), 50.0);
    EXPECT_DOUBLE_EQ(bar->minimumValue().toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(bar->maximumValue().toDouble(), 100.0);
}

TEST(CompactProgressViewTest, PercentIsTheWholePercentRoundedDown)
{
    const struct {
        std::optional<double> fraction;
        // A fraction over 1 is held at 100%, and a missing one gives the dash, not 0%.
        const char *text;
    } cases[] = {{std::nullopt, "—"}, {0.0, "0%"},   {0.5, "50%"},
                 {0.999, "99%"},      {1.0, "100%"}, {1.5, "100%"}};
    for (const auto &c : cases)
        EXPECT_EQ(CompactProgressView::percentText(c.fraction), c.text) << c.fraction.value_or(-1);
}

TEST(CompactProgressViewTest, ExpandAndCancelAreReported)
{
    ManualClock clock;
    CompactProgressView view({"BACKING UP · M8", 0.5, std::nullopt, std::nullopt}, nullptr, clock);
    // The clicks below aim at the middle of each button's rectangle, so the view is sized and
    // shown first.
    view.resize(420, 110);
    view.show();
    QSignalSpy expand(&view, &CompactProgressView::expandRequested);
    QSignalSpy cancel(&view, &CompactProgressView::cancelRequested);

    EXPECT_EQ(view.expandButton()->systemImage(), "arrow.up.left.and.arrow.down.right");
    EXPECT_EQ(view.expandButton()->accessibilityLabel(), "Expand");
    EXPECT_EQ(view.expandButton()->toolTip(), "Back to the full window");
    EXPECT_EQ(view.cancelButton()->title(), "Cancel");

    QTest::mouseClick(view.expandButton(), Qt::LeftButton, {},
                      view.expandButton()->rect().center());
    QTest::mouseClick(view.cancelButton(), Qt::LeftButton, {},
                      view.cancelButton()->rect().center());
    EXPECT_EQ(expand.size(), 1);
    EXPECT_EQ(cancel.size(), 1);
}

TEST(ShowOnlyProgressButtonTest, ShowsAndActsOnlyWhileTheActionIsOffered)
{
    QWidget content;
    // The buttons sit one level below `content`, so the offer set on `content` has to reach more
    // than direct children.
    auto *holder = new QWidget(&content);
    auto *button = new ShowOnlyProgressButton(holder);
    content.show();
    // isVisible() is false inside an unshown window whatever the button does, so the check counts
    // only once the window is up.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&content));
    EXPECT_FALSE(button->isVisible());
    EXPECT_EQ(button->systemImage(), "arrow.down.right.and.arrow.up.left");
    EXPECT_EQ(button->accessibilityLabel(), "Show only the progress");
    EXPECT_EQ(button->toolTip(), "Show only the progress (Ctrl+Shift+M)");
    EXPECT_EQ(button->shortcut()->key(), QKeySequence("Ctrl+Shift+M"));

    int calls = 0;
    ShowOnlyProgressEnvironment::set(content, [&calls] { ++calls; });
    EXPECT_TRUE(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_EQ(calls, 1);
    // Emitting the signal directly tests what the shortcut triggers, without depending on keyboard
    // focus.
    Q_EMIT button->shortcut()->activated();
    EXPECT_EQ(calls, 2);

    // A button made later inside the same content finds the offer too.
    auto *later = new ShowOnlyProgressButton(holder);
    EXPECT_TRUE(later->isVisibleTo(&content));

    ShowOnlyProgressEnvironment::set(content, std::nullopt);
    EXPECT_FALSE(button->isVisible());
    EXPECT_FALSE(later->isVisibleTo(&content));
    // The shortcut must do nothing once the offer is withdrawn, so the count stays at 2.
    Q_EMIT button->shortcut()->activated();
    EXPECT_EQ(calls, 2);
}

} // namespace
} // namespace quillo
