/*
 * Pins down how cards, backup sets and backup versions are turned into folder names and read back,
 * and which differences count for their identity. The tests work on plain values and touch no real
 * card.
 */
#include "core/BackupSet.h"
#include "core/BackupVersion.h"
#include "core/SDCard.h"

#include <gtest/gtest.h>

namespace quillo {

TEST(CardRecordsTest, SetFolderNameUsesLastEightUuidCharacters)
{
    struct Case {
        const char *name;
        SDCard card;
        const char *expected;
    };
    // Dashes count as characters: "6BFF-9663" has nine, so its first is cut off. A shorter id is
    // used whole.
    const Case cases[] = {
        {"long uuid", {"/media/u/M8", "M8", "0000-1111-ABCD4567", SDCard::Kind::m8}, "M8_ABCD4567"},
        {"short uuid", {"/media/u/M8", "M8", "1234567", SDCard::Kind::m8}, "M8_1234567"},
        {"underscore in name",
         {"/m", "MY_CARD", "6BFF-9663", SDCard::Kind::m8},
         "MY_CARD_BFF-9663"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.card.setFolderName(), QString::fromUtf8(c.expected));
    }
}

TEST(CardRecordsTest, VolumeNameIsReadBackFromSetFolderName)
{
    // The cut is at the last underscore and the rest is trimmed. If nothing but blanks would
    // remain, the whole folder name is returned untouched.
    const std::pair<const char *, const char *> cases[] = {
        {"MY_CARD_ABCD1234", "MY_CARD"}, {"_ABCD1234", "_ABCD1234"}, {"CARD", "CARD"},
        {"M8 _ABCD1234", "M8"},          {" \t_X", " \t_X"},
    };
    for (const auto &[folder, volume] : cases) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(BackupSet::volumeNameFromFolderName(QString::fromUtf8(folder)),
                  QString::fromUtf8(volume));
    }
}

TEST(CardRecordsTest, VersionDateParsesLocalStampAndRejectsOthers)
{
    const auto date = BackupVersion::dateFromFolderName(QStringLiteral("backup-2024-03-09-141502"));
    ASSERT_TRUE(date.has_value());
    EXPECT_EQ(*date, QDateTime(QDate(2024, 3, 9), QTime(14, 15, 2), Qt::LocalTime));
    EXPECT_FALSE(BackupVersion::dateFromFolderName(QStringLiteral("backup-old")).has_value());
    EXPECT_FALSE(BackupVersion::dateFromFolderName(QStringLiteral("backup-2024-03-09-141502x")));

    // The round trip is exact because this moment has whole seconds, the finest unit in the stamp.
    const QDateTime moment(QDate(2025, 12, 31), QTime(23, 59, 58), Qt::LocalTime);
    EXPECT_EQ(BackupVersion::dateFromFolderName(BackupVersion::folderNameForDate(moment)), moment);
}

TEST(CardRecordsTest, IdentityIgnoresMountPathButEqualityDoesNot)
{
    const SDCard a{"/media/u/M8", "M8", "6BFF-9663", SDCard::Kind::m8};
    SDCard b = a;
    b.mountPath = "/media/u/M81";
    EXPECT_EQ(a.id(), b.id());
    EXPECT_NE(a, b);

    // The "./" and the trailing slash must not count, or one folder would appear as two versions.
    const BackupVersion v1("/b/set/./backup-2024-03-09-141502/", false);
    const BackupVersion v2("/b/set/backup-2024-03-09-141502", false);
    EXPECT_EQ(v1.id(), v2.id());
    EXPECT_EQ(v1.folderName, QStringLiteral("backup-2024-03-09-141502"));
}

} // namespace quillo
