#include "firmware/FirmwareVersion.h"

#include <gtest/gtest.h>

namespace quillo {
namespace {

std::optional<QString> text(const std::optional<FirmwareVersion> &version)
{
    if (!version)
        return std::nullopt;
    return version->description();
}

TEST(FirmwareVersionTest, ReadsTheThreeForms)
{
    using Reader = std::optional<FirmwareVersion> (*)(const QString &);
    const Reader dotted = [](const QString &t) { return FirmwareVersion::fromDotted(t); };
    const Reader coded = [](const QString &t) { return FirmwareVersion::fromCoded(t); };
    const Reader line = [](const QString &t) { return FirmwareVersion::fromChangelogLine(t); };
    struct Case {
        Reader read;
        const char *input;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {dotted, "1.2.3", QStringLiteral("1.2.3")},
        {dotted, "01.002.3", QStringLiteral("1.2.3")},
        {dotted, "1.2", std::nullopt},
        {dotted, "1.2.3.4", std::nullopt},
        {dotted, "1..3", std::nullopt},
        {dotted, "+1.2.3", std::nullopt},
        {dotted, "1.2.3 ", std::nullopt},
        {coded, "1.2.3", QStringLiteral("1.2.3")},
        {coded, " 1.2.3  B ", QStringLiteral("1.2.3 B")},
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
        EXPECT_EQ(text(c.read(QString::fromUtf8(c.input))), c.expected);
    }
}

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
    const FirmwareVersion ordered[] = {{1, 2, 3, std::nullopt},  {1, 2, 3, QChar(u'A')},
                                       {1, 2, 3, QChar(u'B')},   {1, 2, 4, std::nullopt},
                                       {1, 9, 0, std::nullopt},  {1, 10, 0, std::nullopt},
                                       {1, 99, 99, QChar(u'Z')}, {2, 0, 0, std::nullopt}};
    for (std::size_t i = 1; i < std::size(ordered); ++i) {
        SCOPED_TRACE(ordered[i].description().toStdString());
        EXPECT_LT(ordered[i - 1], ordered[i]);
    }
}

} // namespace
} // namespace quillo
