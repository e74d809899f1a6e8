/*
 * Checks where rsync logs are stored, how they are named and when they are deleted, against real
 * files in a temporary tree. The fixture points XDG_STATE_HOME into that tree before a test body
 * runs, so the folder under test lies inside it. Tests either look at pure functions for the path
 * and the timestamp, or write, save and prune logs and then inspect the folder. The environment is
 * shared by the whole process, so changes go through setEnv, which lets the fixture undo them.
 */
#include "core/RsyncLogStore.h"

#include "support/ScopedEnv.h"
#include "support/TestTree.h"

#include <QDir>
#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <filesystem>

namespace quillo {

namespace {

class RsyncLogStoreTest : public ::testing::Test
{
protected:
    RsyncLogStoreTest() { setEnv("XDG_STATE_HOME", tree.path(QStringLiteral("state"))); }
    ~RsyncLogStoreTest() override
    {
        // Restore in reverse, so a variable set twice gets its first value back.
        while (!m_env.empty())
            m_env.pop_back();
    }

    // Sets a variable until the fixture ends. Later calls stack on earlier ones, so a test may set
    // XDG_STATE_HOME again after the constructor did.
    void setEnv(const char *name, const QString &value)
    {
        m_env.push_back(std::make_unique<test::ScopedEnv>(name, QFile::encodeName(value)));
    }

    // Where logs must appear under the constructor's XDG_STATE_HOME. It does not follow later
    // setEnv calls.
    QString logs() const { return tree.path(QStringLiteral("state/Quillo/logs")); }

    quillo::test::TestTree tree;
    // Pointers keep each guard at a fixed address while the vector grows.
    std::vector<std::unique_ptr<test::ScopedEnv>> m_env;
};

} // namespace

TEST_F(RsyncLogStoreTest, LogsDirectoryFollowsXdgStateHomeElseHome)
{
    EXPECT_EQ(RsyncLogStore::logsDirectory(), logs());
    setEnv("HOME", tree.path(QStringLiteral("home")));
    // An empty and a relative XDG_STATE_HOME both count as unset, so the path falls back to
    // .local/state below HOME.
    for (const QString &ignored : {QString(), QStringLiteral("relative/state")}) {
        setEnv("XDG_STATE_HOME", ignored);
        EXPECT_EQ(RsyncLogStore::logsDirectory(),
                  tree.path(QStringLiteral("home/.local/state/Quillo/logs")));
    }
    // Asking for the path must not create any folder.
    EXPECT_FALSE(QDir(tree.path(QStringLiteral("home"))).exists());
}

TEST_F(RsyncLogStoreTest, TimestampIsZeroPaddedUtcAndReadsBack)
{
    const QDateTime utc(QDate(2024, 1, 31), QTime(23, 59, 59, 123), Qt::UTC);
    EXPECT_EQ(RsyncLogStore::fileTimestamp(utc), QStringLiteral("20240131-235959-123"));
    const QDateTime kathmandu(QDate(2024, 3, 5), QTime(1, 2, 3, 4),
                              QTimeZone(QByteArrayLiteral("Asia/Kathmandu")));
    // Kathmandu is 5:45 ahead of UTC, so 01:02:03 on 5 March becomes 19:17:03 on 4 March, and 4 ms
    // is padded to 004.
    EXPECT_EQ(RsyncLogStore::fileTimestamp(kathmandu), QStringLiteral("20240304-191703-004"));

    EXPECT_EQ(RsyncLogStore::dateFromFileTimestamp(QStringLiteral("20240304-191703-004")),
              kathmandu);
    // In turn: no milliseconds, month 13, a letter among the digits, and no text.
    for (const char *bad : {"20240304-191703", "20241304-191703-004", "2024030x-191703-004", ""})
        EXPECT_FALSE(RsyncLogStore::dateFromFileTimestamp(QString::fromLatin1(bad))) << bad;
}

TEST_F(RsyncLogStoreTest, WriteCreatesFolderAndStoresExactTextUnderStampedName)
{
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const QString text = QStringLiteral("rsync: läuft\n>f+++++++++ Songs/a.m8s");
    const QString path = RsyncLogStore::write(text);
    const QDateTime after = QDateTime::currentDateTimeUtc();

    const QFileInfo info(path);
    EXPECT_EQ(info.absolutePath(), logs());
    const auto match = QRegularExpression(QStringLiteral("^rsync-(\\d{8}-\\d{6}-\\d{3})\\.log$"))
                           .match(info.fileName());
    ASSERT_TRUE(match.hasMatch()) << info.fileName().toStdString();
    const auto stamped = RsyncLogStore::dateFromFileTimestamp(match.captured(1));
    ASSERT_TRUE(stamped);
    // The name holds whole milliseconds; the lower bound leaves one of them as slack.
    EXPECT_GE(*stamped, before.addMSecs(-1));
    EXPECT_LE(*stamped, after);

    EXPECT_EQ(tree.read(QStringLiteral("state/Quillo/logs/") + info.fileName()), text.toUtf8());
    const QStringList everything =
        QDir(logs()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(everything, QStringList(info.fileName())); // no temporary file left
}

TEST_F(RsyncLogStoreTest, WriteThrowsAndSaveGivesNothingWhenFolderCannotBeMade)
{
    // A plain file where the parent folder belongs makes creating logs below it fail. write
    // reports that by throwing, save by returning nullopt.
    tree.writeFile(QStringLiteral("state/Quillo"), "a file, not a folder");
    EXPECT_THROW(RsyncLogStore::write(QStringLiteral("x")), std::filesystem::filesystem_error);
    EXPECT_EQ(RsyncLogStore::save(QStringLiteral("x")), std::nullopt);

    // The folder is looked up on each call, so save works again as soon as the variable names a
    // usable place.
    setEnv("XDG_STATE_HOME", tree.path(QStringLiteral("fine")));
    const auto saved = RsyncLogStore::save(QStringLiteral("x"));
    ASSERT_TRUE(saved);
    EXPECT_TRUE(QFileInfo(*saved).isFile());
}

TEST_F(RsyncLogStoreTest, PruneRemovesOnlyOldRsyncLogs)
{
    RsyncLogStore::prune(30); // no folder: nothing happens, nothing is created
    EXPECT_FALSE(QDir(tree.path(QStringLiteral("state"))).exists());

    const QDateTime now = QDateTime::currentDateTimeUtc();
    // One second past the 30-day limit. prune runs later than this line, so the file can only be
    // older by then.
    const QDateTime old = now.addSecs(-30 * 86400 - 1);
    // Each kept entry misses one condition for removal: age, the .log ending, the rsync- prefix,
    // or a name that starts with it without a leading dot.
    const struct {
        const char *name;
        QDateTime modified;
        bool kept;
    } entries[] = {
        {"rsync-20240101-000000-000.log", old, false},
        {"rsync-recent.log", now.addDays(-29), true},
        {"rsync-notes.txt", old, true},
        {"other.log", old, true},
        {".rsync-x.log", old, true},
    };
    for (const auto &e : entries) {
        const QString relative = QStringLiteral("state/Quillo/logs/") + QLatin1String(e.name);
        tree.writeFile(relative, "log");
        // Must follow the write, which would set the time to now.
        tree.setModified(relative, e.modified);
    }
    RsyncLogStore::prune(30);
    for (const auto &e : entries)
        EXPECT_EQ(tree.exists(QStringLiteral("state/Quillo/logs/") + QLatin1String(e.name)), e.kept)
            << e.name;
}

} // namespace quillo
