#include "core/UnicodeText.h"

#include <gtest/gtest.h>

namespace quillo {
namespace {

TEST(UnicodeTextTest, FoldingIgnoresCaseAndDiacriticsWithNoLocale)
{
    struct Case {
        const char *text;
        const char *expected;
    };
    const Case cases[] = {
        {"KICK 909.WAV", "kick 909.wav"},
        {"Kick~[1]_B^", "kick~[1]_b^"},
        {"", ""},
        {"Caf\xC3\xA9", "cafe"},  // precomposed é
        {"CAFE\xCC\x81", "cafe"}, // E and a combining acute
        {"\xC3\x85ngstr\xC3\xB6m", "angstrom"},
        {"Stra\xC3\x9F"
         "e",
         "strasse"},                                                      // ß folds to ss
        {"\xC3\x86ON", "\xC3\xA6on"},                                     // Æ has no mark to drop
        {"\xC4\xB0stanbul", "istanbul"},                                  // İ: I and a dot above
        {"K\xC4\xB1rm\xC4\xB1z\xC4\xB1", "k\xC4\xB1rm\xC4\xB1z\xC4\xB1"}, // dotless ı stays
        {"\xCE\xA3\xCE\xAF\xCF\x83\xCF\x85\xCF\x86\xCE\xBF\xCF\x82",
         "\xCF\x83\xCE\xB9\xCF\x83\xCF\x85\xCF\x86\xCE\xBF\xCF\x83"}, // Σίσυφος: final ς is σ
        {"\xEF\xAC\x81le", "file"},                                   // the ﬁ ligature
        {"\xED\x95\x9C\xEA\xB8\x80", "\xED\x95\x9C\xEA\xB8\x80"},     // Hangul composes again
    };
    for (const Case &c : cases)
        EXPECT_EQ(UnicodeText::folded(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected))
            << c.text;
}

TEST(UnicodeTextTest, NonASCIIIsAnyCharacterFromU0080)
{
    EXPECT_FALSE(UnicodeText::hasNonASCII(u""));
    EXPECT_FALSE(UnicodeText::hasNonASCII(u"kick\x7f"));
    EXPECT_TRUE(UnicodeText::hasNonASCII(u"\x80"));
    EXPECT_TRUE(UnicodeText::hasNonASCII(QString::fromUtf8("cafe\xCC\x81")));
}

} // namespace
} // namespace quillo
