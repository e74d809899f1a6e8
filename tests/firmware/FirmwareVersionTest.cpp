/*
 * Checks how firmware versions are read from text, ordered, hashed and found in file names; the
 * tests share no state. Table rows send text through a reader and compare the description of the
 * result, so expected values are in normalized form, such as "1.2.3 B", and std::nullopt means
 * that the input must be refused.
 */
#include "firmware/FirmwareVersion.h"

#include <gtest/gtest.h>

namespace quillo {
namespace {

// Keeps a refusal as std::nullopt, so one EXPECT_EQ covers both a wrong version and a wrongly
// accepted or refused input.
std::optional<QString> text(const std::optional<FirmwareVersion> &version)
{
    if (!version)
        return std::nullopt;
    return version->description();
}

TEST(FirmwareVersionTest, ReadsTheThreeForms)
{
    using Reader = std::optional<FirmwareVersion> (*)(const QString &);
    // Lambdas without captures convert to plain function pointers, which lets one table mix the
    // three readers.
    const Reader dotted = [](const QString &t) { return FirmwareVersion::fromDotted(t); };
    const Reader coded = [](const QString &t) { return FirmwareVersion::fromCoded(t); };
    const Reader line = [](const QString &t) { return FirmwareVersion::fromChangelogLine(t); };
    struct Case {
        Reader read;
        const char *input;
        std::optional<QString> expected;
    };
    // The dotted form wants exactly three runs of digits, drops leading zeros and reaches up to
    // 9223372036854775807; one more is refused. The coded form trims the ends and takes one
    // capital letter after a space. The changelog form also takes a letter directly after the
    // number, reads "A&B" as B, refuses "B&A" and "A&A", and refuses the number 1000.
    const Case cases[] = {
        {dotted, "1.2.3", QStringLiteral("1.2.3")},
        {dotted, "01.002.3", QStringLiteral("1.2.3")},
        {dotted, "1.2", std::nullopt},
        {dotted, "1.2.3.4", std::nullopt},
        {dotted, "1..3", std::nullopt},
        {dotted, "1.2.x", std::nullopt},
        {dotted, "9223372036854775808.0.0", std::nullopt},
        {dotted, "9223372036854775807.0.0", QStringLiteral("9223372036854775807.0.0")},
        {dotted, "+1.2.3", std::nullopt},
        {dotted, "1.2.3 ", std::nullopt},
        {coded, "1.2.3", QStringLiteral("1.2.3")},
        {coded, "1.2.3 B", QStringLiteral("1.2.3 B")},
        {coded, "1.2.3  B", QStringLiteral("1.2.3 B")},
        {coded, " 1.2.3 B ", QStringLiteral("1.2.3 B")},
        {coded, "", std::nullopt},
        {coded, "1.2.3 b", std::nullopt},
        {coded, "1.2.3 BC", std::nullopt},
        {coded, "1.2.3 B C", std::nullopt},
        {coded, "1.2.3B", std::nullopt},
        {line, "2024-05-01 - Version 4.1.0", QStringLiteral("4.1.0")},
        {line, "2024-05-01 - Version 4.1.0 B - New sampler", QStringLiteral("4.1.0 B")},
        {line, "2024-05-01 - Version 4.1.0B", QStringLiteral("4.1.0 B")},
        {line, "2024-05-01 - Version 4.1.0 A&B", QStringLiteral("4.1.0 B")},
        {line, "2024-05-01 - Version 4.1.0 B&A", std::nullopt},
        {line, "2024-05-01 - Version 4.1.0 A&A", std::nullopt},
        {line, " 2024-05-01 - Version 4.1.0", std::nullopt},
        {line, "2024-05-01 - Version 4.1", std::nullopt},
        {line, "2024-05-01 - Version 1000.0.0", std::nullopt},
        {line,
         "\xEF\xBB\xBF"
         "2024-05-01 - Version 4.1.0\r\r",
         QStringLiteral("4.1.0")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        // Decoded as UTF-8 because the last row begins with a byte order mark, which Latin-1 would
        // turn into three separate letters.
        EXPECT_EQ(text(c.read(QString::fromUtf8(c.input))), c.expected);
    }
}

// Blank lines are skipped, among them one with nothing but a byte order mark and a carriage
// return. The first line with text must itself be an entry: "Changelog" ends the search although a
// valid entry follows it.
TEST(FirmwareVersionTest, TakesTheChangelogsFirstEntryOnly)
{
    EXPECT_EQ(
        text(FirmwareVersion::latestInChangelog(QString::fromUtf8(
            "\n   \n\xEF\xBB\xBF\r\n2024-05-01 - Version 4.1.0 - x\n2023-01-01 - Version 3.0.0"))),
        QStringLiteral("4.1.0"));
    EXPECT_FALSE(FirmwareVersion::latestInChangelog(
        QStringLiteral("Changelog\n2024-05-01 - Version 4.1.0")));
    EXPECT_FALSE(FirmwareVersion::latestInChangelog(QStringLiteral(" \n\t\n")));
}

TEST(FirmwareVersionTest, OrdersNumbersThenLetters)
{
    // Listed in rising order. No letter sorts before A, 1.9.0 before 1.10.0 shows that numbers are
    // not compared as text, and 1.99.99 Z before 2.0.0 shows that the first number outweighs the
    // rest.
    const FirmwareVersion ordered[] = {{1, 2, 3, std::nullopt},  {1, 2, 3, QChar(u'A')},
                                       {1, 2, 3, QChar(u'B')},   {1, 2, 4, std::nullopt},
                                       {1, 9, 0, std::nullopt},  {1, 10, 0, std::nullopt},
                                       {1, 99, 99, QChar(u'Z')}, {2, 0, 0, std::nullopt}};
    // Starts at 1 because each step compares an entry with the one before it.
    for (std::size_t i = 1; i < std::size(ordered); ++i) {
        SCOPED_TRACE(ordered[i].description().toStdString());
        EXPECT_LT(ordered[i - 1], ordered[i]);
    }
}

TEST(FirmwareVersionTest, HashesEqualVersionsAlike)
{
    const FirmwareVersion b{1, 2, 3, QChar(u'B')};
    // The second version is rebuilt from the text "1.2.3 B", and both use the seed 7, since hashes
    // are comparable only under the same seed.
    EXPECT_EQ(qHash(b, 7), qHash(*FirmwareVersion::fromCoded(b.description()), 7));
    // Unequal values may share a hash in general; this pair shows that the letter takes part in
    // it.
    EXPECT_NE(qHash(b), qHash(FirmwareVersion{1, 2, 3, std::nullopt}));
}

TEST(FirmwareVersionTest, ReadsFirmwareFileNames)
{
    struct Case {
        const char *name;
        std::optional<QString> version;
        // Compared only in rows that expect a version; refused names leave the default.
        FirmwareModel model = FirmwareModel::model01;
    };
    // The whole name must match, capitals included. The letter belongs directly to the last
    // number, so "0B" is read while "0_B" is refused, and a folder in front of the name is refused
    // too.
    const Case cases[] = {
        {"M8_V4_1_0_MODEL01.bin", QStringLiteral("4.1.0"), FirmwareModel::model01},
        {"M8_V4_1_0B_MODEL02.bin", QStringLiteral("4.1.0 B"), FirmwareModel::model02},
        {"m8_v4_1_0_model01.bin", std::nullopt},
        {"M8_V4_1_0_MODEL03.bin", std::nullopt},
        {"M8_V4_1_0_B_MODEL01.bin", std::nullopt},
        {"M8_V4_1_0_MODEL01.BIN", std::nullopt},
        {"M8_V1000_0_0_MODEL01.bin", std::nullopt},
        {"x/M8_V4_1_0_MODEL01.bin", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<FirmwareBinName> name =
            FirmwareBinName::fromFileName(QString::fromLatin1(c.name));
        EXPECT_EQ(name ? std::optional(name->version.description()) : std::nullopt, c.version);
        if (name && c.version) {
            EXPECT_EQ(name->model, c.model);
        }
    }
}

TEST(FirmwareVersionTest, SpellsModelsAsFilesAndFoldersDo)
{
    // An ASSERT, so that the indexing below cannot run past the end of the list.
    ASSERT_EQ(kFirmwareModels.size(), 2U);
    EXPECT_EQ(firmwareModelRawValue(kFirmwareModels[0]), QStringLiteral("MODEL01"));
    EXPECT_EQ(firmwareModelFolderName(kFirmwareModels[1]), QStringLiteral("Model02"));
    EXPECT_EQ(firmwareModelFromRawValue(QStringLiteral("MODEL02")), FirmwareModel::model02);
    // The folder spelling is not accepted as a raw value: the two spellings differ in case and are
    // not interchangeable.
    EXPECT_FALSE(firmwareModelFromRawValue(QStringLiteral("Model02")));
}

} // namespace
} // namespace quillo
