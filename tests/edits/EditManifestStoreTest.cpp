#include "edits/EditManifestStore.h"

#include "support/NoAccessOverride.h"
#include "support/TestTree.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <unistd.h>

namespace quillo {
namespace {

QJsonObject entry(const QString &id, const QString &version, bool applied = false)
{
    QJsonObject object{
        {"id", id},
        {"kind", "sampleTrim"},
        {"mode", "overwrite"},
        {"createdAt", "2025-01-02T03:04:05Z"},
        {"sourceVersionFolder", version},
        {"sourceRelativePath", "/Samples/kick.wav"},
        {"targetRelativePath", "/Samples/kick.wav"},
        {"stagedFileName", id + ".wav"},
        {"affectedSongs", QJsonArray{"/Songs/a.m8s"}},
        {"parameters", QJsonObject{{"sampleTrim", QJsonObject{{"start", 0}, {"end", 1}}}}},
    };
    if (applied)
        object.insert("appliedAt", "2025-01-03T00:00:00Z");
    return object;
}

QByteArray manifest(int schema, const QString &root, const QJsonArray &edits)
{
    return QJsonDocument(
               QJsonObject{{"schemaVersion", schema}, {"backupRootName", root}, {"edits", edits}})
        .toJson();
}

const QString kFirst = "11111111-1111-1111-1111-111111111111";
const QString kSecond = "22222222-2222-2222-2222-222222222222";

TEST(EditManifestStoreTest, PendingEditsAreTheUnappliedOnesInManifestOrder)
{
    test::TestTree tree;
    const EditManifestStore store(tree.root());
    EXPECT_TRUE(store.pendingEdits("M8_ABCD1234").isEmpty()); // no manifest yet

    for (const int schema : {1, 2}) {
        tree.writeFile(
            ".edits/M8_ABCD1234/manifest.json",
            manifest(schema, "M8_ABCD1234",
                     {entry(kFirst, "backup-2025-01-01-000000", true),
                      entry(kSecond, "backup-2025-01-02-000000"),
                      entry("33333333-3333-3333-3333-333333333333", "backup-2025-01-01-000000")}));
        const QList<EditEntry> pending = store.pendingEdits("M8_ABCD1234");
        ASSERT_EQ(pending.size(), 2) << schema;
        EXPECT_EQ(pending[0].id, QUuid::fromString(kSecond));
        EXPECT_EQ(pending[0].sourceVersionFolder, "backup-2025-01-02-000000");
        EXPECT_EQ(pending[0].createdAt, QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC));
        EXPECT_EQ(pending[1].sourceVersionFolder, "backup-2025-01-01-000000");
    }
}

TEST(EditManifestStoreTest, AnInvalidManifestFailsAsAWhole)
{
    QJsonObject noID = entry(kSecond, "backup-x");
    noID.remove("id");
    QJsonObject badDate = entry(kSecond, "backup-x");
    badDate.insert("createdAt", "yesterday");
    const struct {
        const char *name;
        QByteArray text;
    } cases[] = {
        {"unsupported schema", manifest(3, "M8_ABCD1234", {})},
        {"another set", manifest(2, "M8_OTHER", {})},
        {"entry without id", manifest(2, "M8_ABCD1234", {entry(kFirst, "backup-x"), noID})},
        {"bad date", manifest(2, "M8_ABCD1234", {badDate})},
        {"no edits key", QByteArray(R"({"schemaVersion":2,"backupRootName":"M8_ABCD1234"})")},
        {"not JSON", QByteArray("{")},
    };
    for (const auto &c : cases) {
        test::TestTree tree;
        tree.writeFile(".edits/M8_ABCD1234/manifest.json", c.text);
        EXPECT_THROW(EditManifestStore(tree.root()).pendingEdits("M8_ABCD1234"), EditManifestError)
            << c.name;
    }
    test::TestTree tree;
    EXPECT_THROW(EditManifestStore(tree.root()).pendingEdits(".."), EditManifestError);
}

TEST(EditManifestStoreTest, PathFieldsMustStayWhereTheyPoint)
{
    const auto with = [](const char *key, const QJsonValue &value) {
        QJsonObject object = entry(kSecond, "backup-2025-01-02-000000");
        object.insert(QLatin1String(key), value);
        return object;
    };
    const struct {
        const char *name;
        QJsonObject edit;
        bool valid;
    } cases[] = {
        {"as written", with("stagedFileName", "edit.wav"), true},
        {"mac folder", with("sourceVersionFolder", "mac-folder"), true},
        {"placeholder", with("sourceRelativePath", "/.quillo-mac/ABC/kick.wav"), true},
        {"source leaves the card", with("sourceRelativePath", "/Samples/../../etc/passwd"), false},
        {"source not rooted", with("sourceRelativePath", "Samples/kick.wav"), false},
        {"target leaves the card", with("targetRelativePath", "/..\\x.wav"), false},
        {"target is the root", with("targetRelativePath", "/"), false},
        {"version is a path", with("sourceVersionFolder", "../backup-x"), false},
        {"version is a parent", with("sourceVersionFolder", ".."), false},
        {"staged file in a folder", with("stagedFileName", "sub/edit.wav"), false},
        {"staged file empty", with("stagedFileName", ""), false},
        {"song leaves the card", with("affectedSongs", QJsonArray{"/Songs/a.m8s", "/../b.m8s"}),
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray text = manifest(2, "M8_ABCD1234", {c.edit});
        if (c.valid) {
            EXPECT_EQ(EditManifestStore::decodeManifest(text, "M8_ABCD1234").size(), 1);
            continue;
        }
        try {
            EditManifestStore::decodeManifest(text, "M8_ABCD1234");
            ADD_FAILURE() << "accepted";
        } catch (const EditManifestError &error) {
            EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith("Invalid path: ") ||
                        QString::fromUtf8(error.what()).contains("affectedSongs"))
                << error.what();
        }
    }
}

TEST(EditManifestStoreTest, AManifestThatIsNoSmallRegularFileCannotBeRead)
{
    test::TestTree tree;
    const EditManifestStore store(tree.root());
    tree.mkdir(".edits/M8_FIFO");
    ASSERT_EQ(
        ::mkfifo(QFile::encodeName(tree.path(".edits/M8_FIFO/manifest.json")).constData(), 0600),
        0);
    tree.mkdir(".edits/M8_LINK");
    tree.symlink("/dev/zero", ".edits/M8_LINK/manifest.json");
    tree.writeFileOfSize(".edits/M8_LARGE/manifest.json", EditManifestStore::kMaxManifestBytes + 1);
    for (const char *set : {"M8_FIFO", "M8_LINK", "M8_LARGE"}) {
        SCOPED_TRACE(set);
        try {
            store.pendingEdits(set);
            ADD_FAILURE() << "read";
        } catch (const EditManifestError &error) {
            EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith("Could not read "))
                << error.what();
        }
    }
}

// A set with one pending and one applied edit, and in its staging folder: both their files,
// an orphan file, an orphan folder with contents and a hidden file.
class StagedCleanupTest : public ::testing::Test
{
protected:
    StagedCleanupTest()
    {
        tree.writeFile(".edits/M8_ABCD1234/manifest.json",
                       manifest(2, "M8_ABCD1234",
                                {entry(kFirst, "backup-2025-01-01-000000", true),
                                 entry(kSecond, "backup-2025-01-02-000000")}));
        for (const QString &name :
             {kFirst + ".wav", kSecond + ".wav", QString("orphan.wav"), QString(".hidden.wav")})
            tree.writeFile(staged + name, "wave");
        tree.writeFile(staged + "old-folder/part.wav", "wave");
    }

    QStringList left() const
    {
        return QDir(tree.path(staged))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    }

    // A clean-up that starts well after the files above were written.
    static QDateTime later() { return QDateTime::currentDateTimeUtc().addSecs(60); }

    test::TestTree tree;
    const QString staged = ".edits/M8_ABCD1234/staged/";
    const EditManifestStore store{tree.root()};
};

TEST_F(StagedCleanupTest, RemovesOnlyWhatNoEditNames)
{
    store.cleanupOrphanedStagedFiles("M8_ABCD1234", later());
    EXPECT_EQ(left(), QStringList({".hidden.wav", kFirst + ".wav", kSecond + ".wav"}));

    // A set without a staging folder, or without a manifest and staging folder, is left alone.
    EXPECT_NO_THROW(store.cleanupOrphanedStagedFiles("M8_OTHER", later()));
    EXPECT_FALSE(tree.exists(".edits/M8_OTHER"));
}

TEST_F(StagedCleanupTest, LeavesEntriesChangedAfterTheCleanupStarted)
{
    // Everything here was written after a clean-up that started a minute ago: being staged.
    store.cleanupOrphanedStagedFiles("M8_ABCD1234", QDateTime::currentDateTimeUtc().addSecs(-60));
    EXPECT_EQ(left(), QStringList({".hidden.wav", kFirst + ".wav", kSecond + ".wav", "old-folder",
                                   "orphan.wav"}));
}

TEST_F(StagedCleanupTest, FailsOnAnUnreadableManifestOrALinkInTheStorage)
{
    struct Case {
        const char *name;
        std::function<void(test::TestTree &)> arrange;
        QString error;
    };
    const Case cases[] = {
        {"broken manifest",
         [](test::TestTree &t) { t.writeFile(".edits/M8_ABCD1234/manifest.json", "{"); },
         "Manifest decoding failed: "},
        {"linked orphan",
         [](test::TestTree &t) {
             t.symlink(t.path("outside.wav"), ".edits/M8_ABCD1234/staged/linked.wav");
         },
         "Edit storage contains a symbolic link: "},
        {"linked set folder",
         [](test::TestTree &t) {
             QDir(t.path(".edits")).rename("M8_ABCD1234", "real");
             t.symlink(t.path(".edits/real"), ".edits/M8_ABCD1234");
         },
         "Edit storage contains a symbolic link: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::TestTree fresh;
        fresh.writeFile("outside.wav", "keep");
        fresh.writeFile(".edits/M8_ABCD1234/manifest.json",
                        manifest(2, "M8_ABCD1234", {entry(kSecond, "backup-2025-01-02-000000")}));
        fresh.writeFile(staged + "orphan.wav", "wave");
        c.arrange(fresh);
        const EditManifestStore linked(fresh.root());
        try {
            linked.cleanupOrphanedStagedFiles("M8_ABCD1234", later());
            ADD_FAILURE() << "no error";
        } catch (const EditManifestError &error) {
            EXPECT_TRUE(QString(error.what()).startsWith(c.error)) << error.what();
        }
        EXPECT_TRUE(fresh.exists("outside.wav"));
    }
}

TEST_F(StagedCleanupTest, AnOrphanThatCannotBeRemovedIsReportedAndTheRestGoes)
{
    const test::NoAccessOverride asUser;
    ::chmod(QFile::encodeName(tree.path(staged + "old-folder")).constData(), 0500);
    testing::internal::CaptureStdout();
    store.cleanupOrphanedStagedFiles("M8_ABCD1234", later());
    const std::string out = testing::internal::GetCapturedStdout();
    ::chmod(QFile::encodeName(tree.path(staged + "old-folder")).constData(), 0700);

    EXPECT_EQ(out, "[EditManifestStore] cleanupOrphanedStagedFiles: could not remove old-folder: "
                   "Permission denied\n");
    EXPECT_EQ(left(),
              QStringList({".hidden.wav", kFirst + ".wav", kSecond + ".wav", "old-folder"}));
}

} // namespace
} // namespace quillo
