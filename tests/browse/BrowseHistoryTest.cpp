/*
 * Checks how the path of an edited sample becomes a history entry, and how browsers are kept and
 * steered to a file. The origin is read from the text of the path, availability from a mount table
 * and the file itself, and the source label from both together with the known sets and folders.
 * Searching builds on the same entries, so one set of places feeds the path, label, entry and
 * search tests. The browser tests use small backup versions on disk to check reuse, eviction order
 * and the placing of a file in a tree.
 */
#include "browse/BrowseHistory.h"

#include "support/BrowseCards.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <ostream>

namespace quillo {

// Origins in failure messages.
void PrintTo(const BrowseOrigin &origin, std::ostream *out)
{
    // GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the
    // namespace of BrowseOrigin. The alternatives without a case here are printed as their variant
    // index, which is enough to tell them apart.
    if (const auto *backup = std::get_if<BrowseOrigin::Backup>(&origin.value))
        *out << "backup set \"" << backup->setFolder.toStdString() << "\" version \""
             << backup->versionFolder.toStdString() << "\" path \""
             << backup->relativePath.toStdString() << '"';
    else if (const auto *mac = std::get_if<BrowseOrigin::Mac>(&origin.value))
        *out << "folder " << mac->folderID.toString().toStdString() << " path \""
             << mac->relativePath.toStdString() << '"';
    else
        *out << "kind " << origin.value.index();
}

namespace browse_history_test {

using BrowseHistory::Origin;
using A = SampleEditStore::Availability;
using test::TestTree;

const QUuid kSamplesID = QUuid::fromString(u"{11111111-1111-1111-1111-111111111111}");
const QUuid kOtherID = QUuid::fromString(u"{22222222-2222-2222-2222-222222222222}");
// The label tests rely on the date inside this name: it has to come out as 2024-03-01.
const QString kVersion = QStringLiteral("backup-2024-03-01-120000");

BackupSet setNamed(const QString &base, const QString &folderName, const QStringList &versions)
{
    // The id and the root are the same path, base/folderName, and each version adds its own name
    // to it: /t/Backups with "M8 Card_1" gives /t/Backups/M8 Card_1/backup-2024-03-01-120000. The
    // base must come without a trailing slash.
    BackupSet set;
    set.id = set.rootURL = base + u'/' + folderName;
    set.folderName = folderName;
    set.volumeName = BackupSet::volumeNameFromFolderName(folderName);
    for (const QString &version : versions)
        set.versions << BackupVersion(set.id + u'/' + version, false);
    return set;
}

// Places under /t, written out; the origin rules are text rules and read nothing.
BrowseHistory::Places placesUnder(const QString &t)
{
    // The places overlap on purpose: the generated folder lies inside the Samples folder, and the
    // second folder lies inside the backup base. The cases can then show which rule wins.
    BrowseHistory::Places places;
    places.generatedFolder = t + QStringLiteral("/home/Samples/Generated");
    places.cachesFolder = t + QStringLiteral("/cache/Quillo");
    places.backupBase = t + QStringLiteral("/Backups/");
    // The root is captured by value because the closure outlives this call; a reference to the
    // argument would dangle once the places are returned.
    places.isExtracted = [t](const QString &path) {
        return path.startsWith(t + QStringLiteral("/data/Archives/"));
    };
    // The second folder carries two different paths. Origins are matched against the last one,
    // /Backups/M8_1/Replaced, while its label takes LOOPS from the first, so a mix-up of the two
    // shows in the tests.
    places.folders = {
        {kSamplesID, t + QStringLiteral("/home/Samples"), t + QStringLiteral("/home/Samples")},
        {kOtherID, t + QStringLiteral("/old/place/Loops"),
         t + QStringLiteral("/Backups/M8_1/Replaced")}};
    // Only this set is listed. A path under another set still gets a backup origin, but its label
    // has no volume name or date to draw on.
    places.availableSets = {
        setNamed(t + QStringLiteral("/Backups"), QStringLiteral("M8 Card_1"), {kVersion})};
    return places;
}

// A backup origin needs a set folder that does not start with a dot, directly followed by a folder
// whose name starts with "backup-". That leaves out .edits, Replaced, .incomplete-ABC and latest,
// and a file lying directly in the set.
TEST(BrowseHistoryOriginTest, OnlyPublishedVersionsOfVisibleSetsAreBackupOrigins)
{
    const BrowseHistory::Places places = placesUnder(QStringLiteral("/t"));
    struct Case {
        const char *path;
        Origin expected;
    };
    // Paths are cleaned before they are matched: /t/Backups//SET/./backup-x/Samples/../b.wav
    // becomes SET, backup-x and b.wav. Folders match by whole components, so Samples2 is not in
    // Samples and Generated2 is an ordinary subfolder of it. Generated itself wins over the
    // Samples folder around it, and a registered folder inside the backup base still gives a
    // folder origin.
    const Case cases[] = {
        {"/t/Backups/SET/backup-2024-03-01-120000/Samples/kick.wav",
         Origin::backup("SET", kVersion, "Samples/kick.wav")},
        {"/t/Backups/SET/backup-2024-03-01-120000/a.wav", Origin::backup("SET", kVersion, "a.wav")},
        {"/t/Backups//SET/./backup-x/Samples/../b.wav", Origin::backup("SET", "backup-x", "b.wav")},
        {"/t/Backups/SET/a.wav", Origin{BrowseOrigin::Elsewhere{}}},
        {"/t/Backups/.edits/SET/staged/x.wav", Origin{BrowseOrigin::Elsewhere{}}},
        {"/t/Backups/SET/Replaced/2024/x.wav", Origin{BrowseOrigin::Elsewhere{}}},
        {"/t/Backups/SET/.incomplete-ABC/Samples/x.wav", Origin{BrowseOrigin::Elsewhere{}}},
        {"/t/Backups/.SET/backup-2024-03-01-120000/x.wav", Origin{BrowseOrigin::Elsewhere{}}},
        {"/t/Backups/SET/latest/Samples/x.wav", Origin{BrowseOrigin::Elsewhere{}}},
        {"/t/Backups/M8_1/Replaced/2024/x.wav", Origin::mac(kOtherID, "2024/x.wav")},
        {"/t/home/Samples/kit/kick.wav", Origin::mac(kSamplesID, "kit/kick.wav")},
        {"/t/home/Samples2/kick.wav", Origin{BrowseOrigin::Elsewhere{}}},
        {"/t/home/Samples/Generated/render.wav", Origin{BrowseOrigin::Generated{}}},
        {"/t/home/Samples/Generated2/render.wav", Origin::mac(kSamplesID, "Generated2/render.wav")},
        {"/t/cache/Quillo/ModuleSamples/0123/01.wav", Origin{BrowseOrigin::Archive{}}},
        {"/t/data/Archives/key/pack/a.wav", Origin{BrowseOrigin::Archive{}}},
        {"/t/elsewhere/x.wav", Origin{BrowseOrigin::Elsewhere{}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BrowseHistory::originOfURL(QString::fromUtf8(c.path), places), c.expected)
            << c.path;
}

TEST(BrowseHistoryOriginTest, LabelsNameTheCardAndDateOrTheFolder)
{
    const BrowseHistory::Places places = placesUnder(QStringLiteral("/t"));
    struct Case {
        Origin origin;
        A availability;
        const char *expected;
    };
    // "M8 Card_1" loses its suffix and is upper-cased, and the listed version adds its date. The
    // unlisted "backup-gone" leaves the card name alone, and an unlisted set shows its whole
    // folder name, suffix included. A folder id that matches nothing falls back to the word
    // FOLDER. An availability other than present replaces the label whatever the origin is.
    const Case cases[] = {
        {Origin::backup("M8 Card_1", kVersion, "a.wav"), A::present, "M8 CARD · 2024-03-01"},
        {Origin::backup("M8 Card_1", "backup-gone", "a.wav"), A::present, "M8 CARD"},
        {Origin::backup("Unlisted_9", kVersion, "a.wav"), A::present, "UNLISTED_9"},
        {Origin::mac(kSamplesID, "a.wav"), A::present, "FOLDER · SAMPLES"},
        {Origin::mac(kOtherID, "a.wav"), A::present, "FOLDER · LOOPS"},
        {Origin::mac(QUuid::createUuid(), "a.wav"), A::present, "FOLDER · FOLDER"},
        {Origin{BrowseOrigin::Generated{}}, A::present, "GENERATED"},
        {Origin{BrowseOrigin::Archive{}}, A::present, "ARCHIVE"},
        {Origin{BrowseOrigin::Elsewhere{}}, A::present, "THIS COMPUTER"},
        {Origin{BrowseOrigin::Generated{}}, A::notMounted, "NOT MOUNTED"},
        {Origin::backup("M8 Card_1", kVersion, "a.wav"), A::notFound, "NOT FOUND"},
    };
    // The expected labels hold a middle dot, which takes two bytes in UTF-8, so they must be
    // decoded as UTF-8 before comparing.
    for (const Case &c : cases)
        EXPECT_EQ(BrowseHistory::sourceLabel(c.origin, c.availability, places),
                  QString::fromUtf8(c.expected))
            << c.expected;
}

TEST(BrowseHistoryOriginTest, VersionsAndHostSetsAreFoundByName)
{
    const QString base = QStringLiteral("/t/Backups");
    const BackupSet card = setNamed(base, QStringLiteral("M8 Card_1"), {kVersion});
    const BackupSet other = setNamed(base, QStringLiteral("Other_2"), {kVersion});
    // The other card comes first, so a result of the wanted card below cannot come from simply
    // taking the first set.
    const QList<BackupSet> sets{other, card};

    const auto found = BrowseHistory::findVersion(card.folderName, kVersion, sets);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->set, card);
    EXPECT_EQ(found->version.folderName, kVersion);
    // Both names have to match: a known set with an unknown version finds nothing, and neither
    // does a known version in an unknown set.
    EXPECT_FALSE(BrowseHistory::findVersion(card.folderName, QStringLiteral("backup-gone"), sets));
    EXPECT_FALSE(BrowseHistory::findVersion(QStringLiteral("Gone_3"), kVersion, sets));

    // The preferred set is used unless it is among the other cards; then, or with no preference,
    // the first set that is not another card is taken. With the last argument false, or with no
    // sets at all, there is no host.
    const QSet<QString> otherCards{other.folderName};
    EXPECT_EQ(BrowseHistory::macFolderHostSet(card, sets, otherCards, true), card);
    EXPECT_EQ(BrowseHistory::macFolderHostSet(other, sets, otherCards, true), card);
    EXPECT_EQ(BrowseHistory::macFolderHostSet(std::nullopt, sets, otherCards, true), card);
    EXPECT_FALSE(BrowseHistory::macFolderHostSet(card, sets, otherCards, false));
    EXPECT_FALSE(BrowseHistory::macFolderHostSet(std::nullopt, {}, {}, true));
}

class BrowseHistoryFilesTest : public ::testing::Test
{
protected:
    // Must stay before the places, whose initialiser reads the root of this tree; members are
    // initialised in the order they are declared.
    TestTree tree;
    BrowseHistory::Places places = placesUnder(tree.root());
};

// Availability comes from the injected mount table: an unplugged card's files are NOT MOUNTED,
// a plugged card's missing files NOT FOUND; only present files are measured.
TEST_F(BrowseHistoryFilesTest, EntriesOfPresentMissingAndUnpluggedFiles)
{
    // The card exists only as text in the mount tables, so the result does not depend on what is
    // mounted on the machine running the test.
    const QString card = QStringLiteral("/media/quillo-test-user/QUILLO-NO-SUCH-CARD");
    const QString unplugged =
        tree.writeFile(QStringLiteral("unplugged"), "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n");
    // The second row names the card as a mount point, in the fifth field. That row is the whole
    // difference between the two tables.
    const QString plugged = tree.writeFile(QStringLiteral("plugged"),
                                           "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n40 22 8:17 / " +
                                               card.toUtf8() + " rw - vfat /dev/sdb1 rw\n");
    const QString kick = tree.writeFileOfSize(QStringLiteral("Backups/M8 Card_1/") + kVersion +
                                                  QStringLiteral("/Samples/kick.wav"),
                                              1234);
    const QDateTime savedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000);

    places.mountInfoPath = unplugged;
    const BrowseHistory::Entry present = BrowseHistory::makeHistoryEntry(kick, savedAt, places);
    EXPECT_EQ(present.node.url, kick);
    EXPECT_EQ(present.node.name, u"kick.wav");
    EXPECT_FALSE(present.node.isDirectory);
    EXPECT_EQ(present.node.fileSize, 1234);
    EXPECT_EQ(present.savedAt, savedAt);
    EXPECT_EQ(present.origin, Origin::backup(QStringLiteral("M8 Card_1"), kVersion,
                                             QStringLiteral("Samples/kick.wav")));
    EXPECT_EQ(present.availability, A::present);
    EXPECT_EQ(present.sourceLabel, QStringLiteral("M8 CARD · 2024-03-01"));
    EXPECT_EQ(present.searchPath, u"Samples/kick.wav");

    // The path lies under none of the places, so its origin is Elsewhere and its search path
    // shrinks to the bare file name.
    const QString onCard = card + QStringLiteral("/Samples/snare.wav");
    const BrowseHistory::Entry away = BrowseHistory::makeHistoryEntry(onCard, savedAt, places);
    EXPECT_EQ(away.availability, A::notMounted);
    EXPECT_EQ(away.sourceLabel, u"NOT MOUNTED");
    EXPECT_EQ(away.origin, Origin{BrowseOrigin::Elsewhere{}});
    EXPECT_EQ(away.searchPath, u"snare.wav");
    EXPECT_EQ(away.node.fileSize, 0);

    // Same path and same absent file: only the table changes, and the answer moves from notMounted
    // to notFound.
    places.mountInfoPath = plugged;
    const BrowseHistory::Entry gone = BrowseHistory::makeHistoryEntry(onCard, savedAt, places);
    EXPECT_EQ(gone.availability, A::notFound);
    EXPECT_EQ(gone.sourceLabel, u"NOT FOUND");
}

TEST_F(BrowseHistoryFilesTest, HistorySearchKeepsTheNewest100WhoseSearchPathHoldsEveryWord)
{
    QList<QPair<QString, QDateTime>> edits;
    const QString version = tree.path(QStringLiteral("Backups/M8 Card_1/") + kVersion);
    // Names are padded to three digits, k000 to k149, and each edit is one second older than the
    // one before it.
    for (int i = 0; i < 150; ++i)
        edits << qMakePair(version +
                               QStringLiteral("/Samples/k%1.wav").arg(i, 3, 10, QLatin1Char('0')),
                           QDateTime::fromSecsSinceEpoch(2'000'000'000 - i));
    // This edit shares its time with k000 but sits at index 3. The expected order below is that of
    // the list, so the search relies on its caller to pass the newest first and does not sort.
    edits.insert(
        3, qMakePair(tree.path(QString::fromUtf8("home/Samples/Caf\xC3\xA9/Cr\xC3\xA8me.wav")),
                     QDateTime::fromSecsSinceEpoch(2'000'000'000)));

    // An empty search matches all 151 edits, of which the first 100 are kept, ending with k098.
    // None of the files exist, and missing files still get entries.
    const QList<BrowseHistory::Entry> all = BrowseHistory::searchHistory(edits, {}, places);
    ASSERT_EQ(all.size(), 100);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(all[i].node.url, edits[i].first);

    // The text splits into "14" and "samples/k", compared without regard to case. Twelve names
    // hold 14: k014, k114 and k140 to k149. The last ten lie beyond the first 100 edits, so the
    // limit must count matches and not edits looked at.
    QStringList found;
    for (const BrowseHistory::Entry &entry :
         BrowseHistory::searchHistory(edits, QStringLiteral("14 SAMPLES/k"), places))
        found << entry.searchPath;
    EXPECT_EQ(found, (QStringList{"Samples/k014.wav", "Samples/k114.wav", "Samples/k140.wav",
                                  "Samples/k141.wav", "Samples/k142.wav", "Samples/k143.wav",
                                  "Samples/k144.wav", "Samples/k145.wav", "Samples/k146.wav",
                                  "Samples/k147.wav", "Samples/k148.wav", "Samples/k149.wav"}));

    // Words may come in any order, and accents are ignored as well as case.
    const QList<BrowseHistory::Entry> accented =
        BrowseHistory::searchHistory(edits, QStringLiteral("creme CAFE"), places);
    ASSERT_EQ(accented.size(), 1);
    EXPECT_EQ(accented[0].origin,
              Origin::mac(kSamplesID, QString::fromUtf8("Caf\xC3\xA9/Cr\xC3\xA8me.wav")));
    EXPECT_EQ(accented[0].sourceLabel, u"NOT FOUND");
}

class BrowseHistoryBrowsersTest : public ::testing::Test
{
protected:
    BrowseHistoryBrowsersTest()
    {
        // The versions have the same content and differ only in their root. The .txt neighbour
        // shares the full name of the WAV as its beginning, so a loose match could pick the wrong
        // file.
        for (const char *name : {"A", "B", "C", "D", "shown"}) {
            const QString version = QStringLiteral("Backups/M8_1/backup-") + QLatin1String(name);
            tree.writeFile(version + QStringLiteral("/Samples/drums/kick.wav"));
            tree.writeFile(version + QStringLiteral("/Samples/drums/kick.wav.txt"));
            roots[QLatin1String(name)] = tree.path(version);
        }
    }

    std::unique_ptr<BackupBrowserViewModel> make(const QString &url, bool isMacFolder)
    {
        // Records each creation, so the tests can tell a reused browser from a new one by the
        // length of this list.
        made << url;
        return std::make_unique<BackupBrowserViewModel>(url, QStringLiteral("rsync"),
                                                        isMacFolder ? BrowseRootKind::macFolder
                                                                    : BrowseRootKind::backupVersion,
                                                        cards.access());
    }

    QString root(const char *name) const { return roots.value(QLatin1String(name)); }

    TestTree tree;
    test::BrowseCards cards;
    QHash<QString, QString> roots;
    QStringList made;
    // Declared last and so destroyed first: the browsers it owns go while the card services they
    // were given still exist.
    BrowseHistory::BrowserCache cache{
        [this](const QString &url, bool isMac) { return make(url, isMac); }};
};

TEST_F(BrowseHistoryBrowsersTest, KeepsThreeAndLetsTheLeastRecentlyAskedGo)
{
    BackupBrowserViewModel shown(root("shown"), QStringLiteral("rsync"),
                                 BrowseRootKind::backupVersion, cards.access());
    // A QPointer turns null when its object is deleted, which makes eviction visible without
    // touching a dead browser.
    QPointer<BackupBrowserViewModel> a = cache.browser(root("A"), false, &shown);
    QPointer<BackupBrowserViewModel> b = cache.browser(root("B"), false, &shown);
    cache.browser(root("C"), true, &shown);
    EXPECT_EQ(a->rootKind(), BrowseRootKind::backupVersion);
    // The path is cleaned before the lookup, so this finds A again, creates nothing and moves A to
    // the recent end: A, B, C becomes B, C, A.
    EXPECT_EQ(cache.browser(root("A") + QStringLiteral("/./"), false, &shown), a.data());
    EXPECT_EQ(cache.order(), (QStringList{root("B"), root("C"), root("A")}));
    EXPECT_EQ(made.size(), 3);

    // A fourth browser pushes out B, although A was created earlier. B is deleted within the call,
    // with no event loop needed.
    cache.browser(root("D"), false, &shown);
    EXPECT_EQ(cache.order(), (QStringList{root("C"), root("A"), root("D")}));
    EXPECT_TRUE(b.isNull());
    EXPECT_FALSE(a.isNull());

    // The root of the shown browser is answered with that browser itself. It is neither created
    // nor entered in the order, so it takes none of the three places.
    EXPECT_EQ(cache.browser(root("shown"), false, &shown), &shown);
    EXPECT_EQ(cache.order(), (QStringList{root("C"), root("A"), root("D")}));
    EXPECT_EQ(made.size(), 4);

    cache.clear();
    EXPECT_TRUE(cache.order().isEmpty());
    EXPECT_TRUE(a.isNull());
}

TEST_F(BrowseHistoryBrowsersTest, ShowInTreePlacesFoldersAndFileOnlyWhileTheBrowserIsShown)
{
    BackupBrowserViewModel browser(root("A"), QStringLiteral("rsync"),
                                   BrowseRootKind::backupVersion, cards.access());
    BackupBrowserViewModel other(root("B"), QStringLiteral("rsync"), BrowseRootKind::backupVersion,
                                 cards.access());
    // The callback reads this pointer when it is asked, so changing it later stands for the user
    // switching to another browser.
    BackupBrowserViewModel *shown = &browser;
    QList<BrowseHistory::TreePlace> placed;
    const auto show = [&](const QString &relativePath) {
        BrowseHistory::showInTree(
            browser, relativePath, [&] { return shown; },
            [&](const BrowseHistory::TreePlace &place) { placed << place; });
    };

    show(QStringLiteral("Samples/drums/kick.wav"));
    // The first request comes before the tree has been read, so its answer has to be waited for;
    // it must then come exactly once.
    ASSERT_TRUE(test::waitUntil([&] { return browser.isTreeComplete() && !placed.isEmpty(); }));
    ASSERT_EQ(placed.size(), 1);
    QStringList folders;
    for (const FileNode &folder : placed[0].folders)
        folders << folder.name;
    // Folders run from the outermost inwards, without the version root or the file.
    EXPECT_EQ(folders, (QStringList{"Samples", "drums"}));
    ASSERT_TRUE(placed[0].file);
    EXPECT_EQ(placed[0].file->url, root("A") + QStringLiteral("/Samples/drums/kick.wav"));

    // The tree is read now: each answer comes at once.
    show(QStringLiteral("Samples/gone/kick.wav"));
    EXPECT_EQ(placed.size(), 1);
    // A missing folder gives no place at all, whereas a missing file still gives the folders
    // leading to it, with the file left empty.
    show(QStringLiteral("Samples/drums/gone.wav"));
    ASSERT_EQ(placed.size(), 2);
    EXPECT_EQ(placed[1].folders.size(), 2);
    EXPECT_FALSE(placed[1].file);
    shown = &other;
    show(QStringLiteral("Samples/drums/kick.wav"));
    EXPECT_EQ(placed.size(), 2);
}

} // namespace browse_history_test
} // namespace quillo
