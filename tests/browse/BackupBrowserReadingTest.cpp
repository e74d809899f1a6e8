/*
 * Checks how folders become FileNode trees, from one listing up to the model's background reading.
 * The first tests call the static listFolder and readTree directly and compare names, order, sizes
 * and children. The later ones build a model, which starts reading by itself, and follow it
 * through its signals and waitUntil: a backupVersion is read top level first and then whole, a
 * macFolder level by level as folders are opened. Where timing matters, a Reader blocked on a
 * latch holds a read in place, or the test waits until the workers are idle and then delivers the
 * queued events.
 */
#include "browse/BackupBrowserViewModel.h"
#include "support/BrowseCards.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QCollator>
#include <QSet>
#include <QThreadPool>

#include "FileNodes.h"
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <latch>
#include <unistd.h>

namespace quillo {
namespace {

using test::entry;
using test::TestTree;
using test::waitUntil;
using Model = BackupBrowserViewModel;

QStringList names(const QList<FileNode> &nodes)
{
    QStringList out;
    for (const FileNode &node : nodes)
        out << node.name;
    return out;
}

// Points into the caller's list, so the result holds only while that list lives unchanged. Of
// several nodes with the same name the first is returned, and nullptr if there is none.
const FileNode *child(const QList<FileNode> &nodes, const QString &name)
{
    for (const FileNode &node : nodes) {
        if (node.name == name)
            return &node;
    }
    return nullptr;
}

// Children and size arrive after a node is first made. A copy taken before the read must still
// equal the node, and hash the same, or lookups with the older copy would miss.
TEST(FileNodeTest, IdentityIsTheURLAlone)
{
    FileNode unread = entry(QStringLiteral("/v/Songs"), true);
    FileNode read = unread;
    read.children = QList<FileNode>{entry(QStringLiteral("/v/Songs/A.m8s"))};
    read.fileSize = 9;
    EXPECT_EQ(unread, read);
    EXPECT_EQ(qHash(unread), qHash(read));
}

// Folders and files are sorted apart, so "Songs" precedes "readme.txt". "samples" comes before
// "Songs" because case is ignored; by character codes the capital S would come first. Both links
// are left out, the one to a folder outside as well as the one to a file in the same folder.
TEST(ListFolderTest, FoldersFirstCaseInsensitiveWithoutHiddenFilesOrLinks)
{
    TestTree tree;
    tree.mkdir(QStringLiteral("v/Songs"));
    tree.writeFile(QStringLiteral("v/samples/b.wav"), "12345");
    tree.writeFile(QStringLiteral("v/readme.txt"), "abc");
    tree.writeFile(QStringLiteral("v/.hidden"));
    tree.writeFile(QStringLiteral("v/._readme.txt"));
    tree.writeFile(QStringLiteral("outside/secret.wav"));
    tree.symlink(tree.path(QStringLiteral("outside")), QStringLiteral("v/Linked"));
    tree.symlink(tree.path(QStringLiteral("v/readme.txt")), QStringLiteral("v/alias.txt"));

    const QList<FileNode> nodes = Model::readTree(tree.path(QStringLiteral("v")), false,
                                                  std::make_shared<Model::FolderWalk>());

    EXPECT_EQ(names(nodes), (QStringList{"samples", "Songs", "readme.txt"}));
    const FileNode *samples = child(nodes, QStringLiteral("samples"));
    ASSERT_TRUE(samples && samples->children);
    EXPECT_EQ(samples->children->first().fileSize, 5);
    // A folder's size stays 0 and is not the sum of its files, here 5 bytes.
    EXPECT_EQ(samples->fileSize, 0);
    // A folder that was read and holds nothing has an empty list, while a file has no list at all.
    // Further down, a missing list on a folder means that it has not been read, so the two must
    // not be merged.
    EXPECT_EQ(child(nodes, QStringLiteral("Songs"))->children, QList<FileNode>());
    EXPECT_FALSE(child(nodes, QStringLiteral("readme.txt"))->children);

    // A walk cancelled before it starts lists nothing, and a missing folder does the same without
    // an error.
    auto cancelled = std::make_shared<Model::FolderWalk>();
    cancelled->cancel();
    EXPECT_TRUE(Model::listFolder(tree.path(QStringLiteral("v")), false, cancelled).isEmpty());
    EXPECT_TRUE(Model::listFolder(tree.path(QStringLiteral("missing")), false, {}).isEmpty());
}

TEST(ListFolderTest, NamesCompareByTheCollatorWithoutRegardToCase)
{
    TestTree tree;
    const QStringList files{"zeta.wav", "Émile.wav", "2.wav", "emile.wav",
                            "_x.wav",   "Beta.wav",  "10.wav"};
    for (const QString &name : files)
        tree.writeFile(QStringLiteral("v/") + name);
    tree.mkdir(QStringLiteral("v/Zed"));
    tree.mkdir(QStringLiteral("v/alpha"));

    // Punctuation before digits before letters, digits one by one, accents after their letter.
    EXPECT_EQ(names(Model::listFolder(tree.path(QStringLiteral("v")), false, {})),
              (QStringList{"alpha", "Zed", "_x.wav", "10.wav", "2.wav", "Beta.wav", "emile.wav",
                           "Émile.wav", "zeta.wav"}));
}

// 1500 names of 52 characters are 78,000 bytes of names alone, so a listing that stopped after a
// first buffer of entries would come up short.
TEST(ListFolderTest, ListsAFolderOfManyLongNamesWhole)
{
    TestTree tree;
    QStringList expected;
    for (int i = 0; i < 1500; ++i) {
        // Padded to four digits so that the order of creation is also the sorted order; unpadded,
        // take-10 would come before take-2.
        expected << QStringLiteral("take-%1-of-a-long-session-recorded-on-the-card.wav")
                        .arg(i, 4, 10, QLatin1Char('0'));
        tree.writeFile(QStringLiteral("v/") + expected.last());
    }
    EXPECT_EQ(names(Model::listFolder(tree.path(QStringLiteral("v")), false, {})), expected);
}

TEST(ListFolderTest, PrintableASCIINamesSortAsTheCollatorSortsThem)
{
    // Short names of punctuation, digits and letters of both cases, each shorter one beside its
    // upper-case form with a letter added; no two are equal without regard to case, so the
    // expected order is whole.
    const QString characters = QStringLiteral(" !\"#$%&'()*+,-0123456789:;<=>?@AZ[\\]^_`az{|}~.");
    QStringList expected;
    QSet<QString> seen;
    // A fixed seed, so each run makes the same names and a failure can be repeated.
    quint32 state = 12345;
    // A linear congruential generator whose unsigned product wraps at 32 bits by definition. The
    // callers shift by 16 because the low bits of such a generator repeat quickly; the shifted
    // value is at most 65535, so the cast to int stays positive and the remainder is a valid
    // index.
    const auto next = [&state] { return state = state * 1103515245u + 12345u; };
    while (expected.size() < 400) {
        QString name;
        const int length = 1 + int(next() >> 16) % 5;
        for (int i = 0; i < length; ++i)
            name += characters[int(next() >> 16) % characters.size()];
        // A name starting with a dot would be hidden from the listing. Two names equal without
        // regard to case would tie, and std::sort gives tied names no fixed order.
        if (name.startsWith(u'.') || seen.contains(name.toLower()))
            continue;
        seen.insert(name.toLower());
        expected << name;
        // Puts "AZb" next to "az", for example, so a difference in case meets a difference in
        // length. A name of five characters gets no such partner, which keeps the longest at five.
        if (name.size() < 5 && !seen.contains((name + u'b').toLower())) {
            seen.insert((name + u'b').toLower());
            expected << name.toUpper() + u'b';
        }
    }
    TestTree tree;
    for (const QString &name : std::as_const(expected))
        tree.writeFile(QStringLiteral("v/") + name);

    // The C locale has no language rules for sorting, so US English is used in its place. The
    // listing has to choose its collator the same way, or the two orders part on a machine with no
    // language set.
    QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(expected.begin(), expected.end(),
              [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    EXPECT_EQ(names(Model::listFolder(tree.path(QStringLiteral("v")), false, {})), expected);
}

// Builds v/L0/L1/.../L39 with one file in each L folder, then walks down the result to see that no
// level is lost or given a wrong path.
TEST(ListFolderTest, ReadsATreeDeeperThanTheFoldersItKeepsOpen)
{
    TestTree tree;
    QString path = QStringLiteral("v");
    for (int level = 0; level < 40; ++level) {
        path += QStringLiteral("/L%1").arg(level);
        tree.writeFile(path + QStringLiteral("/f%1.txt").arg(level));
    }
    QList<FileNode> level = Model::readTree(tree.path(QStringLiteral("v")), false, {});
    // `level` enters as a list of one folder and is replaced by that folder's contents. At depth 0
    // that is L1 and f0.txt; folders sort first, so last() is the file. The list is then cut down
    // to L1 for the next round. L39 holds a file alone, so the last round does not cut.
    for (int depth = 0; depth < 40; ++depth) {
        ASSERT_EQ(names(level), (QStringList{QStringLiteral("L%1").arg(depth)})) << depth;
        ASSERT_TRUE(level.first().children.has_value());
        level = *level.first().children;
        ASSERT_FALSE(level.isEmpty());
        EXPECT_EQ(level.last().name, QStringLiteral("f%1.txt").arg(depth));
        // section() keeps the path's parts from 0 to depth + 1: "v/L0" at depth 0, "v/L0/L1" at
        // depth 1.
        EXPECT_EQ(level.last().url, tree.path(path.section(u'/', 0, depth + 1) +
                                              QStringLiteral("/f%1.txt").arg(depth)));
        if (depth < 39)
            level = QList<FileNode>{level.first()};
    }
}

// Folders whose names are bytes that are not UTF-8, made with POSIX calls, each holding a file.
class ByteNamesTest : public ::testing::Test
{
protected:
    TestTree tree;

    // The folders of the "/"-separated `folders` below `root`, and a file of five bytes named
    // `file` in the last.
    static void make(const QString &root, const QByteArray &folders, const QByteArray &file)
    {
        // The path is built as bytes, because a QString cannot carry a byte such as 0xFF to the
        // file system unchanged.
        QByteArray path = QFile::encodeName(root);
        for (const QByteArray &part : folders.split('/')) {
            path += '/' + part;
            // A folder that exists already is accepted, so a second call can add to the same
            // parent, as the two calls below "Samples" do.
            ASSERT_TRUE(::mkdir(path.constData(), 0755) == 0 || errno == EEXIST) << path.data();
        }
        const int fd =
            ::open((path + '/' + file).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::write(fd, "12345", 5), 5);
        ::close(fd);
    }

    // The node reached through the names shown along `chain`, or none.
    static const FileNode *at(const QList<FileNode> &nodes, const QStringList &chain)
    {
        // Goes down one level for each name. A missing name ends the walk with nullptr, and so
        // does a folder whose children are unread while names remain, because `level` is then
        // null. An empty chain gives nullptr too.
        const QList<FileNode> *level = &nodes;
        const FileNode *found = nullptr;
        for (const QString &name : chain) {
            found = level ? child(*level, name) : nullptr;
            if (!found)
                return nullptr;
            level = found->children ? &*found->children : nullptr;
        }
        return found;
    }
};

TEST_F(ByteNamesTest, AFolderNamedByOtherBytesShowsItsFiles)
{
    struct Case {
        const char *name;
        QByteArray folders;
        QStringList shown;
        BrowseRootKind kind;
    };
    // Below the folders a whole-tree read keeps open, folders are opened by their paths.
    QByteArray deep;
    // Becomes L0 to L39 followed by one replacement character for each of the two undecodable
    // bytes, the names a user would see for `deep`.
    QStringList deepShown;
    for (int level = 0; level < 40; ++level) {
        deep += "L" + QByteArray::number(level) + '/';
        deepShown << QStringLiteral("L%1").arg(level);
    }
    deep += "\xfe\xff";
    deepShown << QStringLiteral("\uFFFD\uFFFD");
    // Covers the whole-tree read and the level-by-level read of a macFolder. Both have to find
    // their way back to a folder whose shown name no longer holds its real bytes.
    const QList<Case> cases{
        {"top level", "Bad\xff", {QStringLiteral("Bad\uFFFD")}, BrowseRootKind::backupVersion},
        {"nested",
         "Samples/caf\xe9",
         {QStringLiteral("Samples"), QStringLiteral("caf\uFFFD")},
         BrowseRootKind::backupVersion},
        {"deep", deep, deepShown, BrowseRootKind::backupVersion},
        {"folder of this computer",
         "Bad\xc3",
         {QStringLiteral("Bad\uFFFD")},
         BrowseRootKind::macFolder},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString root = tree.mkdir(QString::fromLatin1(c.name));
        make(root, c.folders, "kick.wav");
        test::BrowseCards cards;
        Model model(root, QStringLiteral("rsync"), c.kind, cards.access());
        // Waits for the folder's own children and not for isTreeComplete(), which stays false for
        // a macFolder.
        ASSERT_TRUE(waitUntil([&] {
            const FileNode *folder = at(model.rootNodes(), c.shown);
            return folder && folder->children;
        }));
        const FileNode *folder = at(model.rootNodes(), c.shown);
        EXPECT_TRUE(folder->isDirectory);
        EXPECT_EQ(names(*folder->children), QStringList{"kick.wav"});
        if (!folder->children->isEmpty()) {
            EXPECT_EQ(folder->children->first().fileSize, 5);
        }
    }
}

// Two names that differ only in bytes that do not decode look alike but are two folders.
TEST_F(ByteNamesTest, NamesThatLookAlikeStayApart)
{
    const QString root = tree.mkdir(QStringLiteral("v"));
    make(root, "Samples/x\xfe", "a.wav");
    make(root, "Samples/x\xff", "b.wav");
    const QList<FileNode> nodes = Model::readTree(root, false, {});
    const FileNode *samples = child(nodes, QStringLiteral("Samples"));
    ASSERT_TRUE(samples && samples->children);
    const QList<FileNode> &twins = *samples->children;
    ASSERT_EQ(names(twins), (QStringList{QStringLiteral("x\uFFFD"), QStringLiteral("x\uFFFD")}));
    // Both names show as "x" with a replacement character. The url is a node's whole identity, so
    // if it lost the differing byte, the two folders would count as one and one of them would show
    // the other's files.
    EXPECT_NE(twins[0].url, twins[1].url);
    QStringList inside;
    for (const FileNode &twin : twins) {
        ASSERT_TRUE(twin.children);
        inside << names(*twin.children);
    }
    // Twins with equal shown names come in no promised order, so their contents are sorted before
    // the comparison.
    inside.sort();
    EXPECT_EQ(inside, (QStringList{"a.wav", "b.wav"}));
}

class ReadingTest : public ::testing::Test
{
protected:
    TestTree tree;
    QString version = tree.mkdir(QStringLiteral("backup-2026-01-01-120000"));
};

TEST_F(ReadingTest, ReadsTheTopLevelFirstThenTheWholeTree)
{
    for (int i = 0; i < 9; ++i)
        tree.writeFile(QStringLiteral("backup-2026-01-01-120000/F%1/x.wav").arg(i));
    tree.writeFile(QStringLiteral("backup-2026-01-01-120000/top.txt"));
    test::BrowseCards cards;
    Model model(version, QStringLiteral("rsync"), Model::RootKind::backupVersion, cards.access());
    QList<std::pair<int, int>> counts;
    int partials = 0;
    // Connected right after construction. The reading reports through the event loop, which first
    // runs in the wait below, so no signal is missed.
    QObject::connect(&model, &Model::readingChanged, [&] {
        counts.append({model.foldersRead(), model.folderCount()});
        if (!model.isTreeComplete())
            ++partials;
    });
    ASSERT_TRUE(waitUntil([&] { return model.isTreeComplete(); }));
    // The first signal comes with the top level: nine folders are known and none of them is read.
    EXPECT_EQ(counts.first(), std::make_pair(0, 9));
    EXPECT_EQ(counts.last(), std::make_pair(9, 9));
    // The signal for the ninth folder still counts as partial although 9 of 9 are read. Equal
    // counts do not mean a finished tree; isTreeComplete() has to be asked.
    EXPECT_EQ(partials, 10); // the top level, then one per folder
    // Nine folders and top.txt; folders sort first, so first() below is a folder.
    EXPECT_EQ(model.rootNodes().size(), 10);
    EXPECT_TRUE(model.rootNodes().first().children.has_value());
}

// With no folders to count, both counts stay at 0 and completion must still be reached, or a
// waiting caller would never be answered.
TEST_F(ReadingTest, AnEmptyVersionIsCompleteAndEmpty)
{
    test::BrowseCards cards;
    Model model(version, QStringLiteral("rsync"), Model::RootKind::backupVersion, cards.access());
    ASSERT_TRUE(waitUntil([&] { return model.isTreeComplete(); }));
    EXPECT_TRUE(model.isTopLevelRead());
    EXPECT_TRUE(model.rootNodes().isEmpty());
    EXPECT_EQ(model.folderCount(), 0);
    EXPECT_EQ(model.foldersRead(), 0);
}

TEST_F(ReadingTest, RecognisesAnM8Version)
{
    struct Case {
        // Parts separated by commas; one ending in a slash is made as a folder, any other as a
        // file.
        const char *made;
        Model::RootKind kind;
        bool isM8;
    };
    // A STARTUP.m8s below System is enough by itself, and so are Songs and Instruments together,
    // but Songs alone is not. The same STARTUP.m8s in a macFolder does not count, since the root's
    // kind decides first.
    const Case cases[] = {
        {"System/STARTUP.m8s", Model::RootKind::backupVersion, true},
        {"System/STARTUP.m8s", Model::RootKind::macFolder, false},
        {"Songs/,Instruments/", Model::RootKind::backupVersion, true},
        {"Songs/", Model::RootKind::backupVersion, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        const QString folder = QStringLiteral("case%1").arg(n++);
        for (const QString &part : QString::fromLatin1(c.made).split(u',')) {
            if (part.endsWith(u'/'))
                tree.mkdir(folder + u'/' + part);
            else
                tree.writeFile(folder + u'/' + part);
        }
        test::BrowseCards cards;
        Model model(tree.path(folder), QStringLiteral("rsync"), c.kind, cards.access());
        // Asked before any wait, so the answer must be there at construction and cannot depend on
        // the tree being read.
        EXPECT_EQ(model.isM8Version(), c.isM8) << c.made;
        ASSERT_TRUE(waitUntil([&] { return model.isTopLevelRead(); }));
    }
}

TEST_F(ReadingTest, CancelThenLoadTreeReadsTheWholeTreeAgain)
{
    tree.writeFile(QStringLiteral("backup-2026-01-01-120000/Songs/A.m8s"));
    tree.writeFile(QStringLiteral("backup-2026-01-01-120000/Samples/a/b/kick.wav"));
    // Atomic because the reader runs on a worker thread.
    std::atomic<int> reads = 0;
    Model::Reader slowFirst = [&](const QString &folder) {
        ++reads;
        return Model::readTree(folder, false, std::make_shared<Model::FolderWalk>());
    };
    test::BrowseCards cards;
    Model model(version, QStringLiteral("rsync"), Model::RootKind::backupVersion, cards.access(),
                slowFirst);
    // Cancels the read that the constructor started. loadTree must then begin a new one; if it
    // waited for the cancelled read, its callback would never come.
    model.cancelLoading();
    std::optional<QList<FileNode>> loaded;
    model.loadTree([&](const QList<FileNode> &nodes) { loaded = nodes; });
    ASSERT_TRUE(waitUntil([&] { return loaded.has_value(); }));
    EXPECT_TRUE(model.isTreeComplete());
    EXPECT_EQ(names(*loaded), (QStringList{"Samples", "Songs"}));
    EXPECT_TRUE(loaded->first().children.has_value());
}

TEST_F(ReadingTest, ALatePartialResultChangesNothing)
{
    tree.writeFile(QStringLiteral("backup-2026-01-01-120000/A/x.wav"));
    tree.writeFile(QStringLiteral("backup-2026-01-01-120000/B/y.wav"));
    test::BrowseCards cards;
    Model model(version, QStringLiteral("rsync"), Model::RootKind::backupVersion, cards.access());
    ASSERT_TRUE(waitUntil([&] { return model.isTreeComplete(); }));
    const QList<FileNode> before = model.rootNodes();
    int changes = 0;
    // Connected once the tree is complete, so any signal counted here comes from the second read.
    QObject::connect(&model, &Model::rootNodesChanged, [&] { ++changes; });
    model.startLoading(); // a second read whose partial results arrive after completion
    std::optional<QList<FileNode>> loaded;
    model.loadTree([&](const QList<FileNode> &nodes) { loaded = nodes; });
    ASSERT_TRUE(loaded.has_value()); // complete: answered at once
    // The order matters: first the pool and the workers finish, then the results they have posted
    // are delivered. Checked earlier, the count could be 0 merely because nothing had arrived yet.
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_TRUE(ModelWorkers::waitForProcessIdle(std::chrono::milliseconds(test::kEventWaitMs)));
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(names(model.rootNodes()), names(before));
}

TEST_F(ReadingTest, AModelDestroyedMidReadLeavesNothingBehind)
{
    for (int i = 0; i < 40; ++i)
        tree.writeFile(QStringLiteral("backup-2026-01-01-120000/F%1/a/b/c.wav").arg(i));
    const test::BrowseCards cards;
    // Destroys the model at a different point each round: after at least one folder in the first,
    // at least five in the last, out of 40.
    for (int round = 0; round < 5; ++round) {
        auto model = std::make_unique<Model>(version, QStringLiteral("rsync"),
                                             Model::RootKind::backupVersion, cards.access());
        ASSERT_TRUE(waitUntil([&] { return model->foldersRead() > round; }));
        model.reset();
    }
    // Reads may outlast their model. They must come to an end by themselves, and the events
    // delivered afterwards must not reach the destroyed object.
    ASSERT_TRUE(ModelWorkers::waitForProcessIdle(std::chrono::milliseconds(test::kEventWaitMs)));
    QCoreApplication::processEvents();
}

TEST_F(ReadingTest, AQuitWaitsForTheReadsStillRunning)
{
    tree.writeFile(QStringLiteral("backup-2026-01-01-120000/Songs/A.m8s"));
    // `entered` tells the test that a read has begun and `released` keeps that read from ending,
    // so a running read can be observed without relying on timing.
    std::latch entered(1);
    std::latch released(1);
    Model::Reader held = [&](const QString &folder) {
        entered.count_down();
        released.wait();
        return Model::readTree(folder, false, std::make_shared<Model::FolderWalk>());
    };
    test::BrowseCards cards;
    Model model(version, QStringLiteral("rsync"), Model::RootKind::backupVersion, cards.access(),
                held);
    // try_wait does not block, so waitUntil goes on delivering events between its checks.
    ASSERT_TRUE(waitUntil([&] { return entered.try_wait(); }));
    // The held read has to show in the process-wide count, which is what waiting for idle workers
    // relies on.
    EXPECT_GE(ModelWorkers::pendingInProcess(), 1);
    released.count_down();
    ASSERT_TRUE(waitUntil([&] { return model.isTreeComplete(); }));
}

TEST_F(ReadingTest, DetailsGoneBeforeTheirTreeAreNotAnswered)
{
    tree.writeFile(QStringLiteral("backup-2026-01-01-120000/Songs/A.m8s"));
    std::latch released(1);
    // Tree and details are used here without the model, so that the details can be destroyed while
    // the tree lives on. The reader is held until that has happened.
    BackupBrowserTree reading(version, BrowseRootKind::backupVersion, [&](const QString &folder) {
        released.wait();
        return Model::readTree(folder, false, std::make_shared<Model::FolderWalk>());
    });
    reading.startLoading();
    bool answered = false;
    {
        // The index needs the tree, which is still held, so the request is pending when this scope
        // ends and `details` goes. Released any earlier, the read might finish in time and the
        // callback would rightly run.
        BackupBrowserDetails details(version, BrowseRootKind::backupVersion, reading);
        details.buildSampleIndex([&](std::exception_ptr) { answered = true; });
    }
    released.count_down();
    ASSERT_TRUE(waitUntil([&] { return reading.isTreeComplete(); }));
    // Gives a late answer every chance to arrive before the test claims that there is none.
    ASSERT_TRUE(ModelWorkers::waitForProcessIdle(std::chrono::milliseconds(test::kEventWaitMs)));
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
}

class LevelsTest : public ::testing::Test
{
protected:
    TestTree tree;
    QString root = tree.mkdir(QStringLiteral("mac"));
};

// The counts are running totals: 0 when the top level appears, then 32, 64 and, with the last 6,
// 70. Publishing by batch means four signals instead of one for each folder.
TEST_F(LevelsTest, PrefetchesSeventyFoldersInBatchesOfThirtyTwo)
{
    for (int i = 0; i < 70; ++i)
        tree.writeFile(QStringLiteral("mac/F%1/inner/x.wav").arg(i, 2, 10, QChar(u'0')));
    test::BrowseCards cards;
    Model model(root, QStringLiteral("rsync"), Model::RootKind::macFolder, cards.access());
    QList<int> readPerPublish;
    QObject::connect(&model, &Model::rootNodesChanged, [&] {
        readPerPublish << static_cast<int>(
            std::count_if(model.rootNodes().begin(), model.rootNodes().end(),
                          [](const FileNode &n) { return n.children.has_value(); }));
    });
    ASSERT_TRUE(waitUntil([&] { return readPerPublish.size() == 4; }));
    EXPECT_EQ(readPerPublish, (QList<int>{0, 32, 64, 70}));
    // The second level stays unread until a folder is opened.
    const FileNode first = model.rootNodes().first();
    ASSERT_TRUE(first.children);
    // The prefetch stops one level down: F00 lists "inner", but what "inner" holds is unknown
    // until F00 is opened.
    EXPECT_FALSE(first.children->first().children.has_value());
    EXPECT_FALSE(model.isTreeComplete());

    model.openFolder({first});
    ASSERT_TRUE(waitUntil([&] {
        // The chain holds one url for each level from the top, not a single path. The node is
        // looked up again on each check because `first` is a copy from before the read.
        const auto node = model.nodeAtPath({first.url, first.url + QStringLiteral("/inner")});
        return node && node->children;
    }));
}

TEST_F(LevelsTest, GraftRules)
{
    tree.writeFile(QStringLiteral("mac/A/old.wav"));
    tree.mkdir(QStringLiteral("mac/B"));
    test::BrowseCards cards;
    Model model(root, QStringLiteral("rsync"), Model::RootKind::macFolder, cards.access());
    // Both folders must be prefetched first, or a publish from the model's own reading could be
    // counted as one caused by a merge.
    ASSERT_TRUE(waitUntil([&] {
        return model.rootNodes().size() == 2 && model.rootNodes()[0].children &&
               model.rootNodes()[1].children;
    }));
    const QString a = root + QStringLiteral("/A");
    const QString b = root + QStringLiteral("/B");
    const QList<FileNode> fresh{entry(a + QStringLiteral("/new.wav"))};
    // Nothing of this name is on disk. It is an unread folder, grafted into B by one case and
    // needed by the next.
    const FileNode unreadFolder = entry(b + QStringLiteral("/C"), true);

    struct Case {
        const char *what;
        QStringList chain;
        QList<FileNode> entries;
        bool overwrite;
        bool changes;
    };
    // The cases share one model and depend on their order. The fifth puts C into B; the sixth then
    // finds C present but unread and must refuse D below it, since filling in a deeper level would
    // make C look read when its own listing is not known.
    const QList<Case> cases = {
        {"present children are kept", {a}, fresh, false, false},
        {"overwrite replaces them", {a}, fresh, true, true},
        {"an unknown folder is dropped", {root + QStringLiteral("/Z")}, fresh, true, false},
        {"the empty chain changes nothing", {}, fresh, true, false},
        {"a read empty folder takes a level", {b}, {unreadFolder}, true, true},
        {"never below an unread folder",
         {b, unreadFolder.url, unreadFolder.url + "/D"},
         fresh,
         true,
         false},
    };
    for (const Case &c : cases) {
        int publishes = 0;
        const auto connection =
            QObject::connect(&model, &Model::rootNodesChanged, [&] { ++publishes; });
        model.mergeLoadedChildren({{c.chain, c.entries}}, false, c.overwrite);
        // `publishes` ends with this round, so a connection left in place would later write to a
        // dead variable and also count the next case.
        QObject::disconnect(connection);
        // Read straight after the merge, so the merge has to publish before it returns, and not at
        // all when nothing changed.
        EXPECT_EQ(publishes, c.changes ? 1 : 0) << c.what;
    }
    // A still holds what the second case gave it: the later merges with `fresh`, aimed at other
    // chains, left it alone.
    EXPECT_EQ(names(*model.nodeAtPath({a})->children), QStringList{"new.wav"});
}

} // namespace
} // namespace quillo
