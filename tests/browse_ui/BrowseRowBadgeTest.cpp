/*
 * Checks the badge shown beside a file name: how its texts are built, which one fits a given
 * number of characters, and how long text is cut in the middle. A badge holds upper-cased forms
 * from longest to shortest plus a tooltip in the original case; nameAndDate() builds one from a
 * name and a date, and formFitting() picks from the forms. The last test covers the separate size
 * text for files and folders.
 */
#include "browse/ui/BrowseRowBadge.h"

#include "core/FileSizeText.h"

#include <gtest/gtest.h>

namespace quillo {
namespace {

TEST(BrowseRowBadgeTest, MakeUpperCasesFormsAndKeepsTooltip)
{
    const BrowseBadge plain = BrowseBadge::make({"backup", "bk"}, M8Tone::ok);
    EXPECT_EQ(plain.forms, QStringList({"BACKUP", "BK"}));
    // Without a tooltip argument the first form is used as it was given, before upper-casing.
    EXPECT_EQ(plain.tooltip, "backup");
    EXPECT_EQ(plain.tone, M8Tone::ok);

    const BrowseBadge empty = BrowseBadge::make({}, M8Tone::neutral);
    EXPECT_TRUE(empty.forms.isEmpty());
    EXPECT_EQ(empty.tooltip, "");

    // Upper-casing can lengthen a text: the six letters become seven.
    EXPECT_EQ(BrowseBadge::make({"straße"}, M8Tone::warn, "given").forms, QStringList({"STRASSE"}));
    EXPECT_EQ(BrowseBadge::make({"a"}, M8Tone::warn, "given").tooltip, "given");
    // Every field takes part in equality.
    EXPECT_NE(BrowseBadge::make({"a"}, M8Tone::ok, "x"), BrowseBadge::make({"a"}, M8Tone::ok, "y"));
}

TEST(BrowseRowBadgeTest, MiddleTruncation)
{
    struct Row {
        const char *text;
        int limit;
        const char *expected;
    };
    // One character goes to the ellipsis and the front gets the larger share of the rest: limit 16
    // keeps 8 + 7, limit 3 keeps 1 + 1 and limit 2 keeps 1 + 0. Trimming blanks at the cut can
    // make the result shorter than the limit, here 15.
    const Row rows[] = {
        {"ABCDEFGHIJKLMNOPQRST", 16, "ABCDEFGH…NOPQRST"},
        {"ABCDEFGHIJKLMNOP", 16, "ABCDEFGHIJKLMNOP"},    // exactly the limit
        {"ABCDEFGHIJKLMNOPQ", 16, "ABCDEFGH…KLMNOPQ"},   // one over: 8 + … + 7
        {"ABCDEFG  JKLMNOPQRST", 16, "ABCDEFG…NOPQRST"}, // blanks at the cut are trimmed
        {"ABCDEF", 3, "A…F"},
        {"ABCDEF", 2, "A…"},
        {"ABCDEF", 1, "…"},
        // Graphemes, not code units: a flag and an accent built from two characters count once.
        {"🇩🇪🇫🇷🇮🇹🇪🇸", 3, "🇩🇪…🇪🇸"},
        {"e\u0301e\u0301e\u0301", 3, "e\u0301e\u0301e\u0301"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(middleTruncated(QString::fromUtf8(row.text), row.limit),
                  QString::fromUtf8(row.expected));
    }
}

TEST(BrowseRowBadgeTest, NameAndDate)
{
    const QTimeZone berlin("Europe/Berlin");
    // Stops here if the system has no data for this zone, since every date below depends on it.
    ASSERT_TRUE(berlin.isValid());
    const QDateTime now(QDate(2026, 6, 1), QTime(12, 0), berlin);
    const QDateTime thisYear(QDate(2026, 3, 14), QTime(9, 5), berlin);
    const QDateTime otherYear(QDate(2023, 3, 14), QTime(9, 5), berlin);

    // The form leaves out the year when it matches that of now; the tooltip keeps the full date
    // and time either way.
    const BrowseBadge same =
        BrowseBadge::nameAndDate(QString("Kicks"), "fb", thisYear, now, berlin);
    EXPECT_EQ(same.forms, QStringList({"KICKS · 03-14", "KICKS"}));
    EXPECT_EQ(same.tooltip, "Kicks · 2026-03-14 09:05");
    EXPECT_EQ(same.tone, M8Tone::neutral);

    const BrowseBadge other =
        BrowseBadge::nameAndDate(QString("Kicks"), "fb", otherYear, now, berlin);
    EXPECT_EQ(other.forms, QStringList({"KICKS · 2023-03-14", "KICKS"}));
    EXPECT_EQ(other.tooltip, "Kicks · 2023-03-14 09:05");

    // The default QDateTime is invalid, so no date is added and a single form remains.
    const BrowseBadge fallback = BrowseBadge::nameAndDate(std::nullopt, "Backup", {}, now, berlin);
    EXPECT_EQ(fallback.forms, QStringList({"BACKUP"}));
    EXPECT_EQ(fallback.tooltip, "Backup");

    // An empty name is a name: no fallback.
    const BrowseBadge empty =
        BrowseBadge::nameAndDate(QString(""), "Backup", thisYear, now, berlin);
    EXPECT_EQ(empty.forms, QStringList({" · 03-14", ""}));

    const BrowseBadge longName =
        BrowseBadge::nameAndDate(QString("abcdefghijklmnopq"), "fb", {}, now, berlin);
    // 17 characters are one over the limit of 16, so the form is cut while the tooltip keeps the
    // whole name.
    EXPECT_EQ(longName.forms, QStringList({"ABCDEFGH…KLMNOPQ"}));
    EXPECT_EQ(longName.tooltip, "abcdefghijklmnopq");

    // New Year's Eve late in Berlin is already the next year in no zone but the user's own.
    const QDateTime eve(QDate(2025, 12, 31), QTime(23, 30), berlin);
    const QDateTime newYear(QDate(2026, 1, 2), QTime(10, 0), berlin);
    EXPECT_EQ(BrowseBadge::nameAndDate(QString("K"), "", eve, newYear, berlin).forms.first(),
              "K · 2025-12-31");
    const QTimeZone tokyo("Asia/Tokyo");
    // 23:30 in Berlin is 07:30 on 1 January in Tokyo, so both the day and the year comparison must
    // use the given zone.
    EXPECT_EQ(BrowseBadge::nameAndDate(QString("K"), "", eve, newYear, tokyo).forms.first(),
              "K · 01-01");
}

TEST(BrowseRowBadgeTest, FormFittingRoom)
{
    const BrowseBadge badge = BrowseBadge::make({"KICKS · 03-14", "KICKS"}, M8Tone::neutral);
    struct Row {
        int room;
        std::optional<QString> expected;
    };
    // The first form that fits whole wins. If none does, the shortest is cut, but not below three
    // characters: 4 gives "KI…S", 3 gives "K…S", and 2 gives no badge.
    const Row rows[] = {
        {40, "KICKS · 03-14"}, {13, "KICKS · 03-14"}, {12, "KICKS"},
        {5, "KICKS"},          {4, "KI…S"},           {3, "K…S"},
        {2, std::nullopt},     {0, std::nullopt},     {-5, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.room);
        EXPECT_EQ(badge.formFitting(row.room), row.expected);
    }
    // A badge without forms has nothing to show, however much room there is.
    EXPECT_EQ(BrowseBadge().formFitting(10), std::nullopt);
}

TEST(BrowseRowBadgeTest, SizeText)
{
    FileNode file;
    file.fileSize = 12'000;
    EXPECT_EQ(browseSizeText(file), fileSizeText(12'000));
    file.fileSize = 0;
    EXPECT_EQ(browseSizeText(file), fileSizeText(0));

    FileNode folder;
    folder.isDirectory = true;
    // Children that were not set differ from an empty list: the first shows an ellipsis, the
    // second counts as 0 items.
    EXPECT_EQ(browseSizeText(folder), "…");
    folder.children = QList<FileNode>();
    EXPECT_EQ(browseSizeText(folder), "0 items");
    folder.children = QList<FileNode>{FileNode{}};
    EXPECT_EQ(browseSizeText(folder), "1 item");
}

} // namespace
} // namespace quillo
