/*
 * Drives a PendingEditsPanel over a browse model and a real edit store kept in the fixture's
 * temporary tree. Edits go into the store first, the model then reads them on request, and the
 * panel is checked for what it takes from the model. The panel is not told of a change directly:
 * the tests stage or damage files, ask the model to read again, wait for its callback and then
 * look at the same panel.
 */
#include "edits/ui/PendingEditsPanel.h"

#include "browse/BrowseSidebarFixture.h"
#include "edits/EditFixtures.h"
#include "edits/EditManifestStore.h"

#include <QFile>

#include <gtest/gtest.h>

namespace quillo {
namespace pendingpanel {
namespace {

using test::waitUntil;

const QString kSet = QStringLiteral("M8_AAAA0001");
const QString kVersion = QStringLiteral("backup-2024-01-01-100000");

class PendingEditsPanelTest : public BrowseSidebarFixture
{
protected:
    // Built from the base fixture's tree, which exists by now because base classes are constructed
    // before members.
    std::shared_ptr<EditManifestStore> store =
        std::make_shared<EditManifestStore>(tree.path(QStringLiteral("Backups")));

    void stage(const QString &id, const QString &target, int minutes)
    {
        // The source name takes four characters of the id, so 00000001-… and 00000002-… both come
        // from /Samples/0000.wav; the target tells them apart.
        EditEntry entry =
            test::trimEdit(id, QStringLiteral("/Samples/") + id.left(4) + ".wav", target);
        entry.sourceVersionFolder = kVersion;
        // Moves the staging time on, since the rows sort by it: 5 minutes adds 300 seconds.
        entry.createdAt = entry.createdAt.addSecs(60 * minutes);
        const QString file = tree.writeFile("work/" + entry.stagedFileName, "wave");
        store->addEdit(entry, file, kSet);
    }

    void show()
    {
        // The callback writes to this local by reference, so the wait has to end before the method
        // returns.
        bool done = false;
        model.showPendingEdits(set(kSet), store, [&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }
};

TEST_F(PendingEditsPanelTest, ListsTheSetsEditsNewestFirstAndFollowsTheSession)
{
    cardVersion(kSet, kVersion);
    load();
    show();
    PendingEditsPanel panel(model, set(kSet), store, settings);
    EXPECT_EQ(panel.countText(), QStringLiteral("0"));
    EXPECT_TRUE(panel.lineTexts().isEmpty());
    EXPECT_TRUE(panel.errorText().isEmpty());

    stage(QStringLiteral("00000001-0000-0000-0000-000000000000"),
          QStringLiteral("/Samples/old.wav"), 0);
    stage(QStringLiteral("00000002-0000-0000-0000-000000000000"),
          QStringLiteral("/Samples/new.wav"), 5);
    // The panel built before the edits existed has to pick them up from this second read.
    show();
    EXPECT_EQ(panel.countText(), QStringLiteral("2"));
    EXPECT_EQ(panel.lineTexts(), (QStringList{QStringLiteral("TRIM /Samples/new.wav"),
                                              QStringLiteral("TRIM /Samples/old.wav")}));
}

TEST_F(PendingEditsPanelTest, ShowsTheSessionsErrorAboveTheRowsItKeeps)
{
    cardVersion(kSet, kVersion);
    load();
    stage(QStringLiteral("00000003-0000-0000-0000-000000000000"), QStringLiteral("/Samples/a.wav"),
          0);
    show();
    PendingEditsPanel panel(model, set(kSet), store, settings);
    ASSERT_EQ(panel.lineTexts().size(), 1);

    // A manifest that no longer reads: the error shows, the rows read before stay.
    QFile manifest(tree.path(QStringLiteral("Backups/.edits/%1/manifest.json").arg(kSet)));
    // Truncating leaves just the broken text, and closing the file writes it out before the model
    // reads again.
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly | QIODevice::Truncate));
    manifest.write("{ not json");
    manifest.close();
    bool done = false;
    model.reloadPendingEdits(store, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_TRUE(model.pendingError().has_value());
    EXPECT_EQ(panel.errorText(), *model.pendingError());
    EXPECT_EQ(panel.lineTexts().size(), 1);
}

} // namespace
} // namespace pendingpanel
} // namespace quillo
