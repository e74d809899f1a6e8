/*
 * Checks how folders are accepted into the list of added folders, how that list is kept in the
 * settings, and how a folder or set item on a removable drive is found again after the drive is
 * mounted elsewhere. Most tests build folders in a temporary tree and describe drives through a
 * written mount table, by-uuid links and a function that names a path's drive root, so no real
 * device is needed. A location is stored as a drive UUID plus a path relative to the drive's root,
 * and resolving it goes from UUID to device to current mount point. Two tests also use real mounts
 * and skip where mounting is impossible.
 */
#include "browse/MacFolderStore.h"

#include "browse/SampleSetStore.h"
#include "core/AppSettings.h"
#include "support/MountedCardImage.h"
#include "support/ScopedMount.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

#include <gtest/gtest.h>

#include <unistd.h>

namespace quillo {
namespace {

using Reason = MacFolderAddError::Reason;

// The reason `check` refuses `path` for, or nothing when it accepts it.
std::optional<Reason> refusal(const QString &path, const QString &base,
                              const QList<MacFolder> &existing,
                              const MacFolderStore::Sources &sources)
{
    // A refusal arrives as an exception, so returning normally means the folder was accepted; the
    // folder it made is dropped here. Another type of exception passes through and fails the test.
    try {
        MacFolderStore::check(path, base, existing, sources);
    } catch (const MacFolderAddError &error) {
        return error.reason();
    }
    return std::nullopt;
}

// A mount table of the root file system and the given (mount point, source) pairs, written as
// the kernel writes it.
QString mountTable(test::TestTree &tree, const QList<QPair<QString, QString>> &mounts)
{
    // The root entry has id 21, and the entries added below name 21 as their parent, with ids
    // counting up from 30.
    QByteArray text = "21 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n";
    int id = 30;
    // A mount table separates its fields with spaces, so a space inside a mount point is written
    // as \040: "media/user/CARD 1" becomes "media/user/CARD\0401". Left as it is, the space would
    // split the mount point into two fields.
    for (const auto &[point, source] : mounts)
        text += QByteArray::number(id++) + " 21 8:17 / " +
                QFile::encodeName(point).replace(" ", "\\040") + " rw,relatime - exfat " +
                QFile::encodeName(source) + " rw\n";
    // The name is the same on each call, so a later table replaces the earlier one in the same
    // tree, and sources that hold this path see the new mounts.
    return tree.writeFile(QStringLiteral("mountinfo"), text);
}

TEST(MacFolderStoreTest, FoldersInsideTheBackupsOrNotFoldersAreRefused)
{
    test::TestTree tree;
    const QString base = tree.mkdir(QStringLiteral("Backups"));
    tree.mkdir(QStringLiteral("Backups/M8_1/v1"));
    tree.mkdir(QStringLiteral("BackupsOld"));
    // The link lies outside the backup folder but points into it, so comparing path text alone
    // would let it through.
    tree.symlink(base + QStringLiteral("/M8_1"), QStringLiteral("Linked"));
    tree.writeFile(QStringLiteral("file.wav"), "x");
    tree.mkdir(QStringLiteral("Kits"));
    const MacFolderStore::Sources sources{mountTable(tree, {}), {}};
    const QList<MacFolder> added{
        {QUuid::createUuid(), tree.path(QStringLiteral("Kits")), std::nullopt, std::nullopt}};

    // The order of the checks shows in "Backups/none": it lies below the base but doesn't exist,
    // and the reason is notAFolder, not insideBackups. "BackupsOld" shares its first letters with
    // "Backups", so the comparison has to stop at whole path components.
    const struct {
        const char *name;
        QString path;
        std::optional<Reason> reason;
    } cases[] = {
        {"the backup folder", base, Reason::insideBackups},
        {"a folder below it", tree.path("Backups/M8_1/v1"), Reason::insideBackups},
        {"a link into it", tree.path("Linked"), Reason::insideBackups},
        {"its parent", tree.root(), std::nullopt},
        {"a sibling with the same beginning", tree.path("BackupsOld"), std::nullopt},
        {"a file", tree.path("file.wav"), Reason::notAFolder},
        {"nothing inside the backups", tree.path("Backups/none"), Reason::notAFolder},
        {"a relative path", QStringLiteral("Kits"), Reason::notAFolder},
        {"added before, through dots", tree.path("BackupsOld/../Kits/."), Reason::alreadyAdded},
    };
    for (const auto &c : cases)
        EXPECT_EQ(refusal(c.path, base, added, sources), c.reason) << c.name;

    // The base is now another folder, so the same link is acceptable. "BackupsOld/../Linked" loses
    // its dots and becomes "Linked", but isn't replaced by the folder it points to.
    const MacFolder made = MacFolderStore::check(tree.path("BackupsOld/../Linked"),
                                                 tree.path("Elsewhere"), added, sources);
    // Standardised, the link kept.
    EXPECT_EQ(made.path, tree.path("Linked"));
    EXPECT_FALSE(made.bookmark);
    EXPECT_FALSE(made.volume);
}

// A card is known by what the root of its drive holds, not by the folder being added. Either
// System/STARTUP.m8s is there, or Songs, Instruments and Samples are there together. "startup" has
// only the first sign and "card" only the second, while "songsOnly" lacks Instruments and so
// counts as an ordinary drive.
TEST(MacFolderStoreTest, EveryFolderOnADriveWhoseRootHoldsACardIsRefused)
{
    test::TestTree tree;
    tree.writeFile(QStringLiteral("startup/System/STARTUP.m8s"));
    tree.mkdir(QStringLiteral("startup/Samples/Kits"));
    tree.mkdir(QStringLiteral("card/Songs"));
    tree.mkdir(QStringLiteral("card/Instruments"));
    tree.mkdir(QStringLiteral("card/Samples"));
    tree.mkdir(QStringLiteral("songsOnly/Songs"));
    tree.mkdir(QStringLiteral("songsOnly/Samples"));
    const MacFolderStore::Sources sources{mountTable(tree, {{tree.path("startup"), "/dev/sdb1"},
                                                            {tree.path("card"), "/dev/sdc1"},
                                                            {tree.path("songsOnly"), "/dev/sdd1"}}),
                                          {}};
    // The folder is two levels below the mount point, so the check has to go up to the drive's
    // root to find the start-up file.
    EXPECT_EQ(refusal(tree.path("startup/Samples/Kits"), {}, {}, sources), Reason::onM8Card);
    EXPECT_EQ(refusal(tree.path("card/Samples"), {}, {}, sources), Reason::onM8Card);
    EXPECT_EQ(refusal(tree.path("card"), {}, {}, sources), Reason::onM8Card);
    EXPECT_EQ(refusal(tree.path("songsOnly/Samples"), {}, {}, sources), std::nullopt);

    // A real file system mounted for the test, holding a card's start-up file.
    QString whyNot;
    // The mount point must exist before the mount, and the returned object is kept to the end of
    // the test so that the file system stays mounted.
    const auto mounted =
        test::ScopedMount::fileSystem(QStringLiteral("tmpfs"), tree.mkdir("tmpfs"), &whyNot);
    if (!mounted)
        GTEST_SKIP() << "cannot mount a tmpfs: " << whyNot.toStdString();
    // Made after the mount, so that the folder lies on the tmpfs; made earlier, it would be hidden
    // beneath it. The checks that follow get default sources instead of a written table.
    tree.mkdir(QStringLiteral("tmpfs/Samples"));
    EXPECT_EQ(refusal(tree.path("tmpfs/Samples"), {}, {}, {}), std::nullopt);
    // The same folder changes from accepted to refused once this file exists, so the drive's
    // contents are read anew for each check.
    tree.writeFile(QStringLiteral("tmpfs/System/STARTUP.m8s"));
    EXPECT_EQ(refusal(tree.path("tmpfs/Samples"), {}, {}, {}), Reason::onM8Card);
}

TEST(MacFolderStoreTest, TheListLivesInTheSettingsAsCompactJson)
{
    test::TestTree tree;
    // An INI file in the tree keeps the test away from the user's own settings.
    QSettings defaults(tree.path(QStringLiteral("Quillo.conf")), QSettings::IniFormat);
    AppSettings settings(defaults);
    // Of these four entries two are usable. The second has no path and the third has an id that
    // doesn't parse, so both are skipped; the first carries an unknown key, "colour", which
    // doesn't spoil it.
    const QString kept =
        QStringLiteral("[{\"id\":\"6F9619FF-8B86-D011-B42D-00C04FC964FF\",\"path\":\"/music/Kits\","
                       "\"bookmark\":\"Ym9va21hcms=\",\"colour\":\"red\"},"
                       "{\"id\":\"6F9619FF-8B86-D011-B42D-00C04FC96400\"},"
                       "{\"id\":\"not a uuid\",\"path\":\"/x\"},"
                       "{\"id\":\"6F9619FF-8B86-D011-B42D-00C04FC96401\",\"path\":\"/music/Loops\","
                       "\"volume\":{\"uuid\":\"6BFF-9663\",\"path\":\"Loops\"}}]");
    settings.setMacFoldersJSON(kept);
    {
        MacFolderStore store(settings, {});
        ASSERT_EQ(store.folders().size(), 2);
        EXPECT_EQ(store.folders()[0].path, u"/music/Kits");
        EXPECT_EQ(store.folders()[0].bookmark, QByteArray("bookmark"));
        EXPECT_EQ(store.folders()[1].volume,
                  (VolumeLocation{QStringLiteral("6BFF-9663"), QStringLiteral("Loops")}));
        // Nothing is written by reading.
        EXPECT_EQ(settings.macFoldersJSON(), kept);
        // No entry has this new id, yet the call writes the list. The rewritten text shows what a
        // save keeps: the two usable entries, with their keys in alphabetical order and without
        // "colour".
        store.remove(QUuid::createUuid());
        EXPECT_EQ(
            settings.macFoldersJSON(),
            QStringLiteral(
                "[{\"bookmark\":\"Ym9va21hcms=\",\"id\":\"6F9619FF-8B86-D011-B42D-00C04FC964FF\","
                "\"path\":\"/music/Kits\"},{\"id\":\"6F9619FF-8B86-D011-B42D-00C04FC96401\","
                "\"path\":\"/music/"
                "Loops\",\"volume\":{\"path\":\"Loops\",\"uuid\":\"6BFF-9663\"}}]"));
        store.append(MacFolder{QUuid::createUuid(), QStringLiteral("/music/New")});
        // The id is new but the path is already listed, and that is enough for a refusal. The size
        // of 3 checked below shows that nothing was added.
        EXPECT_THROW(store.append(MacFolder{QUuid::createUuid(), QStringLiteral("/music/New")}),
                     MacFolderAddError);
        // The entry is chosen by its id and keeps its place in the list; only its location
        // changes.
        store.updateLocation(store.folders()[1].id, QStringLiteral("/media/u/B/Loops"));
    }
    // A second store on the same settings has nothing but the saved JSON to read, so it proves
    // that the append and the new location were written.
    const MacFolderStore again(settings, {});
    ASSERT_EQ(again.folders().size(), 3);
    EXPECT_EQ(again.folders()[1].path, u"/media/u/B/Loops");
    EXPECT_EQ(again.folders()[2].path, u"/music/New");

    // An object instead of an array, an array cut short and no text at all each give an empty
    // list, not an exception.
    for (const QString &garbage : {QStringLiteral("{}"), QStringLiteral("[1,"), QString()}) {
        settings.setMacFoldersJSON(garbage);
        EXPECT_TRUE(MacFolderStore(settings, {}).folders().isEmpty());
    }
}

// A drive with the UUID "ABCD-1234" behind a by-uuid link, mounted wherever the test says.
class VolumeLocatorTest : public ::testing::Test
{
protected:
    test::TestTree tree;
    // The UUID and the mount point are tied together by this path: the by-uuid link points to it
    // and the mount table names it as the source.
    QString device = QStringLiteral("/dev/quillo-test-sdz1");
    VolumeLocator::Sources sources;

    void SetUp() override
    {
        tree.mkdir(QStringLiteral("by-uuid"));
        tree.symlink(device, QStringLiteral("by-uuid/ABCD-1234"));
        // A UUID that has a link but whose device never appears in the mount table.
        tree.symlink(QStringLiteral("/dev/quillo-test-other"), QStringLiteral("by-uuid/FFFF-0000"));
        sources.byUuidFolder = tree.path(QStringLiteral("by-uuid"));
        const QString media = tree.path(QStringLiteral("media/user"));
        // Takes the first component below the media folder as the drive:
        // "media/user/CARD/Kits/Drums" gives "media/user/CARD". A path elsewhere gives a null
        // string, meaning no drive. The media path is captured by value because the function
        // outlives SetUp.
        sources.driveRoot = [media](const QString &path) {
            return path.startsWith(media + u'/')
                       ? media + u'/' + path.mid(media.size() + 1).section(u'/', 0, 0)
                       : QString();
        };
        // Begins with no drive mounted, which also writes a table for mountInfoPath to name.
        mountAt({});
    }

    // Plugs the drive in under a label, or unplugs it when the label is empty. Only the table
    // changes: the folder of an earlier mount point stays on disk until a test removes it.
    void mountAt(const QString &label)
    {
        sources.mountInfoPath =
            mountTable(tree, label.isEmpty() ? QList<QPair<QString, QString>>{}
                                             : QList<QPair<QString, QString>>{
                                                   {tree.mkdir("media/user/" + label), device}});
    }
};

TEST_F(VolumeLocatorTest, ADriveIsFoundAgainAtAnotherMountPoint)
{
    mountAt(QStringLiteral("CARD"));
    tree.mkdir(QStringLiteral("media/user/CARD/Kits/Drums"));
    const QString kits = tree.path(QStringLiteral("media/user/CARD/Kits/Drums"));
    const std::optional<VolumeLocation> location = VolumeLocator::locationOf(kits, sources);
    EXPECT_EQ(location,
              (VolumeLocation{QStringLiteral("ABCD-1234"), QStringLiteral("Kits/Drums")}));
    // The root of the drive is itself a valid location, with an empty relative path.
    EXPECT_EQ(VolumeLocator::locationOf(tree.path("media/user/CARD"), sources),
              (VolumeLocation{QStringLiteral("ABCD-1234"), QString()}));
    EXPECT_FALSE(VolumeLocator::locationOf(tree.path("elsewhere"), sources));
    EXPECT_EQ(VolumeLocator::find(*location, sources), kits);

    // The new label has a space, so finding the drive also needs \040 turned back into a space.
    // The folder below "CARD" still exists on disk but must not be returned, since the table no
    // longer lists it.
    mountAt(QStringLiteral("CARD 1"));
    tree.mkdir(QStringLiteral("media/user/CARD 1/Kits/Drums"));
    EXPECT_EQ(VolumeLocator::find(*location, sources), tree.path("media/user/CARD 1/Kits/Drums"));
    // UUIDs are compared without regard to case.
    EXPECT_EQ(VolumeLocator::find({QStringLiteral("abcd-1234"), QStringLiteral("Kits")}, sources),
              tree.path("media/user/CARD 1/Kits"));
    // The first path climbs three levels from "media/user/CARD 1" to the tree's root and names a
    // folder that does exist, so it has to be refused for leaving the drive. The others are a
    // folder missing from the drive, a UUID whose device isn't mounted, and a UUID with path
    // separators that would otherwise lead to the right link.
    for (const VolumeLocation &refused :
         {VolumeLocation{QStringLiteral("ABCD-1234"), QStringLiteral("../../../by-uuid")},
          VolumeLocation{QStringLiteral("ABCD-1234"), QStringLiteral("Kits/Missing")},
          VolumeLocation{QStringLiteral("FFFF-0000"), QStringLiteral("Kits")},
          VolumeLocation{QStringLiteral("../by-uuid/ABCD-1234"), QStringLiteral("Kits")}})
        EXPECT_FALSE(VolumeLocator::find(refused, sources)) << refused.path.toStdString();

    mountAt({});
    EXPECT_FALSE(VolumeLocator::find(*location, sources));
}

TEST_F(VolumeLocatorTest, FoldersAndSetItemsFollowTheirDrive)
{
    mountAt(QStringLiteral("CARD"));
    const QString kick = tree.writeFile(QStringLiteral("media/user/CARD/Kits/kick.wav"), "k");
    // Both parts name the same mount table file, so later calls of mountAt change what the folder
    // check and the set store see.
    const MacFolderStore::Sources folderSources{sources.mountInfoPath, sources};
    const MacFolder folder =
        MacFolderStore::check(tree.path("media/user/CARD/Kits"), {}, {}, folderSources);
    EXPECT_EQ(folder.volume, (VolumeLocation{QStringLiteral("ABCD-1234"), QStringLiteral("Kits")}));

    SampleSetStore sets(tree.path(QStringLiteral("sets.json")), {sources.mountInfoPath, sources});
    const QUuid id = *sets.createSet(QStringLiteral("A"), std::nullopt);
    SetItem item;
    item.id = QUuid::createUuid();
    item.path = kick;
    item.addedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    // The item is added without a volume; the store works it out from the path, here down to the
    // file itself.
    ASSERT_EQ(sets.addItem(item, id), SampleSetStore::AddResult::added);
    EXPECT_EQ(sets.findSet(id)->items[0].volume,
              (VolumeLocation{QStringLiteral("ABCD-1234"), QStringLiteral("Kits/kick.wav")}));

    // The drive comes back under another name; its old folder is gone.
    ASSERT_TRUE(QDir(tree.path("media/user/CARD")).removeRecursively());
    mountAt(QStringLiteral("CARD1"));
    const QString moved = tree.writeFile(QStringLiteral("media/user/CARD1/Kits/kick.wav"), "k");
    EXPECT_EQ(MacFolderStore::resolve(folder, folderSources), tree.path("media/user/CARD1/Kits"));
    // Locating the item returns its new path and also stores it, as the check of items[0].path
    // shows.
    const SampleSetStore::Found found = sets.locate(item.id, id, {});
    EXPECT_EQ(found.url, moved);
    EXPECT_EQ(found.availability, SampleEditStore::Availability::present);
    EXPECT_EQ(sets.findSet(id)->items[0].path, moved);

    // Unplugged: the stored path, which is under no mounted drive root here.
    mountAt({});
    EXPECT_FALSE(MacFolderStore::resolve(folder, folderSources));
    // With the drive unmounted the stored path is all that's left to try, so the file there has to
    // go before the item counts as not found.
    ASSERT_TRUE(QDir(tree.path("media/user/CARD1")).removeRecursively());
    EXPECT_EQ(sets.locate(item.id, id, {}).availability, SampleEditStore::Availability::notFound);
    // The store saves in the background; the wait lets that finish before the store and the tree
    // are destroyed.
    EXPECT_TRUE(test::waitUntil([&] { return !sets.isSaving(); }));
}

TEST(VolumeLocatorCardTest, ARealCardRemountedElsewhereIsFoundByItsUuid)
{
    const QString whyNot = test::MountedCardImage::unavailableReason();
    if (!whyNot.isEmpty())
        GTEST_SKIP() << whyNot.toStdString();
    test::TestTree tree;
    // The process id keeps test runs at the same time from sharing a label. With id 4321 the card
    // is "QLOC4321" and is later remounted at "QLOC4321B".
    const QString label = QStringLiteral("QLOC%1").arg(::getpid() % 100000);
    test::MountedCardImage card(tree.path(QStringLiteral("card.img")), label);
    ASSERT_TRUE(card.ok());
    ASSERT_FALSE(card.uuid().isEmpty());
    // This machine may have no udev: the link udev would make.
    tree.mkdir(QStringLiteral("by-uuid"));
    tree.symlink(card.device(), "by-uuid/" + card.uuid());
    // Only the by-uuid folder is replaced; the other sources keep their defaults, since this card
    // is really mounted.
    MacFolderStore::Sources sources;
    sources.volumes.byUuidFolder = tree.path(QStringLiteral("by-uuid"));
    ASSERT_TRUE(QDir().mkpath(card.mountPoint() + QStringLiteral("/Kits")));

    const MacFolder folder = MacFolderStore::check(card.mountPoint() + "/Kits", {}, {}, sources);
    ASSERT_EQ(folder.volume, (VolumeLocation{card.uuid(), QStringLiteral("Kits")}));

    ASSERT_TRUE(card.remountAt(label + QStringLiteral("B")));
    // The old path has to be gone, or the next check could pass without a search by UUID. After
    // the remount, mountPoint() gives the new place.
    EXPECT_FALSE(QFileInfo(folder.path).isDir());
    EXPECT_EQ(MacFolderStore::resolve(folder, sources), card.mountPoint() + "/Kits");
}

} // namespace
} // namespace quillo
