#include "edits/EditManifestStore.h"

#include "support/TestTree.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>
#include <sys/stat.h>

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

} // namespace
} // namespace quillo
