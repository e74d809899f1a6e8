#include "edits/ui/PendingApplyBlock.h"

#include "design/components/LineText.h"
#include "design/components/M8PrimaryButton.h"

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
    block.setRows({{zeta, 1}, {alpha, 3}}, {{"AAA_00000001", 2}});
    EXPECT_EQ(block.rowTexts(),
              (QStringList{"ZETA  1 EDIT STAGED", "ALPHA  3 EDITS STAGED",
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
    block.setRows({{cardNamed(name, "3333-3333"), 2}}, {});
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

} // namespace
} // namespace applyblock
} // namespace quillo
