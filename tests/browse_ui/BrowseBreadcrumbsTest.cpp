/*
 * Checks the breadcrumb bar in two layers. The first tests call its static functions with a
 * made-up measure of ten points a character, so widths can be worked out by hand and no bar is
 * built. The later ones show a real bar and look at its crumbs, its chosen line and the calls that
 * clicks and keys cause. Both layers share the candidate lines, ordered from the whole path down
 * to the fallback: a bar's shown line is judged by its index among them. The fixture's callbacks
 * append to one list, so the order of clicks matters.
 */
#include "browse/ui/BrowseBreadcrumbs.h"

#include "design/Theme.h"
#include "design/components/LineText.h"
#include "support/Wait.h"

#include <QEnterEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace quillo {
namespace {

using Line = BrowseBreadcrumbs::Line;

// The width sums rest on the lengths of these names: 5, 5 and 7 characters, thus 50, 50 and 70
// points.
const QStringList kPath{QStringLiteral("alpha"), QStringLiteral("bravo"),
                        QStringLiteral("charlie")};

// Ten points a character; the prompt 20, a separator 10.
double tenPerCharacter(const QString &title, bool)
{
    return 10.0 * double(title.size());
}

// Takes the full title, not the text drawn, so a crumb cut to fit still compares by its whole
// name.
QStringList titles(const QList<BreadcrumbButton *> &crumbs)
{
    QStringList found;
    for (const BreadcrumbButton *crumb : crumbs)
        found << crumb->title();
    return found;
}

TEST(BrowseBreadcrumbsLines, OffersEveryFoldFromTheWholePathDownToTheFallback)
{
    // The third value of a line is the number of leading folders folded away. With three folders
    // it runs 0, 1, 2 and the fallback repeats 2, since the current folder stays out of the fold.
    // The root and a single folder have no leading folder to fold, so both get just the whole line
    // and a fallback with 0.
    const struct {
        const char *name;
        int count;
        QList<Line> lines;
    } cases[] = {
        {"root", 0, {{true, false, 0, true}, {false, true, 0, false}}},
        {"one folder", 1, {{true, false, 0, true}, {false, true, 0, false}}},
        {"three folders",
         3,
         {{true, false, 0, true},
          {true, true, 1, true},
          {true, true, 2, true},
          {false, true, 2, false}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BrowseBreadcrumbs::candidateLines(c.count), c.lines);
    }
}

TEST(BrowseBreadcrumbsLines, ChoosesTheLongestLineThatFitsElseTheFallback)
{
    // Whole line: 20 + (8 + 40) + 3 × (8 + 10 + 8 + name) = 316; folding "alpha" into "…"
    // gives 276, folding "bravo" too 200; the fallback ("~/ … / charlie") 134.
    const QList<Line> lines = BrowseBreadcrumbs::candidateLines(3);
    const QString root = QStringLiteral("ROOT");
    // The fallback has no root crumb: 20 + (8 + 10) for the fold + (8 + 10 + 8 + 70) for "charlie"
    // = 134.
    const double widths[] = {316, 276, 200, 134};
    for (int i = 0; i < lines.size(); ++i)
        EXPECT_EQ(BrowseBreadcrumbs::idealWidth(lines[i], kPath, root, tenPerCharacter, 20, 10),
                  widths[i]);
    // The bounds are inclusive: 316 points still take the whole line, 315 the next one. Below 134
    // no line fits, yet 10 gives index 3, so too little room still yields a valid index.
    const struct {
        double available;
        int chosen;
    } cases[] = {{1000, 0}, {316, 0}, {315, 1}, {276, 1}, {275, 2},
                 {200, 2},  {199, 3}, {134, 3}, {10, 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.available);
        EXPECT_EQ(
            BrowseBreadcrumbs::chosenLine(lines, kPath, root, c.available, tenPerCharacter, 20, 10),
            c.chosen);
    }
}

TEST(BrowseBreadcrumbsLines, NamesTheFoldedFoldersAndCountsWithoutASingular)
{
    // The number says how many folders are folded, counted from the left. The root title leads
    // even when it is 0, so a fold that hides just the root still has a help text.
    EXPECT_EQ(BrowseBreadcrumbs::foldedHelp("ROOT", kPath, 0), "ROOT");
    EXPECT_EQ(BrowseBreadcrumbs::foldedHelp("ROOT", kPath, 2), "ROOT / alpha / bravo");
    // A count that is not known yet shows an ellipsis, which keeps it apart from a real 0.
    EXPECT_EQ(BrowseBreadcrumbs::itemCountText(std::nullopt), "… items");
    EXPECT_EQ(BrowseBreadcrumbs::itemCountText(0), "0 items");
    EXPECT_EQ(BrowseBreadcrumbs::itemCountText(1), "1 item");
    EXPECT_EQ(BrowseBreadcrumbs::itemCountText(42), "42 items");
}

class BrowseBreadcrumbsTest : public ::testing::Test
{
protected:
    BrowseBreadcrumbs bar;
    QStringList calls;

    BrowseBreadcrumbsTest()
    {
        bar.setRootTitle(QStringLiteral("BACKUP"));
        // The root has a callback of its own, so a jump index counts folders in the path, not
        // crumbs: the first crumb after the root gives 0.
        bar.setOnRoot([this] { calls << QStringLiteral("root"); });
        bar.setOnJump([this](int index) { calls << QString::number(index); });
        bar.setItemCount(7);
    }
    void showAt(int width)
    {
        bar.resize(width, bar.sizeHint().height());
        bar.show();
    }
    BreadcrumbButton *crumb(const QString &title) const
    {
        // Null means that no crumb has this title, as for a folder folded into "…". The tests use
        // the result unchecked, so they must ask for titles that the current width shows.
        for (BreadcrumbButton *found : bar.crumbs()) {
            if (found->title() == title)
                return found;
        }
        return nullptr;
    }
};

TEST_F(BrowseBreadcrumbsTest, ShowsTheWholePathWhenItFitsAndJumpsFromEachCrumb)
{
    bar.setPath(kPath);
    showAt(1200);
    EXPECT_EQ(titles(bar.crumbs()), QStringList({"BACKUP", "alpha", "bravo", "charlie"}));
    EXPECT_EQ(bar.itemCount(), "7 items");
    EXPECT_TRUE(crumb("charlie")->isCurrent());
    EXPECT_FALSE(crumb("BACKUP")->isCurrent());
    for (const char *title : {"BACKUP", "alpha", "charlie"})
        QTest::mouseClick(crumb(QString::fromLatin1(title)), Qt::LeftButton);
    // The current crumb still calls its action.
    EXPECT_EQ(calls, QStringList({"root", "0", "2"}));
}

// A keyboard user reaches each crumb with Tab (a click leaves the focus where it was) and
// presses it with Return or Space.
TEST_F(BrowseBreadcrumbsTest, TheKeysReachAndPressEachCrumb)
{
    bar.setPath(kPath);
    showAt(1200);
    for (BreadcrumbButton *each : bar.crumbs())
        EXPECT_EQ(each->focusPolicy(), Qt::TabFocus) << each->title().toStdString();
    // Return, the keypad's Enter and Space are three different keys to Qt. Pressing them on three
    // different crumbs tells their calls apart.
    QTest::keyClick(crumb("BACKUP"), Qt::Key_Return);
    QTest::keyClick(crumb("alpha"), Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(crumb("bravo"), Qt::Key_Space);
    EXPECT_EQ(calls, QStringList({"root", "0", "1"}));
}

TEST_F(BrowseBreadcrumbsTest, NarrowingFoldsLeadingFoldersNeverMoreThanNeeded)
{
    bar.setPath(QStringList{QStringLiteral("Samples"), QStringLiteral("Drums"),
                            QStringLiteral("Acoustic"), QStringLiteral("Kits"),
                            QStringLiteral("Vintage kit with a long name")});
    showAt(1200);
    // Index of the line chosen at the width before. A higher index is a shorter line, so it may
    // not fall while the bar narrows. A shown line that is not a candidate gives -1 from indexOf
    // and fails the same check.
    int previous = 0;
    const QList<Line> lines = BrowseBreadcrumbs::candidateLines(5);
    for (int width = 1200; width >= 120; width -= 10) {
        SCOPED_TRACE(width);
        bar.resize(width, bar.height());
        const std::optional<Line> shown = bar.shownLine();
        ASSERT_TRUE(shown.has_value());
        const int index = int(lines.indexOf(*shown));
        EXPECT_GE(index, previous); // narrower never shows a longer line
        previous = index;
        const QList<BreadcrumbButton *> shownCrumbs = bar.crumbs();
        // Crumbs stay clear of the count, and the current folder is always last.
        if (shown->fixed) {
            // QRect::right() is left + width - 1, the last column inside, hence the final -1: at
            // width 1200 the crumb may reach 1173.
            EXPECT_LE(shownCrumbs.last()->geometry().right(), width - 18 - 8 - 1);
        }
        EXPECT_EQ(shownCrumbs.last()->title(), "Vintage kit with a long name");
        EXPECT_TRUE(shownCrumbs.last()->isCurrent());
    }
    // The narrowest widths must have reached the fallback; without this, a bar that stopped
    // folding early could pass the loop.
    EXPECT_EQ(previous, lines.size() - 1);
}

TEST_F(BrowseBreadcrumbsTest, TheFallbackCutsOnlyTheCurrentCrumbAndItsFoldJumpsToTheDeepestFolded)
{
    const QString last = QStringLiteral("a folder with a very long name indeed");
    bar.setPath(QStringList{QStringLiteral("Samples"), QStringLiteral("Drums"), last});
    showAt(260);
    // Two of the three folders are folded here. The checks below hold for this line alone, so the
    // test stops if the width picked another.
    ASSERT_EQ(bar.shownLine(), (Line{false, true, 2, false}));
    EXPECT_EQ(titles(bar.crumbs()), QStringList({"…", last}));
    BreadcrumbButton *fold = crumb(QStringLiteral("…"));
    EXPECT_EQ(fold->toolTip(), "BACKUP / Samples / Drums");
    EXPECT_EQ(fold->width(), fold->sizeHint().width());
    BreadcrumbButton *current = crumb(last);
    EXPECT_LT(current->width(), current->sizeHint().width());
    EXPECT_TRUE(current->shownTitle().contains(QChar(0x2026)));
    // The first letter and the last word both survive, so the cut lies in the middle of the title.
    EXPECT_TRUE(current->shownTitle().startsWith(u'a'));
    EXPECT_TRUE(current->shownTitle().endsWith(QStringLiteral("indeed")));
    // The fold hides the root, "Samples" (0) and "Drums" (1). It jumps to the last of them, hence
    // 1.
    QTest::mouseClick(fold, Qt::LeftButton);
    EXPECT_EQ(calls, QStringList({"1"}));
}

TEST_F(BrowseBreadcrumbsTest, AtTheRootTheFallbackFoldCallsRoot)
{
    showAt(1200);
    EXPECT_EQ(titles(bar.crumbs()), QStringList({"BACKUP"}));
    EXPECT_TRUE(crumb("BACKUP")->isCurrent());
    // With no path set the root is the current crumb. A title of 200 letters cannot fit in 200
    // pixels, which forces the fallback: the fold alone, with the root's name as its help.
    bar.setRootTitle(QString(200, u'R'));
    bar.resize(200, bar.height());
    EXPECT_EQ(titles(bar.crumbs()), QStringList({"…"}));
    EXPECT_EQ(crumb("…")->toolTip(), QString(200, u'R'));
    QTest::mouseClick(crumb("…"), Qt::LeftButton);
    EXPECT_EQ(calls, QStringList({"root"}));
}

TEST_F(BrowseBreadcrumbsTest, OneFolderFoldsToTheFolderAloneAndItsFoldCallsRoot)
{
    bar.setPath({QStringLiteral("Songs")});
    showAt(1200);
    EXPECT_EQ(titles(bar.crumbs()), QStringList({"BACKUP", "Songs"}));
    bar.setRootTitle(QString(200, u'R'));
    bar.resize(300, bar.height());
    EXPECT_EQ(titles(bar.crumbs()), QStringList({"…", "Songs"}));
    // No folder is folded, so the fold stands for the root alone and calls the root callback, not
    // a jump.
    QTest::mouseClick(crumb("…"), Qt::LeftButton);
    EXPECT_EQ(calls, QStringList({"root"}));
}

TEST_F(BrowseBreadcrumbsTest, ASummaryHidesCrumbsAndCount)
{
    bar.setPath(kPath);
    bar.setItemCount(std::nullopt);
    showAt(900);
    EXPECT_EQ(bar.itemCount(), "… items");
    bar.setSummary(QStringLiteral("3 RESULTS FOR \"kick\""));
    EXPECT_TRUE(bar.crumbs().isEmpty());
    EXPECT_FALSE(bar.shownLine().has_value());
    EXPECT_EQ(bar.itemCount(), QString());
    EXPECT_EQ(bar.shownSummary(), "3 RESULTS FOR \"kick\"");
    // The path was not set again: the summary covers the crumbs but the bar keeps its path, so
    // clearing the summary restores them.
    bar.setSummary(std::nullopt);
    EXPECT_EQ(titles(bar.crumbs()), QStringList({"BACKUP", "alpha", "bravo", "charlie"}));
}

TEST_F(BrowseBreadcrumbsTest, HoverBrightensOnlyCrumbsThatAreNotCurrent)
{
    bar.setPath(kPath);
    showAt(1200);
    const M8Theme::Palette &p = Theme::current().m8Palette();
    BreadcrumbButton *alpha = crumb("alpha");
    BreadcrumbButton *current = crumb("charlie");
    EXPECT_EQ(alpha->color(), p.ink2);
    EXPECT_EQ(current->color(), p.ink0);
    for (BreadcrumbButton *target : {alpha, current}) {
        // Sent straight to the crumb, so the result does not hang on where the real pointer is.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QCoreApplication::sendEvent(target, &enter);
    }
    EXPECT_TRUE(alpha->isHovering());
    // The colour may arrive some time after the event, so this waits for it. The current crumb is
    // checked after that wait, when a late change would show.
    EXPECT_TRUE(test::waitUntil([&] { return alpha->color() == p.ink0; }));
    EXPECT_EQ(current->color(), p.ink0);
}

} // namespace
} // namespace quillo
