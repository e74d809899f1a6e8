/*
 * Tests a dropdown from its closed button to its popup: the buttons' colours and layout, the split
 * button's two parts, opening, picking and dismissing, and the popup's placement. Plain buttons
 * get events sent directly to them, and painting is checked on single pixels of a rendered image.
 * The dropdown itself sits in a shown window and is clicked through the window system, because an
 * open popup gets a press before the field does. A hand-moved clock drives the short lock that
 * follows a dismissal.
 */
#include "design/ControlClock.h"
#include "design/ThemeFixture.h"
#include "design/components/M8Dropdown.h"
#include "design/components/M8DropdownButton.h"
#include "design/components/M8DropdownList.h"
#include "design/components/M8Popover.h"
#include "design/components/M8SplitDropdownButton.h"
#include "support/Wait.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QHoverEvent>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace quillo {
namespace {

using namespace std::chrono_literals;

// Leaves out the window background, so a pixel the widget does not paint stays transparent. It
// also works on a widget that was never shown, which some of the button tests rely on.
QImage rendered(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

void hover(QWidget &widget, QPointF at)
{
    // The old position lies outside the widget, so the event reads as the pointer just coming in.
    // Sending it directly makes the test independent of the real cursor.
    QHoverEvent event(QEvent::HoverMove, at, widget.mapToGlobal(at), QPointF(-1, -1));
    QApplication::sendEvent(&widget, &event);
}

class DropdownButtonTest : public test::ThemeFixture
{
};

TEST_F(DropdownButtonTest, LabelColourTintWinsThenPlaceholderOrDisabled)
{
    const M8Theme::Palette &p = M8Theme::Palette::dark();
    const QColor tint(Qt::red);
    // Placeholder and disabled both lead to ink2, and a tint overrides either of them, as the last
    // two rows show. The tint therefore has to be decided first.
    const struct {
        bool placeholder;
        bool enabled;
        std::optional<QColor> tint;
        QColor colour;
    } cases[] = {
        {false, true, std::nullopt, p.ink0},  {true, true, std::nullopt, p.ink2},
        {false, false, std::nullopt, p.ink2}, {true, true, tint, tint},
        {false, false, tint, tint},
    };
    for (const auto &c : cases)
        EXPECT_EQ(M8DropdownButton::labelColor(p, c.placeholder, c.enabled, c.tint), c.colour);

    EXPECT_EQ(M8DropdownButton::fillColor(p, 0, true), p.bg2);
    // The second argument is the hover progress from 0 to 1. QColor's == also compares how a
    // colour is stored, so the blended result is compared by rgb().
    EXPECT_EQ(M8DropdownButton::fillColor(p, 1, true).rgb(), p.bg3.rgb());
    EXPECT_EQ(M8DropdownButton::fillColor(p, 1, false), p.bg2); // no hover look while disabled
}

TEST_F(DropdownButtonTest, ChevronAtTheTrailingEdgeAndAtLeast32High)
{
    for (const double width : {40.0, 120.0, 400.0}) {
        const auto parts = M8DropdownButton::layout(QRectF(0, 0, width, 32));
        // Counted from the right edge: 8 of padding, a 9-wide chevron and 8 of gap. At width 120
        // the chevron starts at 103 and the label ends at 95.
        EXPECT_EQ(parts.chevron, QRectF(width - 8 - 9, 16 - 4.5, 9, 9));
        EXPECT_EQ(parts.label.left(), 8);
        EXPECT_EQ(parts.label.right(), std::max(8.0, width - 8 - 9 - 8));
    }
    EXPECT_EQ(M8DropdownButton::sizeFor(50), QSizeF(8 + 50 + 8 + 9 + 8, 32));

    M8DropdownButton shortLabel(QStringLiteral("A"));
    EXPECT_EQ(shortLabel.sizeHint().height(), 32);
    M8DropdownButton longLabel(QStringLiteral("A VERY LONG LABEL INDEED"));
    EXPECT_GT(longLabel.sizeHint().width(), shortLabel.sizeHint().width());
    EXPECT_LT(longLabel.minimumSizeHint().width(), longLabel.sizeHint().width());
}

TEST_F(DropdownButtonTest, ClickAnywhereRunsTheActionAndHoverFillsOnlyWhileEnabled)
{
    M8DropdownButton button(QStringLiteral("ADD TO SET"));
    button.resize(160, 32);
    QSignalSpy clicked(&button, &M8DropdownButton::clicked);
    // Both points lie in the padding, outside the label and the chevron, so the button's whole
    // face has to be clickable.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(155, 30));
    EXPECT_EQ(clicked.count(), 2);

    const M8Theme::Palette &palette = Theme::current().m8Palette();
    QImage image = rendered(button);
    EXPECT_EQ(image.pixelColor(80, 3).rgb(), palette.bg2.rgb());
    EXPECT_EQ(image.pixelColor(80, 0).rgb(), palette.border0.rgb());

    hover(button, {80, 16});
    // Jumps the fade to its end, so the next picture does not depend on elapsed time.
    button.hoverAnimation().finish();
    EXPECT_EQ(rendered(button).pixelColor(80, 3).rgb(), palette.bg3.rgb());
    button.setEnabled(false);
    // The pointer has not left, so the disabled state alone has to bring back the plain fill.
    EXPECT_EQ(rendered(button).pixelColor(80, 3).rgb(), palette.bg2.rgb());
}

TEST_F(DropdownButtonTest, SplitButtonPartsAnswerSeparately)
{
    const auto parts = M8SplitDropdownButton::layout(QRectF(0, 0, 200, 32));
    // The chevron part keeps 32 and the divider 1; the label part gets the remaining 200 - 33 =
    // 167.
    EXPECT_EQ(parts.labelPart, QRectF(0, 0, 167, 32));
    EXPECT_EQ(parts.divider, QRectF(167, 0, 1, 32));
    EXPECT_EQ(parts.chevronPart, QRectF(168, 0, 32, 32));

    M8SplitDropdownButton button(QStringLiteral("EQ"));
    button.resize(200, 32);
    button.show();
    QSignalSpy main(&button, &M8SplitDropdownButton::clicked);
    QSignalSpy menu(&button, &M8SplitDropdownButton::menuClicked);
    QTest::mouseClick(button.labelPart(), Qt::LeftButton, {}, QPoint(1, 16)); // its padding
    EXPECT_EQ(main.count(), 1);
    EXPECT_EQ(menu.count(), 0);
    QTest::mouseClick(button.chevronPart(), Qt::LeftButton, {}, QPoint(16, 16));
    EXPECT_EQ(main.count(), 1);
    EXPECT_EQ(menu.count(), 1);
    // The divider belongs to neither part, so a click on it adds to neither signal and the sum
    // stays at 2.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(167, 16)); // the divider
    EXPECT_EQ(main.count() + menu.count(), 2);

    // Help: the label and "Choose" unless given.
    EXPECT_EQ(button.labelPart()->toolTip(), "EQ");
    EXPECT_EQ(button.chevronPart()->toolTip(), "Choose");
    EXPECT_EQ(button.chevronPart()->accessibleName(), "Choose");
    button.setLabelHelp(QStringLiteral("Open the plug-in"));
    button.setChevronHelp(QStringLiteral("Choose a plug-in"));
    EXPECT_EQ(button.labelPart()->toolTip(), "Open the plug-in");
    EXPECT_EQ(button.chevronPart()->accessibleName(), "Choose a plug-in");

    // Hovering the chevron fills only its part; the divider stays.
    M8SplitDropdownButton fresh(QStringLiteral("EQ"));
    fresh.resize(200, 32);
    // The chevron part starts at 168, so its local x of 16 is 184 in the whole button, the column
    // sampled below.
    QEnterEvent enter(QPointF(16, 16), QPointF(16, 16), QPointF(184, 16));
    QApplication::sendEvent(fresh.chevronPart(), &enter);
    // The fill eases in over 0.15 s.
    test::waitUntil([&] {
        return rendered(fresh).pixelColor(184, 4).rgb() == Theme::current().m8Palette().bg3.rgb();
    });
    const QImage image = rendered(fresh);
    const M8Theme::Palette &palette = Theme::current().m8Palette();
    EXPECT_EQ(image.pixelColor(184, 4).rgb(), palette.bg3.rgb());
    EXPECT_EQ(image.pixelColor(100, 4).rgb(), palette.bg2.rgb());
    EXPECT_EQ(image.pixelColor(167, 16).rgb(), palette.border0.rgb());
}

class DropdownTest : public test::ThemeFixture
{
protected:
    void SetUp() override
    {
        ThemeFixture::SetUp();
        // Something to click above the dropdown, away from the list below it.
        auto *column = new QVBoxLayout(&window);
        column->addWidget(other = new QWidget);
        other->setFixedSize(100, 100);
        dropdown = new M8Dropdown(options, 2, QStringLiteral("Time signature"));
        dropdown->setClock(&clock);
        column->addWidget(dropdown);
        column->addStretch();
        window.resize(200, 400);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::kEventWaitMs));
    }
    void TearDown() override
    {
        // Deleted while the window and the clock still exist. Deleting a child also takes it out
        // of its parent, so the window does not delete it a second time.
        delete dropdown;
        ThemeFixture::TearDown();
    }

    // Clicks through the window system, as a user would: an open popup sees the press first.
    static void click(QWidget *widget, QPoint at)
    {
        // windowHandle() is null until the top-level widget has a native window, so this needs the
        // window that SetUp() has shown. The point is mapped because the press is given in that
        // window's coordinates.
        QWidget *top = widget->window();
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, widget->mapTo(top, at));
    }
    void clickField() { click(dropdown->field(), {10, 10}); }

    // Values count from 1 and rows from 0: selection() speaks in values, the list's highlighted()
    // in rows. The initial selection 2 is therefore row 1, "3/4".
    M8MenuOptions options{{1, "2/4"}, {2, "3/4"}, {3, "4/4"}, {4, "6/8"}};
    // Members are destroyed in reverse order, so the clock, declared before the window, outlives
    // the widgets inside it.
    ManualControlClock clock;
    QWidget window;
    M8Dropdown *dropdown = nullptr;
    QWidget *other = nullptr;
};

TEST_F(DropdownTest, ShowsTheFirstLabelOfTheSelection)
{
    EXPECT_EQ(dropdown->selectedLabel(), "3/4");
    EXPECT_EQ(dropdown->field()->label(), "3/4");
    EXPECT_EQ(M8Dropdown::selectedLabel({{1, "a"}, {1, "b"}}, 1), "a");
    // No option has the value 9, so the field falls back to an empty label instead of keeping the
    // old one.
    dropdown->setSelection(9);
    EXPECT_EQ(dropdown->field()->label(), "");
    dropdown->setSelection(4);
    EXPECT_EQ(dropdown->field()->label(), "6/8");

    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(dropdown);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::ComboBox);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Time signature");
    EXPECT_EQ(accessible->text(QAccessible::Value), "6/8");
}

TEST_F(DropdownTest, ClickOpensTheListBelowAtLeastAsWideAsTheField)
{
    QSignalSpy opened(dropdown, &M8Dropdown::openChanged);
    clickField();
    ASSERT_TRUE(dropdown->isOpen());
    ASSERT_NE(dropdown->list(), nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return dropdown->popover()->isVisible(); }));
    EXPECT_EQ(opened.count(), 1);
    M8DropdownList *list = dropdown->list();
    EXPECT_EQ(list->highlighted(), 1);
    EXPECT_GE(list->width(), dropdown->field()->width());
    EXPECT_EQ(list->minWidth(), dropdown->field()->width());
    const QPoint fieldBottom =
        dropdown->field()->mapToGlobal(QPoint(0, dropdown->field()->height()));
    EXPECT_EQ(dropdown->popover()->pos(), fieldBottom + QPoint(0, M8Popover::kGap));
    // Focus depends on the popup becoming active, which the window system reports later, so it is
    // waited for and not checked at once.
    EXPECT_TRUE(test::waitUntil([&] { return list->hasFocus(); }));
}

TEST_F(DropdownTest, PickingSetsTheSelectionAndClosesWithoutTheReopenGuard)
{
    QSignalSpy picked(dropdown, &M8Dropdown::selectionPicked);
    clickField();
    // Down goes from row 1 to row 2, whose value is 3 and whose label is "4/4".
    QTest::keyClick(dropdown->list(), Qt::Key_Down);
    QTest::keyClick(dropdown->list(), Qt::Key_Return);
    EXPECT_FALSE(dropdown->isOpen());
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.at(0).at(0), QVariant(3));
    EXPECT_EQ(dropdown->selection(), QVariant(3));
    EXPECT_EQ(dropdown->field()->label(), "4/4");

    // A pick is not a dismissal: the next click opens at once, on a fresh list.
    clickField();
    ASSERT_TRUE(dropdown->isOpen());
    EXPECT_EQ(dropdown->list()->highlighted(), 2);
    EXPECT_EQ(dropdown->list()->typed(), "");

    QTest::keyClick(dropdown->list(), Qt::Key_Escape);
    EXPECT_FALSE(dropdown->isOpen());
    EXPECT_EQ(dropdown->selection(), QVariant(3));
    EXPECT_EQ(picked.count(), 1);
    clickField();
    EXPECT_TRUE(dropdown->isOpen());
}

TEST_F(DropdownTest, ADismissalFromOutsideHoldsTheFieldClosedForAThirdOfASecond)
{
    clickField();
    ASSERT_TRUE(dropdown->isOpen());
    // A QPointer turns null when its object is deleted. The popover may outlive the closing for a
    // moment, so the two are waited for separately.
    QPointer<M8Popover> popover = dropdown->popover();
    ASSERT_TRUE(test::waitUntil([&] { return popover->isVisible(); }));

    // A click outside the popup closes it.
    click(other, {5, 5});
    ASSERT_TRUE(test::waitUntil([&] { return !dropdown->isOpen(); }));
    EXPECT_TRUE(test::waitUntil([&] { return popover.isNull(); }));

    // At 299 ms the click is refused, and one more millisecond makes the full 300, which opens.
    // The refused click must not restart the wait, or the second would fail too.
    clock.advance(299ms);
    clickField();
    EXPECT_FALSE(dropdown->isOpen());
    clock.advance(1ms);
    clickField();
    EXPECT_TRUE(dropdown->isOpen());

    // A click on the field while open closes it and leaves it closed.
    dropdown->toggleOpen();
    EXPECT_FALSE(dropdown->isOpen());
    clock.advance(1s);
    dropdown->toggleOpen();
    EXPECT_TRUE(dropdown->isOpen());
    ASSERT_TRUE(test::waitUntil([&] { return dropdown->popover()->isVisible(); }));
    clickField(); // what a press on the field does to an open popup
    EXPECT_TRUE(test::waitUntil([&] { return !dropdown->isOpen(); }));
    // The clock has stood still since the dismissal, so the guard still refuses this click.
    clickField();
    EXPECT_FALSE(dropdown->isOpen());
}

TEST(PopoverPlacementTest, BelowTheAnchorAboveWhenNoRoomAndInsideTheScreen)
{
    // The popup normally starts at 100 + 32 + 4 = 136. Below an anchor at 700 it would reach 936
    // on an 800-high screen, so it goes above, to 496. From x = 900 it would reach 1050, so it
    // shifts left to 850 and keeps its height.
    const QRect screen(0, 0, 1000, 800);
    EXPECT_EQ(M8Popover::placement(QRect(100, 100, 120, 32), QSize(150, 200), screen),
              QPoint(100, 100 + 32 + 4));
    EXPECT_EQ(M8Popover::placement(QRect(100, 700, 120, 32), QSize(150, 200), screen),
              QPoint(100, 700 - 4 - 200));
    EXPECT_EQ(M8Popover::placement(QRect(900, 100, 120, 32), QSize(150, 200), screen),
              QPoint(850, 136));
}

} // namespace
} // namespace quillo
