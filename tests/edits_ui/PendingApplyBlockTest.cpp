#include "edits/ui/PendingApplyBlock.h"

#include "design/components/LineText.h"
#include "design/components/M8PrimaryButton.h"

#include <QApplication>
#include <QBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace quillo {
namespace applyblock {
namespace {

SDCard cardNamed(const QString &name, const QString &uuid)
{
    return SDCard{"/media/" + name, name, uuid, SDCard::Kind::m8};
}

TEST(PendingApplyBlockTexts, countWording)
{
    const struct {
        int count;
        bool connected;
        QString text;
    } cases[] = {
        {1, true, "1 EDIT STAGED"},
        {3, true, "3 EDITS STAGED"},
        {0, true, "0 EDITS STAGED"},
        {-1, true, "-1 EDITS STAGED"},
        {2, false, "2 EDITS STAGED \u00b7 CONNECT THE M8 TO APPLY"},
        {1, false, "1 EDIT STAGED \u00b7 CONNECT THE M8 TO APPLY"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PendingApplyBlock::countText(c.count, c.connected), c.text) << c.count;
}

TEST(PendingApplyBlock, rowsInTheHoldersOrderAndApplyPassesItsRowsCard)
{
    QList<SDCard> applied;
    PendingApplyBlock block([&](const SDCard &card) { applied.append(card); });
    block.setRows({}, {});
    EXPECT_TRUE(block.isEmpty());
    EXPECT_TRUE(block.rowTexts().isEmpty());

    block.setRows({}, {{"AWAY_00000001", 2}});
    EXPECT_FALSE(block.isEmpty());
    EXPECT_TRUE(block.applyButtons().isEmpty());

    const SDCard zeta = cardNamed("ZETA", "1111-1111");
    const SDCard alpha = cardNamed("ALPHA", "2222-2222");
    block.setRows({{zeta, 1, "ZETA"}, {alpha, 3, "Live rig"}}, {{"AAA_00000001", 2}});
    EXPECT_EQ(block.rowTexts(),
              (QStringList{"ZETA  1 EDIT STAGED", "Live rig  3 EDITS STAGED",
                           "AAA_00000001  2 EDITS STAGED \u00b7 CONNECT THE M8 TO APPLY"}));
    ASSERT_EQ(block.applyButtons().size(), 2);
    EXPECT_EQ(block.applyButtons()[1]->title(), "APPLY\u2026");
    block.applyButtons()[1]->accessiblePress();
    EXPECT_EQ(applied, QList<SDCard>{alpha});
}

TEST(PendingApplyBlock, longNamesStayOnOneLine)
{
    PendingApplyBlock block([](const SDCard &) {});
    const QString name(120, u'N');
    block.setRows({{cardNamed(name, "3333-3333"), 2, name}}, {});
    block.resize(360, 200);
    block.show();
    QCoreApplication::processEvents();
    const QList<LineText *> texts = block.findChildren<LineText *>();
    const auto line = std::find_if(texts.cbegin(), texts.cend(),
                                   [&](const LineText *t) { return t->text() == name; });
    ASSERT_NE(line, texts.cend());
    EXPECT_LT((*line)->displayedText().size(), name.size());
    EXPECT_LE((*line)->height(), 2 * (*line)->fontMetrics().height());
}

// An APPLY… with the focus, made anew with its rows, keeps the focus at its place (the last one
// when there are fewer rows); with no APPLY… left the focus goes to the stop after the block,
// also while another window has the keys.
TEST(PendingApplyBlock, theFocusOfAnApplyStaysWithTheRowsOrGoesToTheNextStop)
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *block = new PendingApplyBlock([](const SDCard &) {});
    auto *next = new QPushButton("Next");
    column->addWidget(new QPushButton("Before"));
    column->addWidget(block);
    column->addWidget(next);
    const SDCard one = cardNamed("ONE", "1111-1111");
    const SDCard two = cardNamed("TWO", "2222-2222");
    block->setRows({{one, 1, "ONE"}, {two, 2, "TWO"}}, {});
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    block->applyButtons().at(1)->setFocus(Qt::TabFocusReason);

    // The rows shown again stay as they are, the focus with them: no move without a key.
    QStringList moves;
    const QMetaObject::Connection watching =
        QObject::connect(qApp, &QApplication::focusChanged, &window, [&](QWidget *, QWidget *now) {
            moves << (now ? now->objectName() : "none");
        });
    const QPointer<M8PrimaryButton> shown = block->applyButtons().at(1);
    block->setRows({{one, 1, "ONE"}, {two, 2, "TWO"}}, {});
    EXPECT_EQ(block->applyButtons().at(1), shown.data());
    EXPECT_TRUE(moves.isEmpty()) << moves.join(u',').toStdString();
    QObject::disconnect(watching);

    block->setRows({{one, 1, "ONE"}, {two, 3, "TWO"}}, {});
    EXPECT_EQ(QApplication::focusWidget(), block->applyButtons().at(1));
    // Showing as it takes the focus, not on a later turn of the event loop.
    EXPECT_TRUE(block->applyButtons().at(1)->isVisible());
    block->setRows({{one, 1, "ONE"}}, {{"AWAY_00000001", 2}});
    EXPECT_EQ(QApplication::focusWidget(), block->applyButtons().at(0));

    // Another window has the keys (the pending edits sheet): they come back to the next stop.
    QWidget sheet;
    sheet.show();
    QApplication::setActiveWindow(&sheet);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    block->setRows({}, {{"AWAY_00000001", 2}});
    EXPECT_EQ(window.focusWidget(), next);
    sheet.hide();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(QApplication::focusWidget(), next);
}

// With no APPLY… left, a result's heading made a stop is passed over for the control after it:
// focused, it would read the old result as if it were new.
TEST(PendingApplyBlock, theLastApplyGoneHandsTheFocusToAControlBeforeAText)
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *block = new PendingApplyBlock([](const SDCard &) {});
    auto *heading = new LineText(QStringLiteral("RESTORE COMPLETE"),
                                 {[] { return QFont(); }, [] { return QColor(Qt::black); }});
    heading->setTabStop(true);
    auto *close = new QPushButton("Close");
    column->addWidget(block);
    column->addWidget(heading);
    column->addWidget(close);
    const SDCard one = cardNamed("ONE", "1111-1111");
    block->setRows({{one, 1, "ONE"}}, {});
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    block->applyButtons().at(0)->setFocus(Qt::TabFocusReason);

    block->setRows({}, {});
    EXPECT_EQ(QApplication::focusWidget(), close);

    // A text is still better than no stop at all.
    close->hide();
    block->setRows({{one, 1, "ONE"}}, {});
    QCoreApplication::processEvents(); // the new row shown
    block->applyButtons().at(0)->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), block->applyButtons().at(0));
    block->setRows({}, {});
    EXPECT_EQ(QApplication::focusWidget(), heading);
}

} // namespace
} // namespace applyblock
} // namespace quillo
