#include "design/components/RowHoverFade.h"

#include "design/ThemeFixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quillo {
namespace {

class RowHoverFadeTest : public test::ThemeFixture
{
protected:
    RowHoverFade fade;

    // Moves the pointer and lets every look run half its way.
    void pointAt(const QString &row)
    {
        fade.setHovered(row);
        for (AnimatedValue *value : {&fade.fadeIn(), &fade.fadeOut()})
            if (value->isRunning())
                value->animation().setCurrentTime(value->animation().duration() / 2);
    }
};

// Across the rows: the row entered eases in from clear, the row left eases out from where it
// stood, an older one drops its look, and a row entered again while it eases out takes its look
// back from there.
TEST_F(RowHoverFadeTest, EachRowEasesFromWhereItStands)
{
    const double half = AnimatedValue::easeOut().valueForProgress(0.5);
    QSignalSpy changed(&fade, &RowHoverFade::rowChanged);
    pointAt(QStringLiteral("a"));
    EXPECT_NEAR(fade.level(QStringLiteral("a")), half, 1e-9);
    EXPECT_TRUE(changed.contains({QStringLiteral("a")}));

    pointAt(QStringLiteral("b"));
    EXPECT_NEAR(fade.level(QStringLiteral("a")), half - half * half, 1e-9);
    EXPECT_NEAR(fade.level(QStringLiteral("b")), half, 1e-9);

    const double leftA = fade.level(QStringLiteral("a"));
    changed.clear();
    pointAt(QStringLiteral("c"));
    EXPECT_EQ(fade.level(QStringLiteral("a")), 0.0) << "an older row drops its look";
    EXPECT_TRUE(changed.contains({QStringLiteral("a")})) << "and is painted again";
    EXPECT_GT(fade.level(QStringLiteral("b")), 0.0);
    EXPECT_LT(fade.level(QStringLiteral("b")), half);
    EXPECT_GT(leftA, 0.0);

    const double leftB = fade.level(QStringLiteral("b"));
    fade.setHovered(QStringLiteral("b"));
    EXPECT_EQ(fade.level(QStringLiteral("b")), leftB) << "back from where it stood";
    EXPECT_TRUE(fade.fadeIn().isRunning());

    fade.setHovered(QString());
    fade.fadeOut().finish();
    for (const char *row : {"a", "b", "c", ""})
        EXPECT_EQ(fade.level(QString::fromLatin1(row)), 0.0) << row;
}

} // namespace
} // namespace quillo
