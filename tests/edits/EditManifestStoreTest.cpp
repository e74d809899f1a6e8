#include "edits/EditManifestStore.h"

#include "support/TestTree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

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

} // namespace
} // namespace quillo
