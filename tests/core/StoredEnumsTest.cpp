/*
 * Pins the stored text of four enums: one template turns the values of each case array into text
 * and back, then compares the texts with a literal list.
 */
#include "core/M8ThemeTypes.h"
#include "core/MainTab.h"

#include <gtest/gtest.h>

namespace quillo {
namespace {

template <typename Enum, std::size_t N, typename Parse>
void expectRawValues(const std::array<Enum, N> &cases, Parse parse, const QStringList &expected)
{
    QStringList raws;
    for (Enum value : cases) {
        raws << rawValue(value);
        EXPECT_EQ(parse(rawValue(value)), value);
        // Parsing is case sensitive: "pink" gives a value, "PINK" gives nullopt.
        EXPECT_EQ(parse(rawValue(value).toUpper()), std::nullopt);
    }
    // Comparing whole lists also pins order and count, so a moved or added case fails here.
    EXPECT_EQ(raws, expected);
    EXPECT_EQ(parse(QString()), std::nullopt);
    EXPECT_EQ(parse(QStringLiteral("purple")), std::nullopt);
}

TEST(StoredEnumsTest, RawValuesRoundTripInCaseOrderAndRejectOtherText)
{
    using namespace M8Theme;
    expectRawValues(kAccents, accentFromRawValue, {"pink", "lime", "amber", "cyan", "violet"});
    expectRawValues(kTypeModes, typeModeFromRawValue, {"mono", "sans"});
    expectRawValues(kTypeScales, typeScaleFromRawValue, {"xs", "sm", "md", "lg", "xl"});
    expectRawValues(kMainTabs, mainTabFromRawValue,
                    {"backup", "restore", "browse", "remote", "settings"});
}

} // namespace
} // namespace quillo
