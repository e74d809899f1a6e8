/*
 * Checks that a number and its noun agree, with the plural either given or formed from the
 * singular.
 */
#include "core/CountText.h"

#include <gtest/gtest.h>

namespace quillo {
namespace {

TEST(CountTextTest, OnlyExactlyOneTakesTheSingular)
{
    struct Case {
        qint64 count;
        const char *singular;
        const char *plural;
        const char *expected;
    };
    // An empty plural means that an s is added in the noun's own case: FILE gives FILES, but Song,
    // which is not all capitals, gives Songs.
    const Case cases[] = {
        {1, "song", "", "1 song"},
        {0, "song", "", "0 songs"},
        {2, "version", "", "2 versions"},
        {-1, "file", "", "-1 files"},
        {1, "BACKUP SET", "BACKUP SETS", "1 BACKUP SET"},
        {12, "CHANGE", "CHANGES", "12 CHANGES"},
        {3, "child", "children", "3 children"},
        {2, "FILE", "", "2 FILES"},
        {0, "Song", "", "0 Songs"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(
            countText(c.count, QString::fromLatin1(c.singular), QString::fromLatin1(c.plural)),
            QString::fromUtf8(c.expected))
            << c.expected;
    EXPECT_EQ(countNoun(1, "file"), "file");
    EXPECT_EQ(countNoun(1000, "file"), "files");
}

} // namespace
} // namespace quillo
