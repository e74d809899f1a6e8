/*
 * Feeds PowerPacker files that are made by hand, symbol by symbol with Cruncher, or from whole
 * inputs with crunch, and checks the unpacked bytes. The recognition test looks at the header
 * alone; the others run decrunch, which takes the file and the largest length the caller accepts.
 * Symbols are written in reading order, and the output grows from its end towards its start, so
 * expected texts read backwards against the chain of calls. Damaged files have to end in a Failure
 * with one fixed message.
 */
#include "chip/PowerPacker.h"

#include "PowerPackerCruncher.h"
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace quillo {
namespace powerpacker_test {

using test::pp::crunch;
using test::pp::Cruncher;

TEST(PowerPackerTest, RecognisesPackedFilesByMagicAndEfficiencyTable)
{
    // Eight bytes are enough to be recognised: the magic and four widths from 9 to 15. The first
    // row has neither stream nor trailer and still counts as packed.
    const struct {
        const char *name;
        QByteArray data;
        bool packed;
    } cases[] = {
        {"widths 9 10 12 14", QByteArray("PP20\x09\x0a\x0c\x0e"), true},
        {"widths 15 and more bytes", QByteArray("PP20\x0f\x0f\x0f\x0f\x01\x02\x03\x04"), true},
        {"width 8", QByteArray("PP20\x09\x08\x0c\x0e"), false},
        {"width 16", QByteArray("PP20\x09\x0a\x0c\x10"), false},
        {"other magic", QByteArray("PX20\x09\x0a\x0c\x0e"), false},
        {"seven bytes", QByteArray("PP20\x09\x0a\x0c"), false},
        {"empty", QByteArray(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PowerPacker::isPacked(c.data), c.packed);
    }
}

TEST(PowerPackerTest, DecrunchesEachKindOfSymbol)
{
    // In the row for kinds 1 and 2, "cd" lands at bytes 7 and 8. The match of 4 at offset 1
    // repeats it as "cdcd" in bytes 3 to 6, and the match of 3 at offset 4 copies bytes 7, 6 and 5
    // to 2, 1 and 0, which gives "cdc" in front.
    const struct {
        const char *name;
        QByteArray file;
        // A count that is too long is cut, not refused: a match of 40 with 4 bytes left writes 4.
        // In "y\0xy" byte 1 takes its value from byte 4, outside the output and so zero, while
        // byte 0 takes the 'y' from byte 3.
        QByteArray expected;
    } cases[] = {
        // Made by hand: bits 0, 00, 01000001 read from byte 9 up, then byte 8.
        {"one literal", QByteArray("PP20\x09\x09\x09\x09\x04\x10\x00\x00\x01\x00", 14), "A"},
        {"skipped bits before the first symbol", Cruncher().literals("Hi").file(2, 13), "Hi"},
        {"literal run cut to the space left, rest of the stream unread",
         Cruncher().literals("xyz", 5).bits(0xFFFF, 16).file(3), "xyz"},
        {"match before any output copies zeros", Cruncher().match(2, 5).literals("ab").file(4),
         QByteArray("ab\0\0", 4)},
        {"offset 0 repeats the last byte",
         Cruncher().literals("z").match(3, 0).literals("q").file(5), "qzzzz"},
        {"kind 1 and 2 offsets", Cruncher().literals("cd").match(4, 1).match(3, 4).file(9),
         "cdccdcdcd"},
        {"source past the end reads zero", Cruncher().literals("xy").match(2, 2).file(4),
         QByteArray("y\0xy", 4)},
        {"long match, 7-bit offset whatever the table says, length 5 + 7 + 7 + 2",
         Cruncher({9, 10, 11, 15}).literals("ab").match(21, 1).literals("Q").file(24),
         "Qb" + QByteArray("ab").repeated(11)},
        {"long match with the table's width",
         Cruncher().literals("ab").match(5, 1, true).literals("Z").file(8), "Zbababab"},
        {"long match runs cut to the space left", Cruncher().literals("ab").match(40, 1).file(6),
         "ababab"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PowerPacker::decrunch(c.file, PowerPacker::kMaximumUnpacked), c.expected);
    }
}

TEST(PowerPackerTest, RoundTripsWhatTheGreedyCruncherMakes)
{
    // The fixed seed gives the same noise in each run, so a failure can be repeated.
    std::mt19937 random(7);
    QByteArray noise(3000, '\0');
    for (char &byte : noise)
        byte = char(random());
    QByteArray mixed;
    // Numbers, repeated words and snippets of 0 to 8 noise bytes mix literals with matches of many
    // lengths. A round adds at least 3 bytes, so i stays below 1000 and mid() stays inside the
    // noise.
    for (int i = 0; mixed.size() < 3000; ++i)
        mixed +=
            QByteArray::number(i % 97) + (i % 5 ? " notes " : "\xff\x80") + noise.mid(i, i % 9);
    // The zeros become one match of 5000, since bytes past the end read as zero; the run of 'x'
    // needs one literal first, then a match of 699.
    const QByteArray inputs[] = {noise, QByteArray(5000, '\0'), QByteArray(700, 'x'), mixed,
                                 QByteArray("\x01", 1)};
    for (const QByteArray &input : inputs) {
        SCOPED_TRACE(input.left(16).toHex().toStdString());
        const QByteArray file = crunch(input);
        ASSERT_TRUE(PowerPacker::isPacked(file));
        // The maximum is inclusive: a file that unpacks to exactly input.size() bytes is accepted.
        EXPECT_EQ(PowerPacker::decrunch(file, input.size()), input);
    }
}

TEST(PowerPackerTest, DecrunchesTheLargestLength)
{
    const std::uint32_t largest = 0xFFFFFF;
    // The trailer holds the length in three bytes, so 0xFFFFFF is the most it can state. One
    // literal and one match at offset 0 fill it with copies of 'm'.
    const QByteArray file = Cruncher().literals("m").match(largest - 1, 0).file(largest);
    const QByteArray out = PowerPacker::decrunch(file, PowerPacker::kMaximumUnpacked);
    ASSERT_EQ(out.size(), qsizetype(largest));
    EXPECT_EQ(out.count('m'), out.size());
}

TEST(PowerPackerTest, DamagedOrHostileFilesFailWithTheOneText)
{
    const QByteArray ok = Cruncher().literals("abc").file(3);
    // The widths sit in bytes 4 to 7; 8 and 16 are the nearest values outside the permitted 9 to
    // 15.
    QByteArray bad8 = ok;
    bad8[6] = 8;
    QByteArray bad16 = ok;
    bad16[7] = 16;
    const struct {
        const char *name;
        // The stream is read from its last byte backwards, so remove(8, 1) takes away the bits
        // read last. For "abcdefgh" the symbol needs 1 + 6 + 64 = 71 bits in 9 bytes, and the 64
        // bits left run out in the final literal.
        QByteArray file;
        std::int64_t maximum;
    } cases[] = {
        {"unpacked", QByteArray("plain text, no header"), PowerPacker::kMaximumUnpacked},
        {"width 8", bad8, PowerPacker::kMaximumUnpacked},
        {"width 16", bad16, PowerPacker::kMaximumUnpacked},
        {"8 bytes", ok.left(8), PowerPacker::kMaximumUnpacked},
        {"11 bytes", ok.left(8) + QByteArray("\0\0\x01", 3), PowerPacker::kMaximumUnpacked},
        {"no stream", ok.left(8) + QByteArray("\0\0\x01\0", 4), PowerPacker::kMaximumUnpacked},
        {"length 0", Cruncher().literals("abc").file(0), PowerPacker::kMaximumUnpacked},
        {"length above the maximum", ok, 2},
        {"largest length above a smaller maximum",
         Cruncher().literals("m").match(0xFFFFFE, 0).file(0xFFFFFF), 0xFFFFFE},
        {"length larger than the stream holds", Cruncher().literals("abc").file(4),
         PowerPacker::kMaximumUnpacked},
        {"stream cut inside a literal", Cruncher().literals("abcdefgh").file(8).remove(8, 1),
         PowerPacker::kMaximumUnpacked},
        {"stream cut inside a long match",
         Cruncher().literals("ab").match(400, 1).file(402).remove(8, 1),
         PowerPacker::kMaximumUnpacked},
        {"skip count past the stream", Cruncher().literals("abc").file(3, 255).remove(8, 30),
         PowerPacker::kMaximumUnpacked},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const QByteArray out = PowerPacker::decrunch(c.file, c.maximum);
            // Reached when nothing was thrown; it records the failure and lets the remaining rows
            // run.
            ADD_FAILURE() << "decrunched " << out.size() << " bytes";
        } catch (const PowerPacker::Failure &failure) {
            EXPECT_EQ(failure.message(), QStringLiteral("THIS POWERPACKER FILE IS DAMAGED"));
        }
    }
}

} // namespace powerpacker_test
} // namespace quillo
