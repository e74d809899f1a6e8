/*
 * Moves files and folders into freedesktop.org trash folders and checks where they land, what
 * their info files say and what is left after a failure. Items on the file system of the data home
 * go to data/Trash, items on another mount to a trash at the top of that mount. Where no trash can
 * be made, or the move would need a copy, NoTrashError is expected and the item stays in place.
 * Tests that mount a tmpfs skip where mounting is impossible.
 */
#include "platform/Trash.h"

#include "support/ScopedEnv.h"
#include "support/ScopedMount.h"
#include "support/TestTree.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace quillo {

namespace {

class TrashTest : public ::testing::Test
{
protected:
    // A fresh tmpfs on `relative`; null, with whyNot set, where mounting is impossible.
    std::unique_ptr<test::ScopedMount> mountTmpfs(const QString &relative)
    {
        return test::ScopedMount::fileSystem(QStringLiteral("tmpfs"), tree.mkdir(relative),
                                             &whyNot);
    }

    // The order of these members matters: dataHome makes its folder in the tree, and the trash is
    // constructed when XDG_DATA_HOME already points there.
    test::TestTree tree;
    test::ScopedEnv dataHome{"XDG_DATA_HOME",
                             QFile::encodeName(tree.mkdir(QStringLiteral("data")))};
    FreedesktopTrash trash;
    QString whyNot;
};

// The effective user id is part of the trash folder names on other mounts: user 1000 has
// .Trash-1000, or .Trash/1000 inside a shared trash.
QString uid()
{
    return QString::number(::geteuid());
}

// lstat() looks at a link itself, not at its target. The mask drops the file type and keeps the
// permission, sticky and set-id bits. A path that cannot be read gives 0, which does not match the
// 0700 expected below.
mode_t modeOf(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

} // namespace

TEST_F(TrashTest, HomeTrashTakesItemsOfItsFileSystemUnderFreeNames)
{
    // The space and the percent sign must be escaped in the info file. The second folder has the
    // same name under another parent, so the two collide in the trash.
    tree.writeFile(QStringLiteral("items/my version%/a.txt"), "first");
    tree.writeFile(QStringLiteral("items/other/my version%/b.txt"), "second");
    tree.writeFile(QStringLiteral("items/target.txt"), "target");
    tree.symlink(tree.path(QStringLiteral("items/target.txt")), QStringLiteral("items/link"));
    const QString trashFolder = tree.path(QStringLiteral("data/Trash"));

    const std::optional<QString> first =
        trash.trashItem(tree.path(QStringLiteral("items/my version%")));
    ASSERT_EQ(first, trashFolder + QStringLiteral("/files/my version%"));
    EXPECT_EQ(tree.read(QStringLiteral("data/Trash/files/my version%/a.txt")), "first");
    EXPECT_FALSE(tree.exists(QStringLiteral("items/my version%")));
    const QString info =
        QString::fromUtf8(tree.read(QStringLiteral("data/Trash/info/my version%.trashinfo")));
    // The slash is exempt from the encoding, so the path keeps its separators while "my version%"
    // becomes "my%20version%25".
    const QString expectedPath = QString::fromLatin1(
        QFile::encodeName(tree.path(QStringLiteral("items/my version%"))).toPercentEncoding("/"));
    // Both ends are anchored, so the file must hold exactly these three lines. The path is escaped
    // because a temporary folder's name may contain characters that mean something in a pattern.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\[Trash Info\\]\nPath=%1\nDeletionDate="
                                                  "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n$")
                                       .arg(QRegularExpression::escape(expectedPath)))
                    .match(info)
                    .hasMatch())
        << info.toStdString();
    EXPECT_TRUE(expectedPath.endsWith(QStringLiteral("/items/my%20version%25")));

    // The same name again gets a name of its own; the first stays as it was.
    const std::optional<QString> second =
        trash.trashItem(tree.path(QStringLiteral("items/other/my version%")));
    ASSERT_TRUE(second.has_value());
    // How the free name is formed is left open: it must differ from the first, and the checks
    // below take the content and info paths from the name that was returned.
    EXPECT_NE(second, first);
    EXPECT_EQ(tree.read(QStringLiteral("data/Trash/files/my version%/a.txt")), "first");
    EXPECT_EQ(tree.read(QDir(tree.root()).relativeFilePath(*second) + QStringLiteral("/b.txt")),
              "second");
    EXPECT_TRUE(QFileInfo::exists(trashFolder + QStringLiteral("/info/") +
                                  QFileInfo(*second).fileName() + QStringLiteral(".trashinfo")));

    // A link goes itself; what it points to stays.
    const std::optional<QString> link = trash.trashItem(tree.path(QStringLiteral("items/link")));
    ASSERT_TRUE(link.has_value());
    EXPECT_TRUE(QFileInfo(*link).isSymLink());
    EXPECT_EQ(tree.read(QStringLiteral("items/target.txt")), "target");

    // Nothing there: the file system's error, and no info file left behind.
    const qsizetype infos = QDir(trashFolder + QStringLiteral("/info")).count();
    EXPECT_THROW(trash.trashItem(tree.path(QStringLiteral("items/missing"))), std::system_error);
    EXPECT_EQ(QDir(trashFolder + QStringLiteral("/info")).count(), infos);
}

namespace {

// A trash whose run can be stopped between writing the info file and moving the item.
class InterruptedTrash : public FreedesktopTrash
{
public:
    // Must be set before trashItem() runs, since calling an empty std::function throws
    // std::bad_function_call. An exception thrown in here leaves through beforeMove() into
    // trashItem(), just like a failure between the two steps.
    std::function<void(const QString &infoPath, const QString &item)> between;

protected:
    void beforeMove(const QString &infoPath, const QString &item) override
    {
        between(infoPath, item);
    }
};

} // namespace

TEST_F(TrashTest, InfoFileIsCompleteBeforeTheMoveAndGoneWhenTheMoveFails)
{
    tree.writeFile(QStringLiteral("items/v/a.txt"), "data");
    const QString item = tree.path(QStringLiteral("items/v"));
    const QString infoFolder = tree.path(QStringLiteral("data/Trash/info"));
    InterruptedTrash interrupted;
    // The failing run comes first and must leave no trace: the second run trashes the same item
    // and expects the plain names "v" and "v.trashinfo" again.
    for (const bool fail : {true, false}) {
        SCOPED_TRACE(fail ? "failure between the steps" : "no failure");
        bool called = false;
        interrupted.between = [&](const QString &infoPath, const QString &moving) {
            called = true;
            EXPECT_EQ(moving, item);
            // At this moment the info file is already there while the item is still in its old
            // place.
            EXPECT_TRUE(QFileInfo::exists(item + QStringLiteral("/a.txt")));
            EXPECT_EQ(infoPath, infoFolder + QStringLiteral("/v.trashinfo"));
            QFile info(infoPath);
            ASSERT_TRUE(info.open(QIODevice::ReadOnly));
            EXPECT_TRUE(info.readAll().startsWith("[Trash Info]\nPath="));
            if (fail)
                throw std::runtime_error("interrupted");
        };
        if (fail) {
            EXPECT_THROW(interrupted.trashItem(item), std::runtime_error);
            EXPECT_EQ(tree.read(QStringLiteral("items/v/a.txt")), "data");
            // Hidden files are listed too, so a leftover temporary file with a leading dot would
            // also be noticed.
            EXPECT_EQ(QDir(infoFolder).entryList(QDir::Files | QDir::Hidden), QStringList());
        } else {
            EXPECT_EQ(interrupted.trashItem(item), tree.path(QStringLiteral("data/Trash/files/v")));
            EXPECT_EQ(QDir(infoFolder).entryList(QDir::Files | QDir::Hidden),
                      QStringList{QStringLiteral("v.trashinfo")});
        }
        // The checks inside the lambda prove nothing if it was not run.
        EXPECT_TRUE(called);
    }
}

TEST_F(TrashTest, OtherFileSystemsUseTheirTopFolderTrash)
{
    struct Case {
        const char *name;
        const char *prepare; // "", "sticky", "plain", "link"
        QString expectedTrash;
    };
    // The shared .Trash counts when it is a real folder with the sticky bit; in the other cases
    // the user's own .Trash-<uid> at the top of the mount is expected.
    const Case cases[] = {
        {"no shared trash", "", QStringLiteral(".Trash-") + uid()},
        {"sticky shared trash", "sticky", QStringLiteral(".Trash/") + uid()},
        {"shared trash without sticky bit", "plain", QStringLiteral(".Trash-") + uid()},
        {"shared trash that is a link", "link", QStringLiteral(".Trash-") + uid()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The distance from the start of the array is the index, so the cases use mnt-0 to mnt-3
        // and find nothing left by one another.
        const QString mountName = QStringLiteral("mnt-%1").arg(&c - cases);
        const auto mounted = mountTmpfs(mountName);
        if (!mounted)
            GTEST_SKIP() << whyNot.toStdString();
        const QString top = mounted->folder();
        const QString prepare = QString::fromLatin1(c.prepare);
        if (prepare == QStringLiteral("sticky") || prepare == QStringLiteral("plain")) {
            // The mode is set by a chmod() after the folder is made, because the umask does not
            // apply there. 01777 and 0777 differ in the sticky bit alone.
            tree.mkdir(mountName + QStringLiteral("/.Trash"));
            ::chmod(QFile::encodeName(top + QStringLiteral("/.Trash")).constData(),
                    prepare == QStringLiteral("sticky") ? 01777 : 0777);
        } else if (prepare == QStringLiteral("link")) {
            // The link's target has the sticky bit, so being a link is the one thing that rules
            // this trash out.
            tree.mkdir(QStringLiteral("elsewhere"));
            ::chmod(QFile::encodeName(tree.path(QStringLiteral("elsewhere"))).constData(), 01777);
            tree.symlink(tree.path(QStringLiteral("elsewhere")),
                         mountName + QStringLiteral("/.Trash"));
        }
        tree.writeFile(mountName + QStringLiteral("/set/v/a.txt"), "data");

        const std::optional<QString> moved = trash.trashItem(top + QStringLiteral("/set/v"));
        const QString trashFolder = top + QLatin1Char('/') + c.expectedTrash;
        EXPECT_EQ(moved, trashFolder + QStringLiteral("/files/v"));
        EXPECT_EQ(tree.read(mountName + QLatin1Char('/') + c.expectedTrash +
                            QStringLiteral("/files/v/a.txt")),
                  "data");
        // On another mount the path is relative to its top folder, "set/v", not absolute as in the
        // home trash. The line breaks on both sides make it match the whole line.
        EXPECT_TRUE(tree.read(mountName + QLatin1Char('/') + c.expectedTrash +
                              QStringLiteral("/info/v.trashinfo"))
                        .contains("\nPath=set/v\n"));
        // A trash made on a shared volume must be closed to other users.
        EXPECT_EQ(modeOf(trashFolder), 0700u);
        // The home trash must not even be created for an item from another file system.
        EXPECT_FALSE(tree.exists(QStringLiteral("data/Trash")));
    }
}

TEST_F(TrashTest, NoTrashWhenNoneCanBeMadeOrMovingWouldCopy)
{
    const auto mounted = mountTmpfs(QStringLiteral("mnt"));
    if (!mounted)
        GTEST_SKIP() << whyNot.toStdString();

    // The private trash name is taken by a file and there is no shared trash.
    tree.writeFile(QStringLiteral("mnt/.Trash-") + uid(), "not a folder");
    tree.writeFile(QStringLiteral("mnt/set/v/a.txt"), "data");
    EXPECT_THROW(trash.trashItem(tree.path(QStringLiteral("mnt/set/v"))), NoTrashError);
    EXPECT_EQ(tree.read(QStringLiteral("mnt/set/v/a.txt")), "data");

    // The same file system mounted a second time: the rename would have to copy.
    QFile::remove(tree.path(QStringLiteral("mnt/.Trash-") + uid()));
    tree.mkdir(QStringLiteral("mnt/b"));
    // The bind mount shows the same file system at a second place, so device numbers match, but
    // Linux refuses a rename() between two mount points with EXDEV.
    const auto bound = test::ScopedMount::bind(tree.path(QStringLiteral("mnt/set")),
                                               tree.path(QStringLiteral("mnt/b")), &whyNot);
    // A failure rather than a skip, since mounting the tmpfs has already worked here.
    ASSERT_TRUE(bound) << whyNot.toStdString();
    EXPECT_THROW(trash.trashItem(tree.path(QStringLiteral("mnt/b/v"))), NoTrashError);
    // Read through mnt/set, the other view of the folder that is bound at mnt/b.
    EXPECT_EQ(tree.read(QStringLiteral("mnt/set/v/a.txt")), "data");
    // The trash was usable as such; only the move was refused, and its info file is gone.
    const QDir infoFolder(
        tree.path(QStringLiteral("mnt/.Trash-") + uid() + QStringLiteral("/info")));
    EXPECT_TRUE(infoFolder.exists());
    EXPECT_TRUE(infoFolder.entryList(QDir::Files).isEmpty());
}

} // namespace quillo
