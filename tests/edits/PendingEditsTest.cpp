/*
 * Follows pending edits from manifests on disk to the lists per card that PendingEdits publishes,
 * with injected mounts as cards. A scan comes first, because a manifest's folder is named after
 * the detected card; then the manifest is written and load() runs. Results arrive through a future
 * and the signals changed and loadFailed, so the tests wait before they look.
 */
#include "edits/PendingEdits.h"

#include "cards/CardRegistry.h"
#include "core/AppSettings.h"
#include "core/VolumeScanner.h"
#include "edits/EditManifestStore.h"
#include "support/InjectedVolumes.h"
#include "support/LogCapture.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QSettings>
#include <QSignalSpy>

#include "EditFixtures.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

using test::waitUntil;

const QString kOne = QStringLiteral("AAAA-0001");
const QString kTwo = QStringLiteral("BBBB-0002");

// Two M8 card folders that an injected mount list reports as FAT cards, a backup folder with
// their manifests, and the pending edits over a registry of its own.
class PendingEditsTest : public ::testing::Test
{
protected:
    // The order matters: the backup folder is set before the store takes its URL, and both cards
    // are mounted before the scan that has to find them.
    PendingEditsTest()
    {
        settings.setBackupBaseDirPath(tree.mkdir("Backups"));
        scanner = std::make_unique<VolumeScanner>(defaults, volumes.scannerOptions());
        CardRegistry::Services services;
        services.confirmIdentity = [](const SDCard &, std::stop_token) {};
        cards = std::make_unique<CardRegistry>(settings, *scanner, services);
        for (const auto &[name, uuid] : {std::pair{"ONE", kOne}, std::pair{"TWO", kTwo}}) {
            const QString path = tree.mkdir(name);
            // "M8VERSION" has nine characters; the length 10 takes in the literal's closing zero
            // byte as well.
            tree.writeFile(QString(name) + "/System/STARTUP.m8s", QByteArray("M8VERSION", 10));
            volumes.mount(path, "/dev/fake-" + uuid, test::InjectedVolumes::fatCard(uuid, name));
        }
        scan();
        store = std::make_unique<EditManifestStore>(settings.backupBaseURL());
        edits = std::make_unique<PendingEdits>(*cards, store.get());
    }

    // Kept out of the constructor because ASSERT_TRUE needs a function that returns void. A
    // timeout ends this helper only, not the test that called it.
    void scan()
    {
        const QFuture<void> scanned = cards->scanForCards();
        ASSERT_TRUE(waitUntil([&] { return scanned.isFinished(); }));
    }

    // `cardID` must name a detected card, for the answer is dereferenced at once.
    void writeManifest(const QString &cardID, const QByteArray &text)
    {
        const QString set = cards->detectedCard(cardID)->setFolderName();
        tree.writeFile("Backups/.edits/" + set + "/manifest.json", text);
    }

    void load()
    {
        const QFuture<void> loaded = edits->load();
        ASSERT_TRUE(waitUntil([&] { return loaded.isFinished(); }));
    }

    // Members are built from top to bottom and destroyed in reverse: `defaults` needs the tree's
    // path, and `edits` must go before the store and the registry it was given.
    test::TestTree tree;
    QSettings defaults{tree.path("settings.ini"), QSettings::IniFormat};
    AppSettings settings{defaults};
    test::InjectedVolumes volumes;
    std::unique_ptr<VolumeScanner> scanner;
    std::unique_ptr<CardRegistry> cards;
    std::unique_ptr<EditManifestStore> store;
    std::unique_ptr<PendingEdits> edits;
};

TEST_F(PendingEditsTest, EachDetectedCardHasItsSetsEditsAndAnUnreadableManifestIsLogged)
{
    using test::trimEditJson;
    writeManifest(kOne,
                  test::manifestJson(2, cards->detectedCard(kOne)->setFolderName(),
                                     {trimEditJson(test::kFirst), trimEditJson(test::kSecond)}));
    writeManifest(kTwo, "{");
    QSignalSpy changed(edits.get(), &PendingEdits::changed);
    QSignalSpy failed(edits.get(), &PendingEdits::loadFailed);

    load();
    // The card with the broken manifest has no key at all, and its failure does not hold back the
    // other card's edits.
    ASSERT_EQ(edits->byCard().keys(), QStringList{kOne});
    EXPECT_EQ(edits->byCard().value(kOne).size(), 2);
    EXPECT_EQ(changed.size(), 1);
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0][0].toString(), kTwo);
    ASSERT_TRUE(cards->session(kTwo).log());
    EXPECT_TRUE(cards->session(kTwo).log()->last().startsWith("Pending-edits load failed: "));

    load(); // the same edits: nothing to tell
    EXPECT_EQ(changed.size(), 1);

    // A card that leaves the detected cards leaves with its edits.
    volumes.unmount(cards->detectedCard(kOne)->mountPath);
    // No load follows: the scan alone makes the card's edits go and tells of the change.
    scan();
    EXPECT_TRUE(edits->byCard().isEmpty());
    EXPECT_EQ(changed.size(), 2);
}

TEST_F(PendingEditsTest, AnUnreadableManifestIsAlsoInTheProgramsLog)
{
    // The cut-off JSON carries a word to look for, which a parser message quoting its input would
    // bring into the log.
    writeManifest(kTwo, "{\"secret\": 1");
    const test::LogCapture log("quillo.edits");
    load();
    EXPECT_TRUE(log.has(
        {QStringLiteral("Pending edits of card"), kTwo, QStringLiteral("could not be loaded")}))
        << log.lines().join(u'\n').toStdString();
    EXPECT_FALSE(log.lines().join(u'\n').contains(QStringLiteral("secret")))
        << "never the manifest's contents";
}
TEST_F(PendingEditsTest, ALoadThatEndsAfterTheStoreOrTheFolderChangedPublishesNothing)
{
    writeManifest(kOne, test::manifestJson(2, cards->detectedCard(kOne)->setFolderName(),
                                           {test::trimEditJson(test::kFirst)}));
    load();
    ASSERT_EQ(edits->byCard().size(), 1);

    // A replaced store drops the edits at once; the load begun on the old one publishes nothing.
    const QFuture<void> stale = edits->load();
    // Dies with the test body, before the fixture's `edits`; setStore(nullptr) at the end takes
    // the pointer out in time.
    EditManifestStore other(settings.backupBaseURL());
    edits->setStore(&other);
    EXPECT_TRUE(edits->byCard().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return stale.isFinished(); }));
    // Looked at again once the old load has ended, when a late result could still have filled the
    // map. The manifest is valid, so it would show.
    EXPECT_TRUE(edits->byCard().isEmpty());

    // The same when the backup folder moves while the store stays.
    const QFuture<void> moved = edits->load();
    // The map is already empty here, so what counts is that the load begun on the old folder does
    // not fill it.
    settings.setBackupBaseDirPath(tree.mkdir("Elsewhere"));
    ASSERT_TRUE(waitUntil([&] { return moved.isFinished(); }));
    EXPECT_TRUE(edits->byCard().isEmpty());

    // Without a store a load ends at once.
    edits->setStore(nullptr);
    EXPECT_TRUE(edits->load().isFinished());
}

} // namespace
} // namespace quillo
