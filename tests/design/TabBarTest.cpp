/*
 * Checks the main tab bar: its texts, the layout and look of its pills, clicks, pointer feedback,
 * status dots and what assistive technology is told. The first three tests call functions that
 * need no widget; the rest drive the fixture's bar, which starts on the backup tab. A tab's enum
 * value doubles as the index of its pill and of its accessible child. A click changes the
 * selection at once and the look follows in an animation, so tests call finish() before comparing
 * end values. Running and badged modes are set from outside, and dots, width and descriptions
 * follow from them.
 */
#include "core/AppVersion.h"
#include "design/M8Accessible.h"
#include "design/ThemeFixture.h"
#include "design/components/M8TabBar.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

#include "ControlTesting.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

using test::hoverMove;

class TabBarTest : public test::ThemeFixture
{
protected:
    void SetUp() override
    {
        ThemeFixture::SetUp();
        // The bar is built with the fixture object, before SetUp() runs; it gets its size here,
        // after the base class has done its own setup, so that the pill rectangles fit the widget
        // that is clicked.
        bar.resize(bar.sizeHint());
    }

    QPoint centreOf(MainTab tab) const { return bar.optionRect(int(tab)).center().toPoint(); }

    M8TabBar bar{MainTab::backup};
};

TEST(M8TabBarTextsTest, CaptionsRunningValuesAndVersion)
{
    const QStringList captions = {"BACKUP", "RESTORE", "BROWSE", "REMOTE", "SETTINGS"};
    for (std::size_t i = 0; i < kMainTabs.size(); ++i)
        EXPECT_EQ(M8TabBar::caption(kMainTabs[i]), captions[qsizetype(i)]);
    EXPECT_EQ(M8TabBar::runningValue(MainTab::backup), QStringLiteral("backup running"));
    EXPECT_EQ(M8TabBar::runningValue(MainTab::restore), QStringLiteral("restore running"));
    for (const MainTab tab : {MainTab::browse, MainTab::remote, MainTab::settings})
        EXPECT_EQ(M8TabBar::runningValue(tab), std::nullopt);

    // Without an argument the built-in version is used; a missing or empty string falls back to a
    // fixed default, and other text is passed through.
    EXPECT_EQ(appVersionString(), QStringLiteral(QUILLO_VERSION));
    EXPECT_EQ(appVersionString(std::nullopt), QStringLiteral("2.0.0"));
    EXPECT_EQ(appVersionString(QString()), QStringLiteral("2.0.0"));
    EXPECT_EQ(appVersionString(QStringLiteral("1.4.2")), QStringLiteral("1.4.2"));
}

TEST(M8TabBarLayoutTest, PillsInATrayWithOptionalDots)
{
    // A pill is its caption plus 12 at both sides and 6 above and below: 40 + 24 = 64 wide, 12 +
    // 12 = 24 high. The tray adds 2 around and between the pills, so the second starts at 2 + 64 +
    // 2 = 68 and the total is 68 + 74 + 2 = 144.
    const M8TabBar::Layout plain = M8TabBar::layout({40, 50}, 12, {false, false});
    ASSERT_EQ(plain.pills.size(), 2);
    EXPECT_EQ(plain.pills[0], QRectF(2, 2, 64, 24));
    EXPECT_EQ(plain.pills[1], QRectF(68, 2, 74, 24));
    EXPECT_EQ(plain.captions[0], QRectF(14, 8, 40, 12));
    EXPECT_EQ(plain.size, QSizeF(144, 28));
    EXPECT_FALSE(plain.dots[0].has_value());

    // A dot adds 5 of spacing and its 6, after the caption, centred vertically.
    const M8TabBar::Layout dotted = M8TabBar::layout({40, 50}, 12, {true, false});
    EXPECT_EQ(dotted.pills[0].width(), 64 + 11);
    // The caption ends at 14 + 40 = 54, plus 5 gives 59; vertically 2 + (24 - 6) / 2 = 11.
    EXPECT_EQ(dotted.dots[0], QRectF(59, 11, 6, 6));
    EXPECT_EQ(dotted.pills[1].left(), 2 + 75 + 2);
}

TEST(M8TabBarLookTest, SelectedPillIsAccentWithBlackCaptionAndDarkDot)
{
    const M8Theme::Palette &p = M8Theme::Palette::dark();
    const QColor accent(255, 178, 58);
    // The first argument runs from idle 0 to selected 1; the last check shows what the second
    // does, lifting an idle caption from ink1 to ink0.
    const M8TabBar::PillLook selected = M8TabBar::pillLook(1, 0, p, accent);
    EXPECT_TRUE(test::isColour(selected.fill, accent));
    EXPECT_TRUE(test::isColour(selected.foreground, Qt::black));
    EXPECT_TRUE(test::isColour(selected.dot, p.bgLCD));
    EXPECT_EQ(selected.glowStrength, 1.0);
    const M8TabBar::PillLook idle = M8TabBar::pillLook(0, 0, p, accent);
    EXPECT_EQ(idle.fill.alpha(), 0);
    EXPECT_TRUE(test::isColour(idle.foreground, p.ink1));
    EXPECT_TRUE(test::isColour(idle.dot, accent));
    EXPECT_EQ(idle.glowStrength, 0.0);
    EXPECT_TRUE(test::isColour(M8TabBar::pillLook(0, 1, p, accent).foreground, p.ink0));
}

TEST_F(TabBarTest, ClickSelectsWithATransitionAndReselectingChangesNothing)
{
    QSignalSpy selected(&bar, &M8TabBar::tabSelected);
    EXPECT_EQ(bar.activeAmount(MainTab::backup), 1.0);
    EXPECT_EQ(bar.focusPolicy(), Qt::NoFocus);

    QTest::mouseClick(&bar, Qt::LeftButton, {}, centreOf(MainTab::browse));
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).value<MainTab>(), MainTab::browse);
    EXPECT_EQ(bar.currentTab(), MainTab::browse);
    EXPECT_TRUE(bar.activeAnimation(MainTab::browse).isRunning());
    EXPECT_EQ(bar.activeAnimation(MainTab::browse).animation().duration(), 120);
    // Two animations run, one lighting the new pill and one dimming the old, and both must end
    // before the amounts are exact.
    bar.activeAnimation(MainTab::browse).finish();
    bar.activeAnimation(MainTab::backup).finish();
    EXPECT_EQ(bar.activeAmount(MainTab::browse), 1.0);
    EXPECT_EQ(bar.activeAmount(MainTab::backup), 0.0);

    // The selected pill again: reported, look unchanged.
    QTest::mouseClick(&bar, Qt::LeftButton, {}, centreOf(MainTab::browse));
    EXPECT_EQ(selected.count(), 2);
    EXPECT_FALSE(bar.activeAnimation(MainTab::browse).isRunning());
    EXPECT_EQ(bar.currentTab(), MainTab::browse);

    // Set by the owner: shown at once, not reported.
    bar.setCurrentTab(MainTab::settings);
    // No finish() is needed here, since setting the tab from code skips the transition.
    EXPECT_EQ(bar.activeAmount(MainTab::settings), 1.0);
    EXPECT_EQ(bar.activeAmount(MainTab::browse), 0.0);
    EXPECT_EQ(selected.count(), 2);
}

TEST_F(TabBarTest, PillsGrowUnderThePointerAndShrinkWhilePressed)
{
    hoverMove(bar, centreOf(MainTab::remote));
    bar.scaleAnimation(MainTab::remote).finish();
    // Resting the pointer grows an unselected pill to 1.05 but the selected one to 1.03; pressing
    // takes it to 0.97, and release returns it to the hover size because the pointer is still
    // there.
    EXPECT_EQ(bar.pillScale(MainTab::remote), 1.05);
    hoverMove(bar, centreOf(MainTab::backup));
    bar.scaleAnimation(MainTab::backup).finish();
    bar.scaleAnimation(MainTab::remote).finish();
    EXPECT_EQ(bar.pillScale(MainTab::backup), 1.03);
    EXPECT_EQ(bar.pillScale(MainTab::remote), 1.0);

    QTest::mousePress(&bar, Qt::LeftButton, {}, centreOf(MainTab::backup));
    bar.scaleAnimation(MainTab::backup).finish();
    EXPECT_EQ(bar.pillScale(MainTab::backup), 0.97);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, centreOf(MainTab::backup));
    bar.scaleAnimation(MainTab::backup).finish();
    EXPECT_EQ(bar.pillScale(MainTab::backup), 1.03);
}

TEST_F(TabBarTest, DotsForBadgedAndRunningModesPulseOnlyWhileRunning)
{
    const int plainWidth = bar.sizeHint().width();
    // Backup is both badged and running yet gets a single dot, so the two sets make three dots:
    // backup, restore and browse.
    bar.setBadged({MainTab::browse, MainTab::backup});
    bar.setRunning({MainTab::backup, MainTab::restore});
    EXPECT_TRUE(bar.showsDot(MainTab::backup));
    EXPECT_TRUE(bar.showsDot(MainTab::restore));
    EXPECT_TRUE(bar.showsDot(MainTab::browse));
    EXPECT_FALSE(bar.showsDot(MainTab::remote));
    // Three dots, each 5 + 6 wide.
    EXPECT_EQ(bar.sizeHint().width(), plainWidth + 3 * 11);

    EXPECT_TRUE(bar.dotPulse(MainTab::backup).isSwinging());
    EXPECT_TRUE(bar.dotPulse(MainTab::restore).isSwinging());
    EXPECT_FALSE(bar.dotPulse(MainTab::browse).isActive());

    bar.setRunning({});
    EXPECT_FALSE(bar.dotPulse(MainTab::backup).isSwinging());
    // Restore was never badged, so its dot goes when it stops running.
    EXPECT_FALSE(bar.showsDot(MainTab::restore));
}

// A pill has no numeric value, so the running mark is also its description, whose change
// Linux assistive technology hears.
TEST_F(TabBarTest, ARunningModeIsToldAsItsPillsDescription)
{
    QList<QAccessible::Event> told;
    M8Accessible::setChangeWatcher([&](QAccessible::Event type, QObject *object) {
        if (object == &bar)
            told << type;
    });
    QAccessibleInterface *backup =
        QAccessible::queryAccessibleInterface(&bar)->child(int(MainTab::backup));
    ASSERT_NE(backup, nullptr);
    EXPECT_EQ(backup->text(QAccessible::Description), "");

    bar.setRunning({MainTab::backup});
    EXPECT_EQ(told.count(QAccessible::DescriptionChanged), 1);
    EXPECT_EQ(backup->text(QAccessible::Description), "backup running");
    EXPECT_EQ(backup->text(QAccessible::Value), "backup running");
    EXPECT_EQ(backup->text(QAccessible::Name), "BACKUP");

    bar.setRunning({});
    // Cleared while `told` still exists, because the watcher refers to that local list.
    M8Accessible::setChangeWatcher({});
    EXPECT_EQ(told.count(QAccessible::DescriptionChanged), 2);
    EXPECT_EQ(told.count(QAccessible::ValueChanged), 0) << "a pill has no value interface";
    EXPECT_EQ(backup->text(QAccessible::Description), "");
}

TEST_F(TabBarTest, ReducedMotionKeepsRunningDotsSteady)
{
    overrideReduceMotion(true);
    bar.setRunning({MainTab::backup});
    // The pulse is still switched on, but reduced motion holds it at full opacity instead of
    // letting it swing.
    EXPECT_TRUE(bar.dotPulse(MainTab::backup).isActive());
    EXPECT_FALSE(bar.dotPulse(MainTab::backup).isSwinging());
    bar.dotPulse(MainTab::backup).finish();
    EXPECT_EQ(bar.dotPulse(MainTab::backup).opacity(), 1.0);
}

TEST_F(TabBarTest, EachPillIsAnAccessibleTabWithItsRunningValue)
{
    bar.setRunning({MainTab::backup, MainTab::browse});
    QAccessibleInterface *row = QAccessible::queryAccessibleInterface(&bar);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->role(), QAccessible::PageTabList);
    ASSERT_EQ(row->childCount(), 5);
    QAccessibleInterface *backup = row->child(0);
    EXPECT_EQ(backup->role(), QAccessible::PageTab);
    EXPECT_EQ(backup->text(QAccessible::Name), QStringLiteral("BACKUP"));
    EXPECT_EQ(backup->text(QAccessible::Value), QStringLiteral("backup running"));
    EXPECT_TRUE(backup->state().selected);
    // Browse is running but has no running text; restore has one but is not running. Both end up
    // with an empty value.
    EXPECT_EQ(row->child(2)->text(QAccessible::Value), QString());
    EXPECT_EQ(row->child(1)->text(QAccessible::Value), QString());
}

TEST_F(TabBarTest, PaintsTheSelectedPillInTheAccent)
{
    const QImage image = test::rendered(bar);
    const QRectF backup = bar.optionRect(int(MainTab::backup));
    const QRectF restore = bar.optionRect(int(MainTab::restore));
    // At a point of the widget.
    const auto colourAt = [&](QPointF point) {
        return image.pixelColor(test::pictured(bar, point).toPoint());
    };
    // Three in from the pill's corner is clear of the caption, which starts 12 in and 6 down.
    EXPECT_TRUE(
        test::isColour(colourAt(backup.topLeft() + QPointF(3, 3)), Theme::current().m8Accent()));
    // Far from the selected pill's glow.
    EXPECT_TRUE(test::isColour(colourAt(QPointF(restore.right() - 3, restore.top() + 3)),
                               Theme::current().m8Palette().bg1));
}

} // namespace
} // namespace quillo
