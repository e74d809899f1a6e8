/*
 * Plants tracker modules at known offsets in filler bytes and checks which stretches
 * ModuleRipper::rip cuts out, under which names and in which order. ripperData lays a built module
 * into the filler, and the tests compare the result with that module's own bytes. Changes to
 * single header bytes then pin the limits between a module and data that merely carries a
 * signature. SCOPED_TRACE puts the table row into a failure message, and PrintTo keeps that
 * message short.
 */
#include "chip/ModuleRipper.h"

#include "AmigaDiskBuilder.h"
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace quillo::ModuleRipper {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// Ripped. It prints the size in place of the contents, which run to thousands of bytes.
void PrintTo(const Ripped &module, std::ostream *os)
{
    *os << module.name.toStdString() << " (" << module.contents.size() << " bytes)";
}

} // namespace quillo::ModuleRipper

namespace quillo {
namespace {

using ModuleRipper::Ripped;
using test::makeTestModule;

// `module` at `offset` in `size` bytes of filler that holds no signature.
QByteArray ripperData(const QByteArray &module, qsizetype offset, qsizetype size)
{
    QByteArray data(size, '\x55');
    // Takes out as many bytes as it puts in, so the result keeps `size` bytes as long as offset +
    // module.size() fits in it.
    data.replace(offset, module.size(), module);
    return data;
}

TEST(ModuleRipperTest, FindsEachSignatureAtOddOffsets)
{
    const struct {
        const char *signature;
        int channels;
    } cases[] = {{"M.K.", 4}, {"M!K!", 4}, {"FLT4", 4}, {"4CHN", 4},
                 {"6CHN", 6}, {"8CHN", 8}, {"FLT8", 8}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.signature);
        const QByteArray module = makeTestModule("tune", c.signature, c.channels, 5);
        // A header of 1084 bytes, one pattern of 64 rows with 4 bytes per channel, and 5 sample
        // words: 2118 bytes for 4 channels, 3142 for 8.
        ASSERT_EQ(module.size(), 1084 + 256 * c.channels + 10);
        for (qsizetype offset : {0, 1, 3, 511, 4097}) {
            SCOPED_TRACE(offset);
            // The data ends with the module's last byte, so chopping one byte leaves the sample
            // incomplete, and an incomplete module must not be reported.
            const QByteArray tight = ripperData(module, offset, offset + module.size());
            EXPECT_EQ(ModuleRipper::rip(tight), (std::vector<Ripped>{{"tune.mod", module}}));
            EXPECT_TRUE(ModuleRipper::rip(tight.chopped(1)).empty()) << "one byte short";
        }
    }
}

TEST(ModuleRipperTest, ModulesAreFoundInOrderAndNotInsideEachOther)
{
    // The first module's sample data holds a whole module, which is part of the first.
    QByteArray outer = makeTestModule("", "M.K.", 4, 2000);
    const QByteArray inner = makeTestModule("inner");
    // The sample data starts at 1084 + 1024 = 2108, so the inner module begins 100 bytes into the
    // sample's 4000 bytes.
    outer.replace(1084 + 1024 + 100, inner.size(), inner);
    const QByteArray next = makeTestModule("", "6CHN", 6);
    const QByteArray data = QByteArray(7, '\0') + outer + next;

    const std::vector<Ripped> expected{{"RIPPED 1.mod", outer}, {"RIPPED 2.mod", next}};
    EXPECT_EQ(ModuleRipper::rip(data), expected);
    // Equal modules back to back both come out: the search goes on right behind the first, and the
    // repeated name is left as it is.
    EXPECT_EQ(ModuleRipper::rip(QByteArray(7, '\0') + inner + inner),
              (std::vector<Ripped>{{"inner.mod", inner}, {"inner.mod", inner}}));
}

TEST(ModuleRipperTest, NamesComeFromPrintableTitles)
{
    // Spaces, tabs and no-break spaces are trimmed at the ends, but a line feed there counts as
    // unprintable and brings the numbered name. A title of 20 characters fills its field and has
    // no closing zero.
    const struct {
        QByteArray title;
        QString name;
    } cases[] = {
        {"  spaced out \t", "spaced out.mod"},
        {"\xa0no-break\xa0", "no-break.mod"},
        {QByteArray("cut\0after zero", 14), "cut.mod"},
        {"twenty characters!!!", "twenty characters!!!.mod"},
        {"", "RIPPED 1.mod"},
        {"   ", "RIPPED 1.mod"},
        {"caf\xe9", "RIPPED 1.mod"},
        {"line\n", "RIPPED 1.mod"},
        {"\x7f", "RIPPED 1.mod"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const std::vector<Ripped> found = ModuleRipper::rip(makeTestModule(c.title));
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].name, c.name);
    }
}

TEST(ModuleRipperTest, HeaderRulesDecideWhatIsAModule)
{
    const auto setByte = [](qsizetype at, int value) {
        return [at, value](QByteArray &m) { m[at] = char(value); };
    };
    // Sample headers start at 20 and take 30 bytes: length in words at +22, finetune at +24,
    // volume at +25, loop start at +26, loop length at +28. A one-word loop from word 20 ends at
    // 21, one past the sample, and passes; from word 21 it ends at 22 and doesn't.
    const struct {
        const char *name;
        std::function<void(QByteArray &)> change;
        qsizetype length; // the module's length, 0 when none is found
    } cases[] = {
        {"as built", [](QByteArray &) {}, 2148},
        {"no sample", setByte(20 + 23, 0), 0},
        {"only the last sample",
         [](QByteArray &m) {
             m[20 + 23] = 0;
             m[20 + 30 * 30 + 23] = 20;
         },
         2148},
        {"finetune 15", setByte(20 + 24, 15), 2148},
        {"finetune 16", setByte(20 + 24, 16), 0},
        {"volume 65", setByte(20 + 25, 65), 0},
        {"finetune of an empty sample", setByte(20 + 30 * 5 + 24, 16), 0},
        {"song length 0", setByte(950, 0), 0},
        {"song length 128", setByte(950, 128), 2148},
        {"song length 129", setByte(950, 129), 0},
        {"order beyond the song counts", setByte(952 + 127, 1), 3172},
        {"order 128", setByte(952 + 127, 128), 0},
        {"loop ending one word past the sample", setByte(20 + 27, 20), 2148},
        {"loop ending two words past the sample", setByte(20 + 27, 21), 0},
        {"loop of an empty sample", setByte(20 + 30 + 29, 200), 2148},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Sample 1 is 20 words long with a one-word loop at 0.
        QByteArray module = makeTestModule("m", "M.K.", 4, 20);
        c.change(module);
        // Order 1 asks for a second pattern, 1084 + 2 * 1024 + 40 = 3172 bytes, which the built
        // module of 2148 lacks; the filler behind it makes up the rest.
        const QByteArray data = ripperData(module, 5, 5 + 3200);
        const std::vector<Ripped> found = ModuleRipper::rip(data);
        if (c.length == 0) {
            EXPECT_TRUE(found.empty());
            continue;
        }
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].contents, data.mid(5, c.length));
    }
}

TEST(ModuleRipperTest, ShortDataHoldsNoModules)
{
    for (qsizetype size : {0, 1, 1083, 1084}) {
        SCOPED_TRACE(size);
        QByteArray data(size, '\0');
        // At 1084 bytes the signature fits exactly, but the header above it is zeros, with no
        // sample and a song length of 0.
        if (size >= 1084)
            data.replace(1080, 4, "M.K.");
        EXPECT_TRUE(ModuleRipper::rip(data).empty());
    }
}

} // namespace
} // namespace quillo
